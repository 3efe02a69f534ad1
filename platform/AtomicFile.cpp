#include "AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WriteAll(int fd, const std::string& content)
{
    const char* p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteInPlace(const std::string& path, const std::string& content)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, content);
    return ::close(fd) == 0 && ok;
}

// The file `path` finally names, its symbolic links followed; the last one
// may point at a file still to be made. Empty for a loop of links.
std::string FollowLinks(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target)
            return {};
        std::string next(target, static_cast<std::size_t>(n));
        if (next[0] != '/')
            next = path.substr(0, path.rfind('/') + 1) + next;
        path = next;
    }
    return {};
}

}  // namespace

bool WriteFileAtomically(const std::string& requested, const std::string& content)
{
    // Saving over a link replaces the file it points at, not the link.
    const std::string path = FollowLinks(requested);
    if (path.empty())
        return false;
    struct stat st;
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return false;
        }
        return WriteInPlace(path, content);
    }

    static std::atomic<unsigned> counter{0};
    const std::string temp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        // A folder that takes no new file may still hold a writable one:
        // then writing it in place is the only way to save.
        return exists && WriteInPlace(path, content);
    }
    if (exists) {
        // The new file takes the old one's owner where allowed, then its
        // permission bits (a change of owner clears set-id bits). Where the
        // file system keeps neither, the save goes on all the same.
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
            (void)!::fchown(fd, st.st_uid, st.st_gid);
        (void)!::fchmod(fd, st.st_mode & 07777);
    }
    bool ok = WriteAll(fd, content);
    ok = (::fsync(fd) == 0) && ok;
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}
