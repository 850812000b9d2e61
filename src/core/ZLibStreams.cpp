#include "core/ZLibStreams.h"

#include "system/Exceptions.h"
#include "system/FileStream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <zlib.h>

namespace {

// The size of the codec's buffers, and of the pieces in which it reads and writes its file.
constexpr std::size_t kPiece = 65536;
// Where the decompressor expands to; its reads are served from here. Every inflate call ends by
// copying up to 32 KiB of its output into its window, so fewer, larger calls copy less: at
// 64 KiB that copying alone made a restore some 2% slower than a plain zlib loop.
constexpr std::size_t kExpanded = 256 * 1024;

std::string Describe(int ret, const z_stream& z)
{
    return z.msg ? z.msg : zError(ret);
}

} // namespace

TCompressionStream::TCompressionStream(TStream& destination, int level)
    : m_destination(destination), m_zstream(std::make_unique<z_stream>()), m_out(kPiece)
{
    z_stream& z = *m_zstream;
    const int ret = deflateInit2(&z, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    if (ret != Z_OK)
        throw ECompressionError(Describe(ret, z)); // nothing was allocated
    z.next_out = m_out.data();
    z.avail_out = kPiece;
}

TCompressionStream::~TCompressionStream()
{
    deflateEnd(m_zstream.get());
}

void TCompressionStream::Write(const void* buffer, std::size_t count)
{
    z_stream& z = *m_zstream;
    z.next_in = static_cast<Bytef*>(const_cast<void*>(buffer));
    while (count > 0) {
        // avail_in is 32 bits wide
        const auto piece = static_cast<uInt>(std::min<std::size_t>(count, 1u << 30));
        z.avail_in = piece;
        Deflate(Z_NO_FLUSH);
        count -= piece;
    }
}

void TCompressionStream::Finish()
{
    Deflate(Z_FINISH);
    m_destination.Write(m_out.data(), kPiece - m_zstream->avail_out);
    m_zstream->next_out = m_out.data();
    m_zstream->avail_out = kPiece;
}

// Runs deflate until it has taken all its input (and, for Z_FINISH, ended the stream), handing
// every full output buffer to the destination.
void TCompressionStream::Deflate(int flush)
{
    z_stream& z = *m_zstream;
    for (;;) {
        const int ret = deflate(&z, flush);
        if (ret == Z_STREAM_ERROR)
            throw ECompressionError(Describe(ret, z));
        if (z.avail_out == 0) {
            m_destination.Write(m_out.data(), kPiece);
            z.next_out = m_out.data();
            z.avail_out = kPiece;
            continue;
        }
        // Output room is left over, so deflate has done all it can with this input.
        if (flush != Z_FINISH || ret == Z_STREAM_END)
            return;
    }
}

TDecompressionStream::TDecompressionStream(TStream& source, TInflaterKind inflater)
    : m_source(source), m_inflater(NewInflater(source, inflater)), m_out(kExpanded)
{
}

TDecompressionStream::~TDecompressionStream() = default;

std::size_t TDecompressionStream::Read(void* buffer, std::size_t count)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        if (m_outStart == m_outEnd) {
            if (m_inflater->Ended())
                break;
            Inflate();
            continue;
        }
        const std::size_t n = std::min(count - done, m_outEnd - m_outStart);
        std::memcpy(bytes + done, m_out.data() + m_outStart, n);
        m_outStart += n;
        done += n;
    }
    return done;
}

// Fills the output buffer, or expands what is left of the stream if that is less. After a fault
// nothing of it is handed out: what the inflater wrote then need not be the stream's.
void TDecompressionStream::Inflate()
{
    m_outStart = m_outEnd = 0;
    m_outEnd = m_inflater->Inflate(m_out.data(), kExpanded);
}

std::int64_t TDecompressionStream::BytesAfterEnd()
{
    auto after = static_cast<std::int64_t>(m_inflater->Unused());
    if (m_source.CanSeek())
        return after + std::max<std::int64_t>(m_source.Size() - m_source.Position(), 0);
    // A pipe tells its size only at its end: read it there, counting.
    std::vector<unsigned char> rest(kPiece);
    for (std::size_t n; (n = m_source.Read(rest.data(), rest.size())) > 0;)
        after += static_cast<std::int64_t>(n);
    return after;
}
