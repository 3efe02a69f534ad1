/*
 * Decides how lines reach a painter and sets up the drawing state the canvases share.
 * CPainterLines asks DirectImage for the painter's own image and, if the conditions hold, rasters
 * into it at once; otherwise it rasters into a transparent layer the size of the painter's window,
 * which the destructor draws. The painter must therefore still be active when the object goes.
 */
#include "PaintTools.h"

#include "Render.h"

#include <QFontMetrics>
#include <QPaintEngine>
#include <QPaintDevice>

namespace {

// Far outside any window, far inside int.
constexpr double kFarPixel = 4194304.0;

// The painter's own image, when lines may be written straight into it.
QImage* DirectImage(QPainter& painter, std::initializer_list<QColor> colours)
{
    QPaintDevice* device = painter.device();
    if (device == nullptr || device->devType() != QInternal::Image)
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    // A shared image would detach from the painter's copy on writing.
    if (!image->isDetached() || image->devicePixelRatio() != 1.0)
        return nullptr;
    // The raster writes at plain image coordinates and knows nothing of transforms, clips or
    // opacity, so any of them calls for the layer.
    if (!painter.deviceTransform().isIdentity() || painter.hasClipping() || painter.opacity() != 1.0)
        return nullptr;
    const QPainter::CompositionMode mode = painter.compositionMode();
    if (mode != QPainter::CompositionMode_SourceOver && mode != QPainter::CompositionMode_Source)
        return nullptr;
    // With full alpha both modes above store the colour unchanged, and premultiplied and plain
    // pixel values are the same.
    for (const QColor& colour : colours)
        if (colour.alpha() != 255)
            return nullptr;
    return image;
}

}  // namespace

CPainterLines::CPainterLines(QPainter& painter, std::initializer_list<QColor> colours) : m_painter(painter)
{
    if (QImage* image = DirectImage(painter, colours)) {
        m_raster.emplace(*image);
        return;
    }
    const QRect window = painter.window();
    // At least 1 x 1, because a null layer is what marks direct writing.
    m_layer = QImage(window.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    m_layer.fill(Qt::transparent);
    m_origin = window.topLeft();
    m_raster.emplace(m_layer, m_origin);
}

CPainterLines::~CPainterLines()
{
    m_raster.reset();
    if (!m_layer.isNull())
        m_painter.drawImage(m_origin, m_layer);
}

bool IsVectorPainter(const QPainter& painter)
{
    const QPaintEngine* engine = painter.paintEngine();
    return engine != nullptr && (engine->type() == QPaintEngine::SVG || engine->type() == QPaintEngine::Pdf);
}

void PrepareCanvas(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(TavrioFont());
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(Qt::white);
}

void DrawTextTopLeft(QPainter& painter, int x, int y, const QString& text)
{
    const QFontMetrics metrics(painter.font());
    painter.drawText(QPoint(x, y + metrics.ascent()), text);
}

int TruncatePixel(double value)
{
    // Only NaN differs from itself. It would pass both range tests below, and converting it to int
    // is undefined, so it is caught first. Of ordinary values, 2.9 gives 2, -1.5 gives -1 and 5e9
    // gives 4194304.
    if (value != value)
        return 0;
    if (value < -kFarPixel)
        return -static_cast<int>(kFarPixel);
    if (value > kFarPixel)
        return static_cast<int>(kFarPixel);
    return static_cast<int>(value);
}
