#include "system/KeepAttributes_posix.h"

#include "system/Exceptions.h"
#include "system/Paths.h"

#include <cerrno>
#include <cstring>
#include <endian.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// The attribute in which the system keeps a file's ACL.
const char* const kAcl = "system.posix_acl_access";

std::string NotKept(const std::string& what, int code)
{
    return what + " (" + SysErrorMessage(code) + ")";
}

struct stat StatOf(int fd, const std::string& fileName)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        throw EWriteError(SysErrorMessage(errno), fileName);
    return st;
}

// A file system without extended attributes says so in one of these ways.
bool NoAttributesHere(int code)
{
    return code == ENOTSUP || code == ENOSYS;
}

// The names of fd's extended attributes, in the system's list (each ends with a NUL), or the
// errno value of the failure to read them; none where the file system has none.
int AttributeNames(int fd, std::string& names)
{
    for (;;) {
        const ssize_t size = flistxattr(fd, nullptr, 0);
        if (size < 0)
            return NoAttributesHere(errno) ? 0 : errno;
        names.resize(static_cast<std::size_t>(size));
        const ssize_t n = flistxattr(fd, names.data(), names.size());
        if (n >= 0) {
            names.resize(static_cast<std::size_t>(n));
            return 0;
        }
        if (errno != ERANGE) // ERANGE: one was added meanwhile
            return errno;
    }
}

int AttributeValue(int fd, const char* name, std::string& value)
{
    for (;;) {
        const ssize_t size = fgetxattr(fd, name, nullptr, 0);
        if (size < 0)
            return errno;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t n = fgetxattr(fd, name, value.data(), value.size());
        if (n >= 0) {
            value.resize(static_cast<std::size_t>(n));
            return 0;
        }
        if (errno != ERANGE)
            return errno;
    }
}

// An ACL as the system stores it: a header, then entries of a tag, rights and an id, little
// endian. Empty when the value is not one.
posix_acl_xattr_entry* AclEntries(std::string& value, std::size_t& count)
{
    const std::size_t header = sizeof(posix_acl_xattr_header);
    const std::size_t entry = sizeof(posix_acl_xattr_entry);
    count = 0;
    if (value.size() < header || (value.size() - header) % entry != 0)
        return nullptr;
    posix_acl_xattr_header version;
    std::memcpy(&version, value.data(), header);
    if (le32toh(version.a_version) != POSIX_ACL_XATTR_VERSION)
        return nullptr;
    count = (value.size() - header) / entry;
    return reinterpret_cast<posix_acl_xattr_entry*>(value.data() + header);
}

// The rights of the entry with this tag; all of them where there is none.
unsigned AclRights(std::string& value, unsigned tag)
{
    std::size_t count;
    posix_acl_xattr_entry* entries = AclEntries(value, count);
    for (std::size_t i = 0; i < count; ++i)
        if (le16toh(entries[i].e_tag) == tag)
            return le16toh(entries[i].e_perm);
    return 07;
}

// The owning group's entry given no more rights than everyone else has.
void NarrowOwningGroup(std::string& value)
{
    const unsigned others = AclRights(value, ACL_OTHER);
    std::size_t count;
    posix_acl_xattr_entry* entries = AclEntries(value, count);
    for (std::size_t i = 0; i < count; ++i)
        if (le16toh(entries[i].e_tag) == ACL_GROUP_OBJ)
            entries[i].e_perm =
                htole16(static_cast<std::uint16_t>(le16toh(entries[i].e_perm) & others));
}

} // namespace

std::vector<std::string> KeepAttributes(int fd, int old, const std::string& fileName)
{
    std::vector<std::string> notKept;
    const struct stat was = StatOf(old, fileName);
    struct stat now = StatOf(fd, fileName);

    // The owner and the group first: a change of owner clears what goes with the old one.
    if (now.st_uid != was.st_uid || now.st_gid != was.st_gid) {
        int ownerCode = 0, groupCode = 0;
        if (fchown(fd, was.st_uid, was.st_gid) != 0) {
            ownerCode = groupCode = errno;
            // Only root may give a file away; a user may still set a group they belong to.
            if (now.st_gid != was.st_gid)
                groupCode = fchown(fd, static_cast<uid_t>(-1), was.st_gid) == 0 ? 0 : errno;
        }
        now = StatOf(fd, fileName);
        if (now.st_uid != was.st_uid)
            notKept.push_back(NotKept("its owner", ownerCode));
        if (now.st_gid != was.st_gid)
            notKept.push_back(NotKept("its group", groupCode));
    }
    const bool sameOwner = now.st_uid == was.st_uid;
    const bool sameGroup = now.st_gid == was.st_gid;

    // The extended attributes, the ACL among them.
    bool hadAcl = false, aclKept = false;
    unsigned groupRights = (was.st_mode >> 3) & 07; // what the owning group may do
    std::string names;
    if (const int code = AttributeNames(old, names))
        notKept.push_back(NotKept("its extended attributes", code));
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
        const char* name = names.c_str() + at;
        const bool acl = std::strcmp(name, kAcl) == 0;
        const std::string what = acl ? "its ACL" : std::string("its extended attribute ") + name;
        std::string value;
        if (const int code = AttributeValue(old, name, value)) {
            if (code != ENODATA) // removed meanwhile
                notKept.push_back(NotKept(what, code));
            continue;
        }
        if (acl) {
            hadAcl = true;
            if (!sameGroup)
                NarrowOwningGroup(value);
            // With an ACL the mode's group bits are the most that any named entry may have,
            // and the owning group's own rights are in the ACL.
            groupRights = AclRights(value, ACL_GROUP_OBJ) & AclRights(value, ACL_MASK);
        }
        if (fsetxattr(fd, name, value.data(), value.size(), 0) != 0)
            notKept.push_back(NotKept(what, errno));
        else if (acl)
            aclKept = true;
    }
    // An ACL that the new file took from its folder's default ACL is not the old file's: its
    // named entries would give access that the old file did not.
    if (!hadAcl && fremovexattr(fd, kAcl) != 0 && errno != ENODATA && !NoAttributesHere(errno))
        notKept.push_back(NotKept("its permissions, without an ACL", errno));

    // The permissions last, since setting an ACL sets them too.
    mode_t mode = was.st_mode & 07777;
    if (!sameOwner || !sameGroup)
        mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    if (!aclKept) {
        if (!sameGroup)
            groupRights &= was.st_mode & 07;
        mode = (mode & ~static_cast<mode_t>(S_IRWXG)) | static_cast<mode_t>(groupRights << 3);
    }
    now = StatOf(fd, fileName);
    if ((now.st_mode & 07777) != mode && fchmod(fd, mode) != 0)
        notKept.push_back(NotKept("its permissions", errno));
    return notKept;
}
