#include "system/Exceptions.h"

// Plain concatenation, never a format string: a path may hold any character, '%' included.
EFOpenError::EFOpenError(const std::string& fileName, const std::string& reason)
    : EStreamError("Cannot open file \"" + fileName + "\". " + reason), m_reason(reason)
{
}

EFCreateError::EFCreateError(const std::string& fileName, const std::string& reason)
    : EStreamError("Cannot create file \"" + fileName + "\". " + reason), m_reason(reason)
{
}
