// A file in the temporary folder for bytes that must never be left behind: the system deletes
// it when its last handle closes, however the program ends (a crash, the task manager, a closed
// console), and no other program can open it meanwhile. Windows only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TTempFile
{
public:
    // In the user's temporary folder (%TMP%, %TEMP%, ...), whatever characters its name holds.
    // Raises EFCreateError naming the folder.
    TTempFile();
    ~TTempFile();
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;

    // Appends all count bytes or raises EWriteError.
    void Write(const void* buffer, std::size_t count);
    // The file's handle, open for reading and writing, for as long as this lives.
    std::intptr_t Handle() const { return m_handle; }

private:
    std::intptr_t m_handle;
};
