/*
 * Makes the film from three callbacks and one CAnimationWriter. A film runs Begin, then Frame once
 * per picture, then End; whether one is open is asked of the writer, so no second flag is kept
 * here. A failure at any of the three steps goes through Failed.
 */
#include "MapRecording.h"

#include <QFile>

#include <cstring>

namespace {

std::string LocalPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

}  // namespace

CMapRecording::CMapRecording(std::function<QImage(QSize)> render, std::function<void(const QString&)> showError,
                             std::function<void()> onEnded)
    : m_render(std::move(render)), m_showError(std::move(showError)), m_onEnded(std::move(onEnded))
{
}

QStringList CMapRecording::Filters()
{
    return QStringList{tr("GIF 动画 (*.gif)"), tr("WebP 动画 (*.webp)")};
}

QString CMapRecording::FilmPath(const QString& chosen, int filterIndex)
{
    // A name the writer already knows a format for is kept, whatever filter is selected. Filters
    // count from 1: "tour" with filter 2 becomes "tour.webp", with any other index "tour.gif".
    if (CAnimationWriter::FormatOf(LocalPath(chosen)))
        return chosen;
    return chosen + (filterIndex == 2 ? QStringLiteral(".webp") : QStringLiteral(".gif"));
}

bool CMapRecording::Begin(const QString& path, QSize size, int frameMs)
{
    if (m_writer.Begin(LocalPath(path), size, frameMs))
        return true;
    Failed();
    return false;
}

void CMapRecording::Frame()
{
    if (m_writer.IsOpen() && !m_writer.AddFrame(m_render(m_writer.Size())))
        Failed();
}

void CMapRecording::End()
{
    if (m_writer.IsOpen() && !m_writer.Finish()) {
        Failed();
        return;
    }
    m_onEnded();
}

void CMapRecording::Failed()
{
    // The owner hears of the end before the message is shown. An error code of 0 means the system
    // reported nothing, so the encoder is blamed.
    m_onEnded();
    const int error = m_writer.LastError();
    m_showError(tr("保存动画失败!") + QLatin1Char('\n') +
                (error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : tr("动画编码失败。")));
}
