/*
 * Reads a file or an open descriptor to its end under a size limit. The path version opens and
 * closes around the descriptor version, which gathers the bytes aside and hands them over only on
 * success.
 */
#include "FileText.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

bool ReadFileText(const std::string& path, std::string& text, std::size_t maxBytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ReadDescriptorText(fd, text, maxBytes);
    // close may change errno, so the reader's value is carried across it.
    const int error = errno;
    ::close(fd);
    errno = error;
    return ok;
}

bool ReadDescriptorText(int fd, std::string& text, std::size_t maxBytes)
{
    errno = 0;
    std::string content;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            // Subtracting cannot wrap, as content never exceeds maxBytes.
            if (static_cast<std::size_t>(n) > maxBytes - content.size()) {
                errno = 0;
                ok = false;
                break;
            }
            content.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ok = false;
            break;
        }
    }
    if (ok)
        text = std::move(content);
    return ok;
}
