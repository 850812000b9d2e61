#pragma once

#include <string>

// The database file that a backup restores into from the window: in the backup's folder,
// "Zorvana " plus the backup's name less its last four characters (the ".Tvl" that the open
// dialog asks for) plus ".mdb". A name of three characters or fewer stays whole.
//   "C:\Sistema\BKP Tavrel\20140217 - 221959.Tvl" -> "C:\Sistema\BKP Tavrel\Zorvana 20140217 -
//   221959.mdb"
std::string NomeRestaurado(const std::string& arqBackUp);

// The same for the command line, which takes any name: only a ".Tvl" at the end (in any case)
// is dropped, and any other name stays whole.
//   "BKP Tavrel/20240101" -> "BKP Tavrel/Zorvana 20240101.mdb"
std::string NomeRestauradoLinhaDeComando(const std::string& arqBackUp);
