// A full disk, made to order: a small tmpfs over a folder (POSIX).
#pragma once

#include <string>

// A tmpfs of `size` ("1m", "64k") mounted on the folder, which it makes, until the object goes;
// when this process may mount one (root outside a container, usually). The folder is empty and
// usable either way.
class SmallDisk
{
public:
    SmallDisk(std::string folder, const std::string& size);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    // The system's words for why it could not be mounted.
    const std::string& why() const { return m_why; }

private:
    std::string m_folder;
    bool m_mounted;
    std::string m_why;
};
