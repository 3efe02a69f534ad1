#include "AnimationWriter.h"

#include "FrameEncoders.h"

#include <QPainter>

#include "AtomicFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <sys/stat.h>

namespace {

bool EndsWithNoCase(const std::string& text, const std::string& tail)
{
    if (text.size() < tail.size())
        return false;
    return std::equal(tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()),
                      [](char want, char have) { return std::tolower(static_cast<unsigned char>(have)) == want; });
}

}  // namespace

CAnimationWriter::CAnimationWriter() = default;

CAnimationWriter::~CAnimationWriter()
{
    Finish();
}

std::optional<CAnimationWriter::Format> CAnimationWriter::FormatOf(const std::string& path)
{
    if (EndsWithNoCase(path, ".gif"))
        return Format::Gif;
    if (EndsWithNoCase(path, ".webp"))
        return Format::Webp;
    return std::nullopt;
}

bool CAnimationWriter::Begin(const std::string& path, QSize size, int frameDelayMs)
{
    Finish();
    m_failed = false;
    m_problem.clear();
    m_frames = 0;
    const std::optional<Format> format = FormatOf(path);
    if (!format || size.isEmpty()) {
        m_failed = true;
        m_problem = "neither a .gif nor a .webp file";
        return false;
    }
    // One of the process's open files (a link to /dev/stdout) is written
    // where it stands; opening it again would start it from the beginning.
    const SaveTarget target = FindSaveTarget(path);
    errno = 0;
    if (target.kind == SaveTarget::Kind::Descriptor) {
        const int fd = ::dup(target.fd);
        m_file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
        if (m_file == nullptr && fd >= 0)
            ::close(fd);
    } else {
        m_file = std::fopen(path.c_str(), "wb");
    }
    if (m_file == nullptr) {
        m_failed = true;
        SetProblem({}, errno);
        return false;
    }
    m_path = path;
    // Only a file of our own making is removed after a failure, never a
    // device or a pipe that was named.
    struct stat info {};
    m_removable = ::fstat(fileno(m_file), &info) == 0 && S_ISREG(info.st_mode);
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
    if (encoded && !(flushed && closed))
        SetProblem({}, errno);
    m_file = nullptr;
    if (encoded && flushed && closed)
        return true;
    m_failed = true;
    if (m_removable)
        std::remove(m_path.c_str());
    return false;
}

void CAnimationWriter::SetProblem(std::string problem, int error)
{
    if (!m_problem.empty())
        return;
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
        if (m_removable)
            std::remove(m_path.c_str());
    }
    m_failed = true;
}
