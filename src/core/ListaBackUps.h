// The backups in a folder, to choose one: when each was made, newest first.
#pragma once

#include "system/FileStream.h"
#include "system/Folders.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TBackUpNaPasta
{
    std::string arquivo; // the folder as given, joined with the name (the name alone for "")
    std::string nome;
    std::uint64_t tamanho = 0;
    TLocalTime data;
    bool dataDoNome = false; // the date came from the name, not from the file's time
    // Why it cannot be opened, in the system's words (a folder named *.Tvl, a link that leads
    // nowhere, a FIFO); empty when it can.
    std::string problema;
    // The folder, held open.
    std::shared_ptr<const TFolder> pasta;

    // Opens the backup through its folder (TFolder), however long the folder's path. Raises
    // EFOpenError naming arquivo, with problema when there is one.
    std::unique_ptr<TFileStream> Abre() const;
};

// The date and time that a backup's name holds, as the point-of-sale program names them:
// "20140217 - 221959.Tvl" (any case of ".Tvl"). False for any other name, and for a day or time
// that the calendar and the clock do not have (31 February, 29 February 2025, 24:00).
bool DataDoNome(const std::string& nome, TLocalTime& data);

// The backups (entries named *.Tvl, in any case) in a folder ("" for the current one), newest
// first: by the date their name holds, else by the file's time; the same moment, by name. An
// entry that cannot be opened is listed too, with why. Raises EFOpenError naming the folder when
// it cannot be read.
std::vector<TBackUpNaPasta> ListaBackUps(const std::string& pasta);
