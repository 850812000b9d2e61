/* The floor for tvl's restore: the plainest loop that expands a zlib stream with ISA-L's
   inflater (isal_inflate, crc_flag ISAL_ZLIB: the 2-byte header and the Adler-32 are checked),
   shaped like zpipe_baseline.c, with 256 KiB buffers and plain read()/write() calls.

     isal_baseline [--writeback] [--fsync] IN OUT    expand the zlib stream IN into OUT

   --writeback asks the kernel to start writing OUT back every 8 MiB (sync_file_range), as tvl
   does; --fsync flushes OUT to disk before closing it, as tvl does before it renames its result
   into place. It checks what zpipe_baseline's zlib checks, except the window size of the header,
   which ISA-L does not look at. Exit status 0 on success, 1 with a message on stderr otherwise. */

#define _GNU_SOURCE /* sync_file_range */
#include <errno.h>
#include <fcntl.h>
#include <isa-l/igzip_lib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define CHUNK (256 * 1024)
#define WRITEBACK_STEP (8 << 20)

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

/* Decompress from source to dest until the stream ends. Returns 0 on success; otherwise prints
   why and returns 1. */
static int inf(int source, int dest, int writeback)
{
    struct inflate_state* st = malloc(sizeof *st); /* 87 KB: not for the stack */
    long long written = 0, started = 0;
    ssize_t n;
    int ret;

    if (st == NULL) {
        fputs("isal_baseline: out of memory\n", stderr);
        return 1;
    }
    isal_inflate_init(st);
    st->crc_flag = ISAL_ZLIB;

    /* decompress until the stream ends or the input does */
    do {
        n = readn(source, in);
        if (n < 0) {
            fprintf(stderr, "isal_baseline: %s\n", strerror(errno));
            free(st);
            return 1;
        }
        if (n == 0)
            break;
        st->next_in = in;
        st->avail_in = (uint32_t)n;

        /* run isal_inflate() until it has taken all the input or the stream has ended */
        do {
            st->next_out = out;
            st->avail_out = CHUNK;
            ret = isal_inflate(st);
            if (ret != ISAL_DECOMP_OK) { /* test before the state: a bad Adler-32 ends it too */
                fprintf(stderr, "isal_baseline: isal_inflate returned %d\n", ret);
                free(st);
                return 1;
            }
            if (writen(dest, out, CHUNK - st->avail_out) != 0) {
                fprintf(stderr, "isal_baseline: %s\n", strerror(errno));
                free(st);
                return 1;
            }
            written += CHUNK - st->avail_out;
            if (writeback && written - started >= WRITEBACK_STEP) {
                sync_file_range(dest, started, written - started, SYNC_FILE_RANGE_WRITE);
                started = written;
            }
        } while (st->avail_out == 0 && st->block_state != ISAL_BLOCK_FINISH);
    } while (st->block_state != ISAL_BLOCK_FINISH);

    ret = st->block_state == ISAL_BLOCK_FINISH;
    free(st);
    if (!ret) {
        fputs("isal_baseline: the stream is cut short\n", stderr);
        return 1;
    }
    return 0;
}

static int usage(void)
{
    fputs("usage: isal_baseline [--writeback] [--fsync] IN OUT\n", stderr);
    return 1;
}

int main(int argc, char** argv)
{
    int writeback = 0, sync = 0, source, dest, ret, i;
    const char *inName, *outName;

    for (i = 1; i < argc - 2; i++) {
        if (strcmp(argv[i], "--writeback") == 0)
            writeback = 1;
        else if (strcmp(argv[i], "--fsync") == 0)
            sync = 1;
        else
            return usage();
    }
    if (argc < 3)
        return usage();
    inName = argv[argc - 2];
    outName = argv[argc - 1];

    source = open(inName, O_RDONLY);
    if (source < 0) {
        fprintf(stderr, "isal_baseline: %s: %s\n", inName, strerror(errno));
        return 1;
    }
    dest = open(outName, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (dest < 0) {
        fprintf(stderr, "isal_baseline: %s: %s\n", outName, strerror(errno));
        close(source);
        return 1;
    }

    ret = inf(source, dest, writeback);
    if (ret == 0 && sync && fsync(dest) != 0) {
        fprintf(stderr, "isal_baseline: %s: %s\n", outName, strerror(errno));
        ret = 1;
    }
    if (close(dest) != 0 && ret == 0) {
        fprintf(stderr, "isal_baseline: %s: %s\n", outName, strerror(errno));
        ret = 1;
    }
    close(source);
    return ret;
}
