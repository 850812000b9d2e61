// Arbitrary data through both directions: its backup must be exactly zlib's own level-9 stream
// of it, and restoring that backup must give the data back byte for byte, through the streams
// (written and read in pieces of sizes that vary with the input) and through the copy routine.
#include "FuzzSupport.h"
#include "core/CopiaBackUp.h"
#include "core/ZLibStreams.h"

#include <algorithm>

namespace {

void ThroughTheStreams(const std::uint8_t* data, std::size_t size, const Bytes& expected)
{
    const std::uint32_t mix = Mix(data, size);

    TMemoryStream packed;
    {
        TCompressionStream compressor(packed, 9);
        const std::size_t piece = 1 + mix % 70000;
        for (std::size_t done = 0; done < size;) {
            const std::size_t n = std::min(piece, size - done);
            compressor.Write(data + done, n);
            done += n;
        }
        compressor.Finish();
    }
    FUZZ_CHECK(packed.bytes() == expected);

    TMemoryStream source(packed.bytes(), 1 + (mix >> 8) % 3000);
    TDecompressionStream decompressor(source);
    Bytes buffer(1 + (mix >> 16) % 5000);
    Bytes out;
    for (std::size_t n; (n = decompressor.Read(buffer.data(), buffer.size())) > 0;)
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    FUZZ_CHECK(out == Bytes(data, data + size));
    FUZZ_CHECK(decompressor.TotalIn() == packed.bytes().size());
    FUZZ_CHECK(decompressor.BytesAfterEnd() == 0);
}

void ThroughTheCopy(const std::uint8_t* data, std::size_t size, const Bytes& expected)
{
    static const ScratchFolder folder;
    WriteFile(folder / "Zorvana.mdb", data, size);
    FazBackUp(folder / "Zorvana.mdb", folder / "a.Tvl");
    FUZZ_CHECK(ReadFile(folder / "a.Tvl") == expected);
    RestauraBackUp(folder / "back.mdb", folder / "a.Tvl");
    FUZZ_CHECK(ReadFile(folder / "back.mdb") == Bytes(data, data + size));
    FUZZ_CHECK(folder.List() == (std::vector<std::string>{"Zorvana.mdb", "a.Tvl", "back.mdb"}));
    folder.Clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Bytes expected = ZlibCompress(data, size, 9);
    ThroughTheStreams(data, size, expected);
    ThroughTheCopy(data, size, expected);
    return 0;
}
