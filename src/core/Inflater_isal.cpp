// ISA-L's inflater, made to give zlib's verdicts. Where ISA-L 2.30 differs from zlib:
// - it checks the method before the header check, takes windows over 32 KiB, and, when its input
//   ends inside the id of a preset dictionary, decodes on without asking for it: the first bytes
//   are checked here, as zlib checks them;
// - a stream cut short is no error to it (it waits for more): at the end of the source anything
//   but the final state is;
// - past the end of its input it reads zeros, and may find a fault among them: input is held
//   back until the source has ended, and then such a fault is the end of the source;
// - some faults it finds with fewer bits than zlib needs to find them: at the very end of a
//   source that can be read again zlib's verdict is zlib's own;
// - its errors do not stay (a later call can succeed): TInflater keeps the first;
// - on an error it may have written bytes that are not the stream's: TInflater's callers drop
//   what a failed call wrote;
// - its count of output is 32 bits wide: nothing here uses it;
// - it reads ahead, into a bit buffer, bytes that may follow the stream: Unused() counts them.
#include "core/Inflater_isal.h"

#include "system/Exceptions.h"
#include "system/FileStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <isa-l/igzip_lib.h>

namespace {

// The size of the pieces in which the source is read.
constexpr std::size_t kPiece = 65536;
// Input held back from ISA-L until more follows it or the source has ended. ISA-L judges some
// faults in the header of a dynamic block (no end-of-block code) before it has read the whole
// header. Where the input it has been given ends inside such a header, it reports the fault;
// zlib, which judges only a whole header, says "unexpected end of file" when the file ends there.
// Holding back more than the longest header (286 bytes) means that whenever ISA-L meets the end
// of its input inside a header, the rest of that header is in the file, as zlib would find it.
constexpr std::size_t kHeld = 512;
// The most bits that zlib may read past the point where ISA-L finds a fault before it finds the
// fault too: a header whose code of code lengths has no codes at all, which ISA-L refuses at once
// and zlib only once it has read a length (one bit) for each of up to 316 symbols.
constexpr std::uint64_t kLatestVerdict = 316;

// ISA-L's codes in zlib's words, and the kind of each fault.
ECompressionError Failure(int ret)
{
    using F = TCompressionFault;
    switch (ret) {
    case ISAL_INVALID_BLOCK: // or of its lengths or code tables: ISA-L does not say
        return {F::Data, "invalid block type"};
    case ISAL_INVALID_SYMBOL:
        return {F::Data, "invalid literal/length or distance code"};
    case ISAL_INVALID_LOOKBACK:
        return {F::Data, "invalid distance too far back"};
    case ISAL_INCORRECT_CHECKSUM: // past the header, which is checked before: the Adler-32
        return {F::Checksum, "incorrect data check"};
    case ISAL_NEED_DICT:
        return {F::Header, "needs a preset dictionary"};
    case ISAL_UNSUPPORTED_METHOD:
        return {F::Header, "unknown compression method"};
    case ISAL_INVALID_WRAPPER:
        return {F::Header, "incorrect header check"};
    default:
        return {F::Data, "data error"};
    }
}

class TIsalInflater final : public TInflater
{
public:
    explicit TIsalInflater(TStream& source)
        : m_source(source), m_start(source.Position()), m_state(std::make_unique<inflate_state>()),
          m_in(kHeld + kPiece)
    {
        isal_inflate_init(m_state.get());
        m_state->crc_flag = ISAL_ZLIB; // the 2-byte header, and the Adler-32 at the end
    }

    std::size_t Unused() const override
    {
        // Whole bytes in the bit buffer were read ahead, and may follow the stream.
        const std::int32_t bits = std::max(m_state->read_in_length, 0);
        return m_state->avail_in + static_cast<std::size_t>(bits / 8) + (m_end - m_shown);
    }

private:
    std::size_t Expand(unsigned char* out, std::size_t room) override
    {
        inflate_state& st = *m_state;
        std::size_t done = 0;
        while (done < room && !m_ended) {
            if (st.avail_in == 0 && !m_sourceEnded) {
                Refill();
                if (!m_headerChecked) {
                    CheckHeader();
                    m_headerChecked = true;
                }
            }
            const auto chunk =
                static_cast<std::uint32_t>(std::min<std::size_t>(room - done, 1u << 30));
            st.next_out = out + done;
            st.avail_out = chunk;
            const std::uint32_t availIn = st.avail_in;
            const std::int32_t bits = st.read_in_length;
            const auto blockState = st.block_state;
            const int ret = isal_inflate(&st);
            // The code first: a wrong checksum ends in the final state too.
            if (ret != ISAL_DECOMP_OK)
                Fail(ret);
            const std::size_t n = chunk - st.avail_out;
            done += n;
            if (st.block_state == ISAL_BLOCK_FINISH) {
                m_ended = true;
            } else if (n == 0 && st.avail_in == availIn && st.read_in_length == bits &&
                       st.block_state == blockState) {
                // Nothing more comes of the input it has.
                if (st.avail_in > 0) // never seen: it takes input while it has room for output
                    throw ECompressionError(TCompressionFault::Data, "data error");
                if (m_sourceEnded)
                    throw ECompressionError(TCompressionFault::Truncated, "unexpected end of file");
            }
        }
        return done;
    }

    [[noreturn]] void Fail(int ret)
    {
        const inflate_state& st = *m_state;
        if (m_sourceEnded && st.read_in_length < 0) {
            // Past the end of its input ISA-L reads zeros. A fault found among them is the
            // source's end, as zlib, which reads no further than its input, says.
            throw ECompressionError(TCompressionFault::Truncated, "unexpected end of file");
        }
        const auto bitsLeft = std::uint64_t{st.avail_in} * 8 + std::max(st.read_in_length, 0);
        if ((ret == ISAL_INVALID_BLOCK || ret == ISAL_INVALID_SYMBOL) && m_sourceEnded &&
            bitsLeft < kLatestVerdict && m_source.CanSeek()) {
            // Some faults ISA-L finds with fewer bits than zlib reads before it finds them: a
            // header whose code of code lengths has no codes (zlib first reads a length for every
            // symbol), a code that no symbol has (ISA-L can tell from its first 7 bits that an
            // 8-bit code is none). This close to the end of the source zlib may find the end
            // first, and only zlib can tell: ask it, reading the source again. A pipe cannot be
            // read again; there ISA-L's words stand, and the verdict is a fault all the same.
            m_source.Seek(m_start);
            const auto zlib = NewInflater(m_source, TInflaterKind::ZLib);
            std::vector<unsigned char> out(kPiece);
            while (zlib->Inflate(out.data(), out.size()) == out.size()) {
            }
            // zlib took the stream, which ISA-L refused: never seen. Keep ISA-L's verdict.
        }
        throw Failure(ret);
    }

    // Once ISA-L has taken all it was shown: shows it the bytes held back and a new piece, all
    // but the last kHeld bytes until the source has ended.
    void Refill()
    {
        const std::size_t held = m_end - m_shown;
        std::memmove(m_in.data(), m_in.data() + m_shown, held);
        m_shown = 0;
        m_end = held;
        m_state->next_in = m_in.data();
        m_state->avail_in = 0;
        while (m_end <= kHeld) {
            const std::size_t n = m_source.Read(m_in.data() + m_end, kPiece);
            m_read += n;
            if (n == 0) {
                m_sourceEnded = true;
                break;
            }
            m_end += n;
        }
        m_shown = m_sourceEnded ? m_end : m_end - kHeld;
        m_state->avail_in = static_cast<std::uint32_t>(m_shown);
    }

    // zlib's verdict on the two header bytes and a preset dictionary, in zlib's order. By now
    // the buffer holds more than kHeld bytes, or the whole source.
    void CheckHeader() const
    {
        using F = TCompressionFault;
        if (m_end < 2)
            throw ECompressionError(F::Truncated, "unexpected end of file");
        const unsigned cmf = m_in[0];
        const unsigned flg = m_in[1];
        if ((cmf * 256 + flg) % 31 != 0)
            throw ECompressionError(F::Header, "incorrect header check");
        if ((cmf & 0x0f) != 8) // deflate
            throw ECompressionError(F::Header, "unknown compression method");
        if ((cmf >> 4) > 7) // a window over 32 KiB
            throw ECompressionError(F::Header, "invalid window size");
        if (flg & 0x20) { // zlib asks for the dictionary once it has read the dictionary's id
            if (m_end < 6)
                throw ECompressionError(F::Truncated, "unexpected end of file");
            throw ECompressionError(F::Header, "needs a preset dictionary");
        }
    }

    TStream& m_source;
    const std::int64_t m_start;             // where the stream begins in the source
    std::unique_ptr<inflate_state> m_state; // 87 KB: not for the stack
    std::vector<unsigned char> m_in;
    std::size_t m_shown = 0; // m_in[0, m_shown) is ISA-L's input, m_in[m_shown, m_end) held back
    std::size_t m_end = 0;
    bool m_sourceEnded = false;
    bool m_headerChecked = false;
};

} // namespace

std::unique_ptr<TInflater> NewIsalInflater(TStream& source)
{
    return std::make_unique<TIsalInflater>(source);
}

std::string IsalName()
{
    return std::string("ISA-L ") + TVL_ISAL_VERSION;
}
