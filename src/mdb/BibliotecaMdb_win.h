// mdbtools' libmdb on Windows: a DLL of its own, libmdb-3.dll beside tvl.exe, that only the deep
// check's child process loads. tvl.exe links none of it: it runs, and imports the system's DLLs
// only, where the DLL is missing, and a crash inside the library ends the child, never tvl.exe.
#pragma once

#include "mdb/BibliotecaMdb.h"

#include <string>

// libmdb-3.dll in this program's own folder: the only place it is ever loaded from, never the
// search path, where another program's file of that name could stand in for it. Empty when the
// system does not say where this program is.
std::wstring ArquivoBibliotecaMdb();

// Loads the DLL (once; it stays for the life of the process) and takes its functions, all but
// open_buffer. Raises Exception naming the file and what is missing.
const TBibliotecaMdb& CarregaBibliotecaMdb();
