/*
 * Mounts a tmpfs over a folder for the object's lifetime; a refused mount is kept as text in
 * m_why, not thrown.
 */
#include "support/SmallDisk.h"

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>

SmallDisk::SmallDisk(std::string folder, const std::string& size) : m_folder(std::move(folder))
{
    mkdir(m_folder.c_str(), 0755);
    const std::string options = "size=" + size + ",mode=0755";
    m_mounted = mount("tvl-small-disk", m_folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                      options.c_str()) == 0;
    m_why = m_mounted ? "" : std::strerror(errno);
}

SmallDisk::~SmallDisk()
{
    // MNT_DETACH lets the unmount succeed while files inside are still open.
    if (m_mounted)
        umount2(m_folder.c_str(), MNT_DETACH);
}
