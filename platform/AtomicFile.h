#pragma once
#include <string>

// What a save to a path would meet, once its symbolic links are followed.
struct SaveTarget {
    enum class Kind {
        Missing,     // nothing there yet: a new file is made in `path`'s folder
        Regular,     // a file, replaced by a new one or written in place
        Directory,   // nothing can be saved there
        Special,     // a device, a pipe, a socket: written in place, never replaced
        Descriptor,  // one of this process's open files (/dev/stdout, "-"): written to `fd`
        Unresolved,  // a loop of links, or one too long to follow
    };
    Kind kind = Kind::Missing;
    std::string path;  // the file finally named
    int fd = -1;
};

// "-" and the names of this process's own open files (/dev/stdout,
// /dev/fd/N, /proc/self/fd/N, or a link to one) name a descriptor; other
// links are followed to their target.
SaveTarget FindSaveTarget(const std::string& path);

// Whether a save to `path` can succeed, as far as can be told before
// writing: 0, or the errno value that tells why not. Agrees with
// WriteFileAtomically: a file in a folder that takes no new file is fine
// while the file itself may be written.
int CheckSaveTarget(const std::string& path);

// Writes `content` to `path` so that readers see either the old file or the
// whole new one: a temporary file beside it, then a rename. A symbolic link
// is followed and its target replaced; the new file keeps the old one's
// permission bits. A path that names something other than a regular file (a
// device, a pipe, one of this process's open files), or a file in a folder
// that takes no temporary file, is written in place.
// On failure errno says why.
bool WriteFileAtomically(const std::string& path, const std::string& content);

// Writes all of `content` to the open descriptor `fd`; false, with errno
// set, on any failed write.
bool WriteAllTo(int fd, const std::string& content);
