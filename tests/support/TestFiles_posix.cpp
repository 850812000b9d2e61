// The parts of the test helpers that differ per system: POSIX.
#include "support/TestFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tvl-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the string's own writable buffer, and creates
    // the folder under that unique name.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern + "/";
}

OtherProgramHolding::OtherProgramHolding(const std::string& path)
    : m_handle(open(path.c_str(), O_RDWR | O_CREAT, 0666)), m_release(-1)
{
    if (m_handle < 0)
        throw std::runtime_error("cannot open " + path);
    // A flock lock belongs to the open file description, so another open of the file conflicts
    // even within this process. LOCK_NB fails at once instead of waiting.
    if (flock(static_cast<int>(m_handle), LOCK_EX | LOCK_NB) != 0) {
        // The destructor does not run when the constructor throws.
        close(static_cast<int>(m_handle));
        throw std::runtime_error("cannot lock " + path);
    }
}

OtherProgramHolding::~OtherProgramHolding()
{
    close(static_cast<int>(m_handle));
}

std::string systemText(Fault fault)
{
    switch (fault) {
    case Fault::FileNotFound:
    // POSIX reports ENOENT for both cases.
    case Fault::PathNotFound:
        return std::strerror(ENOENT);
    case Fault::IsAFolder:
        return std::strerror(EISDIR);
    case Fault::FileExists:
        return std::strerror(EEXIST);
    case Fault::HeldByAnother:
        break;
    }
    // No errno text is used here, but a fixed sentence.
    return "The file is locked by another process";
}

std::vector<std::string> deepCheckSamples()
{
    return sampleDatabases();
}
