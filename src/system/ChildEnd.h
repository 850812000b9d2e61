// How a child process that ran untrusted work ended, in the same words on every system, so that
// what the caller makes of it is written once.
#pragma once

enum class TChildEnd
{
    Finished,  // exited by itself: its status says how
    Crashed,   // ended by a fault of its own (a signal on POSIX, an exception code on Windows)
    CpuLimit,  // used up its processor time, and was ended
    WallLimit, // still running at the wall-clock backstop, and was ended
    Signalled, // ended by a signal from outside (POSIX; Windows tells no such end apart)
};
