// What the two sides of the child process (ChildProcess_win.cpp, ChildCall_win.cpp) agree on.
#pragma once

#include <windows.h>

// The first argument of a child: no user types it, and --help does not list it. Then come the
// task, the result pipe's handle and the processor time in milliseconds; the file's handle
// comes on standard input, on a line, once the child is in its job.
inline const char* const kChildFlag = "--tvl-child-process";
// Exit codes of a child that was ended for its time; no crash and no return gives these.
constexpr DWORD kCpuTimeUsedUp = 0x54564C01;
constexpr DWORD kEndedByParent = 0x54564C02;
