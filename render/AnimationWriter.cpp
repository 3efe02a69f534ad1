#include "AnimationWriter.h"

#include "FrameEncoders.h"

#include <QPainter>

#include "AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CAnimationWriter::CAnimationWriter() = default;

bool CAnimationWriter::Open(const std::string& path)
{
    m_path.clear();
    m_target.clear();
    // One of the process's open files (a link to /dev/stdout) is written
    // where it stands; opening it again would start it from the beginning.
    const SaveTarget named = FindSaveTarget(path);
    if (named.kind == SaveTarget::Kind::Descriptor) {
        const int fd = ::dup(named.fd);
        m_file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
        if (m_file == nullptr && fd >= 0)
            ::close(fd);
        return m_file != nullptr;
    }
    struct stat info {};
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return false;
    }
    struct stat link {};
    const bool dangling = !exists && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    // A device or a pipe is written as it is and never removed; so is the
    // file a dangling link names, which the link's folder cannot hold.
    if ((exists && !S_ISREG(info.st_mode)) || dangling) {
        m_file = std::fopen(path.c_str(), "wb");
        return m_file != nullptr;
    }
    // A film grows beside the file it replaces and takes its name when done,
    // as map saves do: a failure keeps an older film of that name. A link is
    // followed.
    std::string target = path;
    if (exists) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) != nullptr)
            target = resolved;
    }
    static std::atomic<unsigned> counter{0};
    const std::string temp = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        // A folder that takes no new file may still hold a writable one,
        // written in place then (the folder would not let it be removed).
        m_file = exists ? std::fopen(target.c_str(), "wb") : nullptr;
        return m_file != nullptr;
    }
    if (exists)
        (void)!::fchmod(fd, info.st_mode & 07777);
    m_file = ::fdopen(fd, "wb");
    if (m_file == nullptr) {
        ::close(fd);
        std::remove(temp.c_str());
        return false;
    }
    m_path = temp;
    m_target = target;
    return true;
}

CAnimationWriter::~CAnimationWriter()
{
    Finish();
}

std::optional<CAnimationWriter::Format> CAnimationWriter::FormatOf(const std::string& path)
{
    return AnimationFormatOf(path);
}

bool CAnimationWriter::Begin(const std::string& path, QSize size, int frameDelayMs)
{
    Finish();
    m_failed = false;
    m_problem.clear();
    m_error = 0;
    m_frames = 0;
    const std::optional<Format> format = FormatOf(path);
    if (!format || size.isEmpty()) {
        m_failed = true;
        m_problem = "neither a .gif nor a .webp file";
        return false;
    }
    errno = 0;
    if (!Open(path)) {
        m_failed = true;
        SetProblem({}, errno);
        return false;
    }
    m_size = size;
    m_delayMs = std::max(frameDelayMs, 1);
    m_encoder = *format == Format::Gif ? MakeGifEncoder(m_file, size.width(), size.height())
                                       : MakeWebpEncoder(m_file, size.width(), size.height());
    if (m_encoder == nullptr) {
        Fail();
        return false;
    }
    return true;
}

bool CAnimationWriter::AddFrame(const QImage& frame)
{
    if (m_encoder == nullptr)
        return false;
    ++m_frames;
    if (frame.isNull()) {
        Fail("no picture of the frame could be painted");
        return false;
    }
    QImage pixels;
    if (frame.size() == m_size) {
        pixels = frame.format() == QImage::Format_RGB32 ? frame : frame.convertToFormat(QImage::Format_RGB32);
    } else {
        pixels = QImage(m_size, QImage::Format_RGB32);
        if (!pixels.isNull()) {
            pixels.fill(Qt::white);
            QPainter painter(&pixels);
            painter.drawImage(0, 0, frame);
        }
    }
    if (pixels.isNull()) {
        Fail("out of memory for the frame");
        return false;
    }
    errno = 0;
    if (!m_encoder->Add(pixels, m_delayMs)) {
        Fail();
        return false;
    }
    return true;
}

bool CAnimationWriter::Finish()
{
    if (m_encoder == nullptr)
        return false;
    errno = 0;
    const bool encoded = m_encoder->Finish();
    if (!encoded)
        SetProblem(m_encoder->Problem(), errno);
    m_encoder.reset();
    errno = 0;
    const bool flushed = std::fflush(m_file) == 0 && std::ferror(m_file) == 0;
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    if (encoded && !(flushed && closed))
        SetProblem({}, errno);
    const bool written = encoded && flushed && closed;
    errno = 0;
    // Only a whole film takes the name: a failure keeps an older one.
    const bool renamed = written && (m_target.empty() || std::rename(m_path.c_str(), m_target.c_str()) == 0);
    if (written && !renamed)
        SetProblem({}, errno);
    if (renamed)
        return true;
    m_failed = true;
    if (!m_path.empty())
        std::remove(m_path.c_str());
    return false;
}

void CAnimationWriter::SetProblem(std::string problem, int error)
{
    if (!m_problem.empty())
        return;
    m_error = problem.empty() ? error : 0;
    if (!problem.empty())
        m_problem = std::move(problem);
    else if (error != 0)
        m_problem = std::strerror(error);
    else
        m_problem = "the encoder failed";
}

void CAnimationWriter::Fail(std::string problem)
{
    const int error = errno;
    if (problem.empty() && m_encoder != nullptr)
        problem = m_encoder->Problem();
    SetProblem(std::move(problem), error);
    m_encoder.reset();
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
        // A film cut off part-way is of no use to anyone.
        if (!m_path.empty())
            std::remove(m_path.c_str());
    }
    m_failed = true;
}
