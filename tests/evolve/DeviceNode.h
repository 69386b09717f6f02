#pragma once

#include <filesystem>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// A character device for a test to write to, such as /dev/null or /dev/full. Run as root, the
// tests make their own node with the same device numbers in their own folder, so that a writer
// that wrongly replaced the device by a file would replace the test's node, not the system's
// (which only root could). Returns an empty path when root cannot make the node.
inline std::filesystem::path DeviceNode(const std::filesystem::path& systemDevice, const std::filesystem::path& folder)
{
    if (geteuid() != 0)
        return systemDevice;
    struct stat device;
    const std::filesystem::path node = folder / systemDevice.filename();
    if (stat(systemDevice.c_str(), &device) != 0 || mknod(node.c_str(), S_IFCHR | 0666, device.st_rdev) != 0)
        return {};
    return node;
}
