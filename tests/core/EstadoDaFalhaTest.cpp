// Which state a backup is in for each kind of fault its expansion meets.
#include "core/ExaminaBackUp.h"

#include <gtest/gtest.h>

namespace {

TEST(EstadoDaFalha, EachFaultHasItsState)
{
    using F = TCompressionFault;
    using E = TEstadoBackUp;
    const std::pair<F, E> cases[] = {
        {F::Truncated, E::Incompleto},
        {F::Header, E::NaoEBackUp},
        {F::Data, E::Danificado},
        {F::Checksum, E::Danificado},
    };
    for (const auto& [fault, state] : cases)
        EXPECT_EQ(EstadoDaFalha(fault), state) << static_cast<int>(fault);
}

} // namespace
