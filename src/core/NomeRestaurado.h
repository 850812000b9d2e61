#pragma once

#include <string>

// The database file that a backup restores into: in the backup's folder, "Zorvana " plus the
// backup's name less its last four characters (the ".Tvl") plus ".mdb". A name of three
// characters or fewer stays whole.
//   "C:\Sistema\BKP Tavrel\20140217 - 221959.Tvl" -> "C:\Sistema\BKP Tavrel\Zorvana 20140217 -
//   221959.mdb"
std::string NomeRestaurado(const std::string& arqBackUp);
