#pragma once
// Reading recorded films back in the tests, as Qt's image readers see them.
#include "ThreadSanitizer.h"

#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QString>

#include <vector>

// The frame's colours as Format_RGB32, pixel by pixel: Qt converts large
// pictures on its thread pool, whose hand-over ThreadSanitizer cannot see.
inline QImage Opaque(const QImage& frame)
{
    QImage out(frame.size(), QImage::Format_RGB32);
    for (int y = 0; y < frame.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < frame.width(); ++x)
            row[x] = frame.pixel(x, y) | 0xff000000u;
    }
    return out;
}

// Qt decodes a WebP film on its thread pool, whose hand-over (in an
// uninstrumented library) the thread sanitizer cannot see: that build
// records WebP films without reading them back.
#ifdef TAVRIO_UNDER_TSAN
inline constexpr bool kReadsBackWebp = false;
#else
inline constexpr bool kReadsBackWebp = true;
#endif

struct Decoded {
    std::vector<QImage> frames;
    std::vector<int> delays;
    QSize size;
};

// Every frame as Qt's reader composes it, with the delay after it.
inline Decoded Decode(const QString& path)
{
    Decoded d;
    QImageReader reader(path);
    d.size = reader.size();
    QImage frame;
    while (reader.read(&frame)) {
        d.frames.push_back(Opaque(frame));
        d.delays.push_back(reader.nextImageDelay());
    }
    return d;
}
