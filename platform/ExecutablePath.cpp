/*
 * Reads facts about the running process and its machine from Linux interfaces: the executable's
 * folder, the physical memory and the usable cores. The functions share no state;
 * ExecutableDirectory passes the path it reads to DirectoryOfPath to cut off the file name.
 */
#include "ExecutablePath.h"

#include <algorithm>
#include <thread>

#include <sched.h>
#include <unistd.h>

std::string DirectoryOfPath(const std::string& path)
{
    for (std::size_t i = path.size(); i >= 1; --i) {
        if (i < path.size() && path[i] == '/')
            return path.substr(0, i + 1);
    }
    return std::string();
}

std::string ExecutableDirectory()
{
    char buffer[4096];
    // readlink writes no terminating zero, so the string below is built from the count it returns.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return std::string();
    return DirectoryOfPath(std::string(buffer, static_cast<std::size_t>(n)));
}

long long PhysicalMemoryBytes()
{
    const long long pages = ::sysconf(_SC_PHYS_PAGES);
    const long long pageSize = ::sysconf(_SC_PAGESIZE);
    return pages <= 0 || pageSize <= 0 ? 0 : pages * pageSize;
}

int UsableCores()
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    // A machine with more cores than the set holds says EINVAL: then all.
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
#endif
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}
