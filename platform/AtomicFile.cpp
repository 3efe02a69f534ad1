/*
 * Saves text to a path, replacing a regular file as a whole where its folder allows, and tells
 * beforehand whether such a save can work. FindSaveTarget resolves the path first; CheckSaveTarget
 * and WriteFileAtomically both branch on the kind it returns, so a change to one must be matched
 * in the other. Regular and missing files go through a temporary file and a rename, while devices,
 * pipes and open descriptors are written directly.
 */
#include "AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// write() may take fewer bytes than offered, for instance on a pipe, so the loop goes on from
// where it stopped. A call interrupted by a signal before writing anything is repeated. Empty
// content succeeds without a call.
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

// Without O_CREAT the target must already exist. O_TRUNC empties a regular file before the new
// bytes arrive.
bool WriteInPlace(const std::string& path, const std::string& content)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, content);
    // close() stands first so that it runs even after a failed write; its own error also fails the
    // save.
    return ::close(fd) == 0 && ok;
}

// The descriptor a path names when it is one of this process's own open
// files, else -1.
int DescriptorOf(const std::string& path)
{
    if (path == "-" || path == "/dev/stdout")
        return 1;
    if (path == "/dev/stderr")
        return 2;
    if (path == "/dev/stdin")
        return 0;
    // The form with a process id is built from getpid(), so another process's descriptors do not
    // match.
    for (const std::string& prefix : {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
                                      std::string("/proc/thread-self/fd/"),
                                      "/proc/" + std::to_string(::getpid()) + "/fd/"}) {
        if (path.compare(0, prefix.size(), prefix) != 0 || path.size() == prefix.size())
            continue;
        int fd = 0;
        for (std::size_t i = prefix.size(); i < path.size(); ++i) {
            // The size test runs before the next digit is added, so fd reaches 1000009 at most and
            // cannot overflow. "/dev/fd/1x" gives -1.
            if (path[i] < '0' || path[i] > '9' || fd > 100000)
                return -1;
            fd = fd * 10 + (path[i] - '0');
        }
        return fd;
    }
    return -1;
}

}  // namespace

// Each round tests for a descriptor name before looking at the file system, because a name like
// /dev/stdout is commonly a link itself, and following it would lose the descriptor. The limit of
// 40 hops ends loops of links.
SaveTarget FindSaveTarget(const std::string& requested)
{
    SaveTarget target;
    std::string path = requested;
    // The last link may point at a file still to be made.
    for (int hops = 0; hops < 40; ++hops) {
        target.path = path;
        target.fd = DescriptorOf(path);
        if (target.fd >= 0) {
            target.kind = SaveTarget::Kind::Descriptor;
            return target;
        }
        struct stat st;
        // Any lstat() failure counts as Missing, not only an absent file.
        if (::lstat(path.c_str(), &st) != 0) {
            target.kind = SaveTarget::Kind::Missing;
            return target;
        }
        if (!S_ISLNK(st.st_mode)) {
            target.kind = S_ISREG(st.st_mode)   ? SaveTarget::Kind::Regular
                          : S_ISDIR(st.st_mode) ? SaveTarget::Kind::Directory
                                                : SaveTarget::Kind::Special;
            return target;
        }
        char link[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), link, sizeof link);
        // readlink() cuts a long target without an error and adds no terminator, so a full buffer
        // is taken as too long.
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof link)
            break;
        std::string next(link, static_cast<std::size_t>(n));
        // A relative target counts from the link's own folder: "/a/b" pointing at "c" becomes
        // "/a/c". For a link without a slash, npos + 1 wraps to 0 and the prefix is empty.
        if (next[0] != '/')
            next = path.substr(0, path.rfind('/') + 1) + next;
        path = next;
    }
    target.kind = SaveTarget::Kind::Unresolved;
    target.path.clear();
    return target;
}

namespace {

// A bare name gives ".", "/x" gives "/" and "/a/b" gives "/a".
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int CheckSaveTarget(const std::string& requested)
{
    if (requested.empty())
        return ENOENT;
    const SaveTarget target = FindSaveTarget(requested);
    switch (target.kind) {
    case SaveTarget::Kind::Unresolved:
        return ELOOP;
    case SaveTarget::Kind::Directory:
        return EISDIR;
    case SaveTarget::Kind::Descriptor:
        return ::fcntl(target.fd, F_GETFL) < 0 ? EBADF : 0;
    case SaveTarget::Kind::Special:
        return ::access(target.path.c_str(), W_OK) == 0 ? 0 : errno;
    case SaveTarget::Kind::Regular:
        // Replaced through its folder, or else written in place.
        if (::access(FolderOf(target.path).c_str(), W_OK | X_OK) == 0)
            return 0;
        return ::access(target.path.c_str(), W_OK) == 0 ? 0 : errno;
    case SaveTarget::Kind::Missing:
        break;
    }
    // A new file needs a folder that exists and grants both write and search permission.
    const std::string folder = FolderOf(target.path);
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

bool WriteAllTo(int fd, const std::string& content)
{
    return WriteAll(fd, content);
}

bool WriteFileAtomically(const std::string& requested, const std::string& content)
{
    if (requested.empty()) {
        errno = ENOENT;
        return false;
    }
    // Saving over a link replaces the file it points at, not the link.
    const SaveTarget target = FindSaveTarget(requested);
    const std::string& path = target.path;
    switch (target.kind) {
    case SaveTarget::Kind::Unresolved:
        errno = ELOOP;
        return false;
    case SaveTarget::Kind::Directory:
        errno = EISDIR;
        return false;
    case SaveTarget::Kind::Descriptor:
        return WriteAll(target.fd, content);
    case SaveTarget::Kind::Special:
        return WriteInPlace(path, content);
    case SaveTarget::Kind::Regular:
    case SaveTarget::Kind::Missing:
        break;
    }
    struct stat st;
    // Asked before the temporary file is made, as both the in-place fallback and the copying of
    // owner and mode depend on it.
    const bool exists = ::stat(path.c_str(), &st) == 0;

    // The process id keeps processes apart, the atomic counter threads and repeated saves. The
    // file lies beside its target because rename() cannot cross file systems.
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
    // The data is flushed and closed before the rename, so the final name is not given to content
    // still unwritten. With `ok` on the right, fsync() and close() run even after a failure.
    bool ok = WriteAll(fd, content);
    ok = (::fsync(fd) == 0) && ok;
    ok = (::close(fd) == 0) && ok;
    // Until rename() succeeds the old file stays as it was; on failure only the temporary file is
    // removed.
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}
