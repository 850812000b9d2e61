// The exception classes every part of the program raises. Each carries the message that the
// user sees; a few also carry a detail (the system's or zlib's own words) that the command line
// prints after the message and that the windows leave out.
#pragma once

#include <exception>
#include <string>

class Exception : public std::exception
{
public:
    explicit Exception(std::string message, std::string detail = {})
        : m_message(std::move(message)), m_detail(std::move(detail))
    {
    }

    const char* what() const noexcept override { return m_message.c_str(); }
    const std::string& Message() const noexcept { return m_message; }
    // Empty when there is nothing to add to the message.
    const std::string& Detail() const noexcept { return m_detail; }

private:
    std::string m_message;
    std::string m_detail;
};

// The silent exception: it ends a command without any report, as a cancelled dialog does.
class EAbort : public Exception
{
public:
    EAbort() : Exception("Operation aborted") {}
};

// A failure of a file: opening, creating, reading or writing it.
class EStreamError : public Exception
{
public:
    EStreamError(std::string message, std::string detail, std::string fileName)
        : Exception(std::move(message), std::move(detail)), m_fileName(std::move(fileName))
    {
    }

    // The file that failed, by the name that the program was given for it (a message may show
    // its full path instead); empty where the code that failed had no name at hand, such as a
    // stream read to its end sooner than its size said.
    const std::string& FileName() const noexcept { return m_fileName; }

private:
    std::string m_fileName;
};

// "Cannot open file "<path>". <system's description>"; FileName() is path, or fileName where
// the program was given a shorter name than the path that the message shows.
class EFOpenError : public EStreamError
{
public:
    EFOpenError(const std::string& path, const std::string& reason);
    EFOpenError(const std::string& path, const std::string& reason, const std::string& fileName);
    // The system's description alone, for a report that names the file its own way.
    const std::string& Reason() const noexcept { return m_reason; }

private:
    std::string m_reason;
};

// "Cannot create file "<path>". <system's description>"; FileName() as for EFOpenError.
class EFCreateError : public EStreamError
{
public:
    EFCreateError(const std::string& path, const std::string& reason);
    EFCreateError(const std::string& path, const std::string& reason, const std::string& fileName);
    // The system's description alone, for a report that names the file its own way.
    const std::string& Reason() const noexcept { return m_reason; }

private:
    std::string m_reason;
};

// A new file was not to replace another, and its name is taken: "Cannot create file "<path>".
// <the system's words for a file that exists>".
class EFileExists : public EFCreateError
{
public:
    explicit EFileExists(const std::string& fileName);
};

// "Stream read error"; the detail says why, when the system said, and FileName() which file.
class EReadError : public EStreamError
{
public:
    explicit EReadError(std::string detail = {}, std::string fileName = {})
        : EStreamError("Stream read error", std::move(detail), std::move(fileName))
    {
    }
};

// "Stream write error"; the detail says why, when the system said, and FileName() which file.
class EWriteError : public EStreamError
{
public:
    explicit EWriteError(std::string detail = {}, std::string fileName = {})
        : EStreamError("Stream write error", std::move(detail), std::move(fileName))
    {
    }
};

// What kind of fault an expansion met, whichever inflater met it and however it worded it.
enum class TCompressionFault
{
    Truncated, // the input ends before the stream does
    Header,    // no zlib stream starts there (its header), or it needs a preset dictionary
    Data,      // the compressed data is wrong (and any fault of the compressor)
    Checksum,  // the data expands whole, but its Adler-32 is not the stream's
};

// "Error", in both directions of the codec; the detail is zlib's description of the fault, and
// Fault() its kind, set where the fault is found.
class ECompressionError : public Exception
{
public:
    ECompressionError(TCompressionFault fault, std::string detail)
        : Exception("Error", std::move(detail)), m_fault(fault)
    {
    }
    explicit ECompressionError(std::string detail = {})
        : ECompressionError(TCompressionFault::Data, std::move(detail))
    {
    }

    TCompressionFault Fault() const noexcept { return m_fault; }

private:
    TCompressionFault m_fault;
};
