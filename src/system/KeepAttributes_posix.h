// What a new file keeps of the one it replaces, on POSIX. Inside src/system only.
#pragma once

#include <string>
#include <vector>

// Gives the new file fd what the old file (open as old) has, as `cp -a` would keep it, as far
// as this process may set it and the file system can hold it: the owner (only root may give a
// file away), the group (where the user belongs to it), the permissions, the ACL and the other
// extended attributes. What cannot be kept is no failure: the file is never left with wider
// access than the old one had, and the words for each part not kept ("its owner (Operation not
// permitted)") are returned. The set-user-ID and set-group-ID bits stay only with the owner and
// group they came with, and the rights of a group that could not be kept go no further than
// everyone else's. Raises EWriteError, naming fileName (the file being replaced, as the user
// gave it), where the files cannot even be looked at.
std::vector<std::string> KeepAttributes(int fd, int old, const std::string& fileName);
