#pragma once
#include <string>

// Directory of the running executable, ending in "/"; empty if unknown.
std::string ExecutableDirectory();
// The directory part of `path` up to and including its last "/", scanning
// from the end down to index 1; empty when there is none.
std::string DirectoryOfPath(const std::string& path);

// Bytes of physical memory, or 0 when the system does not say.
long long PhysicalMemoryBytes();
// The cores this process may run on: its affinity mask, which taskset and
// container cpusets narrow, or else every core of the machine; at least 1.
int UsableCores();
