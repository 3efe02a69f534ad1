#pragma once
#include <string>

// Writes `content` to `path` so that readers see either the old file or the
// whole new one: a temporary file beside it, then a rename. A symbolic link
// is followed and its target replaced; the new file keeps the old one's
// permission bits. A path that names something other than a regular file (a
// device, a pipe), or a file in a folder that takes no temporary file, is
// written in place.
// On failure errno says why.
bool WriteFileAtomically(const std::string& path, const std::string& content);
