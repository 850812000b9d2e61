#include "system/Exceptions.h"

#include "system/Paths.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace {

// The system's own number for "a file of that name exists".
#ifdef _WIN32
constexpr int kFileExistsCode = ERROR_FILE_EXISTS;
#else
constexpr int kFileExistsCode = EEXIST;
#endif

} // namespace

// Plain concatenation, never a format string: a path may hold any character, '%' included.
EFOpenError::EFOpenError(const std::string& path, const std::string& reason)
    : EFOpenError(path, reason, path)
{
}

EFOpenError::EFOpenError(const std::string& path, const std::string& reason,
                         const std::string& fileName)
    : EStreamError("Cannot open file \"" + path + "\". " + reason, {}, fileName), m_reason(reason)
{
}

EFCreateError::EFCreateError(const std::string& path, const std::string& reason)
    : EFCreateError(path, reason, path)
{
}

EFCreateError::EFCreateError(const std::string& path, const std::string& reason,
                             const std::string& fileName)
    : EStreamError("Cannot create file \"" + path + "\". " + reason, {}, fileName), m_reason(reason)
{
}

EFileExists::EFileExists(const std::string& fileName)
    : EFCreateError(fileName, SysErrorMessage(kFileExistsCode))
{
}
