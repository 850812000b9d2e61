#include "core/Inflater.h"

#include "system/Exceptions.h"
#include "system/FileStream.h"

#include <algorithm>
#include <stdexcept>
#include <zlib.h>

#ifdef TVL_ISAL
#include "core/Inflater_isal.h"
#endif

namespace {

// The size of the pieces in which the source is read.
constexpr std::size_t kPiece = 65536;

class TZLibInflater final : public TInflater
{
public:
    explicit TZLibInflater(TStream& source) : m_source(source), m_in(kPiece)
    {
        const int ret = inflateInit(&m_z);
        if (ret != Z_OK)
            throw ECompressionError(Describe(ret)); // nothing was allocated
    }
    ~TZLibInflater() override { inflateEnd(&m_z); }
    TZLibInflater(const TZLibInflater&) = delete;
    TZLibInflater& operator=(const TZLibInflater&) = delete;

    std::size_t Unused() const override { return m_z.avail_in; }

private:
    std::size_t Expand(unsigned char* out, std::size_t room) override
    {
        std::size_t done = 0;
        while (done < room && !m_ended) {
            if (m_z.avail_in == 0 && !m_sourceEnded) {
                const std::size_t n = m_source.Read(m_in.data(), kPiece);
                m_read += n;
                m_sourceEnded = n == 0;
                m_z.next_in = m_in.data();
                m_z.avail_in = static_cast<uInt>(n);
            }
            // avail_out is 32 bits wide
            const auto chunk = static_cast<uInt>(std::min<std::size_t>(room - done, 1u << 30));
            m_z.next_out = out + done;
            m_z.avail_out = chunk;
            // Even with all the input taken, inflate may hold bits that decide more: a match that
            // did not fit in the output, and the fault in it.
            const int ret = inflate(&m_z, Z_NO_FLUSH);
            done += chunk - m_z.avail_out;
            if (ret == Z_STREAM_END)
                m_ended = true;
            else if (ret == Z_NEED_DICT)
                throw ECompressionError(TCompressionFault::Header, "needs a preset dictionary");
            else if (ret == Z_BUF_ERROR) // nothing more comes of the input: it has ended
                throw ECompressionError(TCompressionFault::Truncated, "unexpected end of file");
            else if (ret != Z_OK)
                throw ECompressionError(ZLibFault(ret, m_z.msg), Describe(ret));
        }
        return done;
    }

    std::string Describe(int ret) const { return m_z.msg ? m_z.msg : zError(ret); }

    TStream& m_source;
    z_stream m_z{};
    std::vector<unsigned char> m_in;
    bool m_sourceEnded = false;
};

} // namespace

// zlib tells the faults of Z_DATA_ERROR apart only in its message, which it documents as the way
// to tell them: these are its words for the header and for the checksum.
TCompressionFault ZLibFault(int ret, const char* message)
{
    if (ret != Z_DATA_ERROR || !message)
        return TCompressionFault::Data;
    const std::string words = message;
    if (words == "incorrect header check" || words == "unknown compression method" ||
        words == "invalid window size")
        return TCompressionFault::Header;
    if (words == "incorrect data check")
        return TCompressionFault::Checksum;
    return TCompressionFault::Data;
}

std::size_t TInflater::Inflate(unsigned char* out, std::size_t room)
{
    // zlib's errors stay, ISA-L's do not: a later call could carry on past the fault.
    if (m_failure)
        std::rethrow_exception(m_failure);
    try {
        const std::size_t n = Expand(out, room);
        m_totalIn = m_read - Unused();
        return n;
    } catch (...) {
        m_failure = std::current_exception();
        throw;
    }
}

std::vector<TInflaterKind> InflaterKinds()
{
#ifdef TVL_ISAL
    return {TInflaterKind::ZLib, TInflaterKind::Isal};
#else
    return {TInflaterKind::ZLib};
#endif
}

TInflaterKind DefaultInflater()
{
    return InflaterKinds().back();
}

std::string InflaterName(TInflaterKind kind)
{
#ifdef TVL_ISAL
    if (kind == TInflaterKind::Isal)
        return IsalName();
#endif
    if (kind == TInflaterKind::ZLib)
        return std::string("zlib ") + zlibVersion();
    throw std::invalid_argument("this build has no such inflater");
}

std::unique_ptr<TInflater> NewInflater(TStream& source, TInflaterKind kind)
{
#ifdef TVL_ISAL
    if (kind == TInflaterKind::Isal)
        return NewIsalInflater(source);
#endif
    if (kind == TInflaterKind::ZLib)
        return std::make_unique<TZLibInflater>(source);
    throw std::invalid_argument("this build has no such inflater");
}
