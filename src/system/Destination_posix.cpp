#include "system/Destination_posix.h"

#include "system/Exceptions.h"
#include "system/FileStream.h"
#include "system/Paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

TDescriptor::~TDescriptor()
{
    if (m_fd >= 0)
        close(m_fd);
}

TDescriptor& TDescriptor::operator=(TDescriptor&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = other.Release();
    }
    return *this;
}

int TDescriptor::Release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

namespace {

// As many links as the system itself follows in one path before it gives up (ELOOP).
constexpr int kMostLinks = 40;

// Opens the folder part of a path (ending with its separator, or empty for at itself) relative
// to the folder at; -1 with errno on failure.
int OpenFolder(int at, const std::string& folderPart)
{
    return openat(at, folderPart.empty() ? "." : folderPart.c_str(),
                  O_PATH | O_DIRECTORY | O_CLOEXEC);
}

std::string NameIn(const std::string& path)
{
    const std::string name = ExtractFileName(path);
    return name.empty() ? "." : name;
}

// The text of the link name in folder, or the errno value of the failure.
int ReadLink(int folder, const std::string& name, std::string& target)
{
    std::string buffer(PATH_MAX, '\0');
    const ssize_t n = readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
    if (n < 0)
        return errno;
    if (static_cast<std::size_t>(n) == buffer.size())
        return ENAMETOOLONG;
    target.assign(buffer.data(), static_cast<std::size_t>(n));
    return 0;
}

// The number that name is, when it is one and folder is this process's folder of descriptors
// (/proc/self/fd, where /dev/fd and /dev/stdout lead); -1 otherwise. Its entries are links of a
// kind of their own, which lead to what the descriptor has open, and are not to be followed.
int OwnDescriptor(int folder, const std::string& name)
{
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos ||
        name.size() > 9)
        return -1;
    std::string where;
    const std::string self = "/proc/self/fd/" + std::to_string(folder);
    if (ReadLink(AT_FDCWD, self, where) != 0 ||
        where != "/proc/" + std::to_string(getpid()) + "/fd")
        return -1;
    return std::atoi(name.c_str());
}

} // namespace

TLinkEnd FollowLinks(const std::string& path, bool follow, const std::string& shownName)
{
    TLinkEnd link;
    link.origin.folder = TDescriptor(OpenFolder(AT_FDCWD, ExtractFilePath(path)));
    if (link.origin.folder.Get() < 0)
        throw EFCreateError(shownName, SysErrorMessage(errno));
    link.origin.name = NameIn(path);

    int folder = link.origin.folder.Get();
    std::string name = link.origin.name;
    TDescriptor next; // the folder that the last link led to
    for (int hop = 0;; ++hop) {
        if (follow && (link.descriptor = OwnDescriptor(folder, name)) >= 0) {
            link.kind = TLinkEnd::Descriptor;
            return link;
        }
        if (fstatat(folder, name.c_str(), &link.st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT && (hop == 0 || errno != ENOTDIR))
                throw EFCreateError(shownName, SysErrorMessage(errno));
            link.kind = hop == 0 ? TLinkEnd::Nothing : TLinkEnd::Dangling;
            return link;
        }
        if (!follow || !S_ISLNK(link.st.st_mode)) {
            link.kind = TLinkEnd::File;
            link.end.folder = TDescriptor(hop == 0 ? dup(folder) : next.Release());
            link.end.name = name;
            if (link.end.folder.Get() < 0)
                throw EFCreateError(shownName, SysErrorMessage(errno));
            return link;
        }
        if (hop == kMostLinks) {
            link.kind = TLinkEnd::Dangling; // round in a loop, as the system sees it too
            return link;
        }
        std::string target;
        if (const int code = ReadLink(folder, name, target))
            throw EFCreateError(shownName, SysErrorMessage(code));
        TDescriptor leadsTo(OpenFolder(folder, ExtractFilePath(target)));
        if (leadsTo.Get() < 0) {
            if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP)
                throw EFCreateError(shownName, SysErrorMessage(errno));
            link.kind = TLinkEnd::Dangling;
            return link;
        }
        next = std::move(leadsTo);
        folder = next.Get();
        name = NameIn(target);
    }
}

int DescriptorNamed(const std::string& path)
{
    try {
        const TLinkEnd link = FollowLinks(path, true, path);
        return link.kind == TLinkEnd::Descriptor ? link.descriptor : -1;
    } catch (const EFCreateError&) {
        return -1; // a name that leads nowhere names no descriptor
    }
}
