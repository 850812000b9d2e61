/* The yardstick for tvl's copy: the plainest zlib loops that do the same job, shaped like
   zlib's examples/zpipe.c, with 256 KiB buffers and plain read()/write() calls, so that
   nothing but zlib and the system's own file calls is in the time.

     zpipe_baseline -d [--fsync] IN OUT    expand the zlib stream IN into OUT
     zpipe_baseline -9 [--fsync] IN OUT    compress IN into OUT at level 9, window bits 15,
                                           memory level 8, the default strategy

   --fsync flushes OUT to disk before closing it, as tvl does before it renames its result into
   place; without it the time ends with the data still in the page cache. Exit status 0 on
   success, 1 with a message on stderr otherwise. */

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

#define CHUNK (256 * 1024)

static unsigned char in[CHUNK];
static unsigned char out[CHUNK];

/* Read up to CHUNK bytes, retrying interrupted calls; return the count, -1 on error. */
static ssize_t readn(int fd, unsigned char* buf)
{
    ssize_t n;
    do
        n = read(fd, buf, CHUNK);
    while (n < 0 && errno == EINTR);
    return n;
}

/* Write all len bytes; return 0, or -1 on error. */
static int writen(int fd, const unsigned char* buf, size_t len)
{
    while (len > 0) {
        ssize_t n = write(fd, buf, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        buf += n;
        len -= (size_t)n;
    }
    return 0;
}

/* Compress from source to dest until end of file. Returns Z_OK on success, Z_MEM_ERROR if
   memory could not be allocated, Z_ERRNO on a read or write error. */
static int def(int source, int dest)
{
    int ret, flush;
    ssize_t n;
    z_stream strm;

    memset(&strm, 0, sizeof strm);
    ret = deflateInit2(&strm, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    if (ret != Z_OK)
        return ret;

    /* compress until end of file */
    do {
        n = readn(source, in);
        if (n < 0) {
            (void)deflateEnd(&strm);
            return Z_ERRNO;
        }
        /* a short read is not the end of the file: only a read of 0 bytes is */
        flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
        strm.avail_in = (uInt)n;
        strm.next_in = in;

        /* run deflate() on input until output buffer not full */
        do {
            strm.avail_out = CHUNK;
            strm.next_out = out;
            ret = deflate(&strm, flush);
            if (ret == Z_STREAM_ERROR) { /* only if the state was clobbered */
                (void)deflateEnd(&strm);
                return ret;
            }
            if (writen(dest, out, CHUNK - strm.avail_out) != 0) {
                (void)deflateEnd(&strm);
                return Z_ERRNO;
            }
        } while (strm.avail_out == 0);
        /* all input will be used */
    } while (flush != Z_FINISH);
    /* stream will be complete */

    (void)deflateEnd(&strm);
    return ret == Z_STREAM_END ? Z_OK : Z_STREAM_ERROR;
}

/* Decompress from source to dest until the stream ends or end of file. Returns Z_OK on
   success, Z_MEM_ERROR if memory could not be allocated, Z_DATA_ERROR if the deflate data is
   invalid or incomplete, Z_ERRNO on a read or write error. */
static int inf(int source, int dest)
{
    int ret;
    ssize_t n;
    z_stream strm;

    memset(&strm, 0, sizeof strm);
    ret = inflateInit(&strm);
    if (ret != Z_OK)
        return ret;

    /* decompress until deflate stream ends or end of file */
    do {
        n = readn(source, in);
        if (n < 0) {
            (void)inflateEnd(&strm);
            return Z_ERRNO;
        }
        if (n == 0)
            break;
        strm.avail_in = (uInt)n;
        strm.next_in = in;

        /* run inflate() on input until output buffer not full */
        do {
            strm.avail_out = CHUNK;
            strm.next_out = out;
            ret = inflate(&strm, Z_NO_FLUSH);
            switch (ret) {
            case Z_STREAM_ERROR:
            case Z_NEED_DICT:
            case Z_DATA_ERROR:
            case Z_MEM_ERROR:
                (void)inflateEnd(&strm);
                return ret == Z_NEED_DICT ? Z_DATA_ERROR : ret;
            }
            if (writen(dest, out, CHUNK - strm.avail_out) != 0) {
                (void)inflateEnd(&strm);
                return Z_ERRNO;
            }
        } while (strm.avail_out == 0);
        /* done when inflate() says it's done */
    } while (ret != Z_STREAM_END);

    (void)inflateEnd(&strm);
    return ret == Z_STREAM_END ? Z_OK : Z_DATA_ERROR;
}

static int usage(void)
{
    fputs("usage: zpipe_baseline -d|-9 [--fsync] IN OUT\n", stderr);
    return 1;
}

int main(int argc, char** argv)
{
    int compress, sync = 0, source, dest, ret;
    const char *inName, *outName;

    if (argc == 5 && strcmp(argv[2], "--fsync") == 0)
        sync = 1;
    else if (argc != 4)
        return usage();
    if (strcmp(argv[1], "-9") == 0)
        compress = 1;
    else if (strcmp(argv[1], "-d") == 0)
        compress = 0;
    else
        return usage();
    inName = argv[argc - 2];
    outName = argv[argc - 1];

    source = open(inName, O_RDONLY);
    if (source < 0) {
        fprintf(stderr, "zpipe_baseline: %s: %s\n", inName, strerror(errno));
        return 1;
    }
    dest = open(outName, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (dest < 0) {
        fprintf(stderr, "zpipe_baseline: %s: %s\n", outName, strerror(errno));
        close(source);
        return 1;
    }

    ret = compress ? def(source, dest) : inf(source, dest);
    if (ret == Z_ERRNO)
        fprintf(stderr, "zpipe_baseline: %s\n", strerror(errno));
    else if (ret != Z_OK)
        fprintf(stderr, "zpipe_baseline: %s\n", zError(ret));
    if (ret == Z_OK && sync && fsync(dest) != 0) {
        fprintf(stderr, "zpipe_baseline: %s: %s\n", outName, strerror(errno));
        ret = Z_ERRNO;
    }
    if (close(dest) != 0 && ret == Z_OK) {
        fprintf(stderr, "zpipe_baseline: %s: %s\n", outName, strerror(errno));
        ret = Z_ERRNO;
    }
    close(source);
    return ret == Z_OK ? 0 : 1;
}
