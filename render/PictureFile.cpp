/*
 * Turns the map view into the bytes of a PNG, SVG or PDF and writes them to disk. MapPictureBytes
 * sets up the paint device for the format, has Paint draw on it and collects the output in a
 * buffer; an empty result means failure. SavePictureBytes takes those bytes and reports that
 * failure before it touches the file.
 */
#include "PictureFile.h"

#include "AtomicFile.h"
#include "Render.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <cerrno>
#include <cstring>

namespace {

void Paint(QPaintDevice& device, const SolverView& view, const std::string& statusText, int width, int height,
           const QImage* background, int currentCity, int hoveredCity)
{
    // The painter ends with this function, which completes the SVG or PDF document and leaves the
    // PNG's image free to be saved.
    QPainter painter(&device);
    PaintMapView(painter, view, statusText, width, height, background, currentCity, hoveredCity);
}

}  // namespace

QByteArray MapPictureBytes(PictureFormat format, const SolverView& view, const std::string& statusText, int width,
                           int height, const QImage* background, int currentCity, int hoveredCity)
{
    // Fonts need the application's font database.
    if (width < 1 || height < 1 || qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    switch (format) {
    case PictureFormat::Png: {
        // The new pixels are uninitialised; PaintMapView fills them all with white before it
        // draws.
        QImage image(width, height, QImage::Format_RGB32);
        if (image.isNull())
            return {};
        Paint(image, view, statusText, width, height, background, currentCity, hoveredCity);
        if (!image.save(&buffer, "PNG"))
            return {};
        break;
    }
    case PictureFormat::Svg: {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(QSize(width, height));
        svg.setViewBox(QRect(0, 0, width, height));
        svg.setTitle(QStringLiteral("Tavrio"));
        Paint(svg, view, statusText, width, height, background, currentCity, hoveredCity);
        break;
    }
    case PictureFormat::Pdf: {
        // One point a pixel: the page is the view's size at 72 dots an inch.
        QPdfWriter pdf(&buffer);
        pdf.setResolution(72);
        // ExactMatch keeps the size as given; a fuzzy match could turn 594 x 841 into A4's 595 x
        // 842.
        pdf.setPageSize(QPageSize(QSizeF(width, height), QPageSize::Point, QString(), QPageSize::ExactMatch));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setTitle(QStringLiteral("Tavrio"));
        pdf.setCreator(QStringLiteral("Tavrio"));
        Paint(pdf, view, statusText, width, height, background, currentCity, hoveredCity);
        break;
    }
    }
    buffer.close();
    return bytes;
}

bool SavePictureBytes(const std::string& path, const QByteArray& bytes, std::string& error)
{
    if (bytes.isEmpty()) {
        error = "the picture could not be drawn";
        return false;
    }
    if (!WriteFileAtomically(path, bytes.toStdString())) {
        // errno holds the reason only until another call changes it, so nothing may come between
        // the write and this line.
        error = std::strerror(errno);
        return false;
    }
    return true;
}
