// ISA-L's inflater, in builds that have it (TVL_ISAL): NewInflater's choice, not for callers.
#pragma once

#include "core/Inflater.h"

#include <memory>
#include <string>

std::unique_ptr<TInflater> NewIsalInflater(TStream& source);
// The library and its version, e.g. "ISA-L 2.30.0".
std::string IsalName();
