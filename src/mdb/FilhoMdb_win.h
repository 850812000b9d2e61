// The deep check's child process on Windows: tvl.exe started again by itself (RunThisProgram) to
// read one database with libmdb-3.dll, from the copy whose handle it inherits.
#pragma once

// The task that the parent names.
extern const char* const kTarefaLerBanco;

// What main runs when IsChildCall says that this process is such a child; its exit status.
int ExecutaFilhoMdb(int argc, char** argv);
