// Where the name of a file to write leads on POSIX: through symbolic links to a name in a
// folder, or to one of this process's open descriptors (/dev/stdout). Inside src/system only.
#pragma once

#include <string>
#include <sys/stat.h>

// A descriptor that is closed with the object.
class TDescriptor
{
public:
    explicit TDescriptor(int fd = -1) : m_fd(fd) {}
    ~TDescriptor();
    TDescriptor(TDescriptor&& other) noexcept : m_fd(other.Release()) {}
    TDescriptor& operator=(TDescriptor&& other) noexcept;
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;

    int Get() const { return m_fd; }
    int Release();

private:
    int m_fd;
};

// A name in a folder that is open (O_PATH): what happens to the name happens there, wherever the
// folder is moved meanwhile.
struct TPlace
{
    TDescriptor folder;
    std::string name; // "." for the folder itself (a path that ends with a separator)
};

struct TLinkEnd
{
    enum TKind
    {
        Nothing,    // the name is free
        File,       // something is there, at end: a file, a folder, a device...
        Dangling,   // the name is a symbolic link that leads nowhere (or round in a loop)
        Descriptor, // the name leads to one of this process's open descriptors
    };
    TKind kind = Nothing;
    TPlace origin;       // the name as given, in its folder
    TPlace end;          // File: where the links lead (the name itself when it is no link)
    struct stat st = {}; // File: what is at end
    int descriptor = -1; // Descriptor: which one
};

// Follows path's last part through symbolic links, at most 40 of them, as opening it would, and
// says what it leads to; with follow false it looks at the name itself. The folders on the way
// are opened, so that the name found stays the one used. Raises EFCreateError naming shownName
// when the path's own folder cannot be opened (missing, not a folder, no permission) or a link
// cannot be read.
TLinkEnd FollowLinks(const std::string& path, bool follow, const std::string& shownName);
