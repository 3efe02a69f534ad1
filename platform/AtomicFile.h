#pragma once
#include <string>

// Writes `content` to `path` so that readers see either the old file or the
// whole new one: a temporary file beside it, then a rename. A path that names
// something other than a regular file (a device, a pipe) is written in place.
bool WriteFileAtomically(const std::string& path, const std::string& content);
