// The deep check's child process on Windows: tvl.exe started again by itself (RunThisProgram) to
// read one database with the reader of LeituraMdb.h over libmdb-3.dll, from the file whose handle
// it is given.
#pragma once

#include <cstddef>
#include <string>

// The task that the parent names: the reading from the table at desde on (LeituraMdb.h), as one
// word of the child's command line.
std::string TarefaLerBanco(std::size_t desde);

// What main runs when IsChildCall says that this process is such a child; its exit status.
int ExecutaFilhoMdb(int argc, char** argv);
