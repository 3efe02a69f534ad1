/*
 * Checks rendered images against expected colours and text pixel by pixel, with no tolerance. The
 * counting helpers scan part of one row or column, and the whole-image colour search runs the row
 * count on each row until one matches. The text check paints its own reference on a white canvas
 * and compares that with the image.
 */
#pragma once
// Checks for tests of rendered pictures.
#include "Render.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

// The colours of the program's drawings.
inline constexpr QRgb kWhite = qRgb(255, 255, 255);
inline constexpr QRgb kBlack = qRgb(0, 0, 0);
inline constexpr QRgb kCity = qRgb(0, 0, 168);
inline constexpr QRgb kRed = qRgb(255, 0, 0);
inline constexpr QRgb kGreen = qRgb(0, 255, 0);
inline constexpr QRgb kElite = qRgb(198, 198, 198);
inline constexpr QRgb kAxis = qRgb(192, 192, 192);
inline constexpr QRgb kBlue = qRgb(0, 0, 255);

inline QImage WhiteCanvas(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// Counts over the half-open range [from, to), so from 2 to 5 looks at x = 2, 3 and 4. The whole
// QRgb is compared, alpha included; qRgb sets alpha to 255.
inline int CountInRow(const QImage& image, int row, int from, int to, QRgb colour)
{
    int n = 0;
    for (int x = from; x < to; ++x)
        n += image.pixel(x, row) == colour;
    return n;
}

inline int CountInColumn(const QImage& image, int column, int from, int to, QRgb colour)
{
    int n = 0;
    for (int y = from; y < to; ++y)
        n += image.pixel(column, y) == colour;
    return n;
}

inline bool HasColour(const QImage& image, QRgb colour)
{
    for (int y = 0; y < image.height(); ++y)
        if (CountInRow(image, y, 0, image.width(), colour) > 0)
            return true;
    return false;
}

// True when `text`, drawn in the program's font and `colour` on white with
// its top-left corner at (x, y), gives exactly the pixels of `image` there
// (at most `rows` rows are compared).
inline ::testing::AssertionResult TextAt(const QImage& image, int x, int y, const QString& text, QRgb colour, int rows = 16)
{
    const QFont font = TavrioFont();
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(text);
    QImage reference = WhiteCanvas(width, rows);
    {
        QPainter painter(&reference);
        painter.setFont(font);
        painter.setPen(QColor(colour));
        // drawText takes the baseline, so the ascent puts the top of the font at row 0.
        painter.drawText(QPoint(0, metrics.ascent()), text);
    }
    int inked = 0;
    // Text running past the right or bottom edge is compared only where it overlaps: at x = 90 in
    // an image 100 wide, columns 0 to 9 count.
    for (int dy = 0; dy < rows && y + dy < image.height(); ++dy) {
        for (int dx = 0; dx < width && x + dx < image.width(); ++dx) {
            const QRgb want = reference.pixel(dx, dy);
            const QRgb got = image.pixel(x + dx, y + dy);
            if (want != got)
                return ::testing::AssertionFailure() << "pixel (" << x + dx << ", " << y + dy << ") is " << std::hex
                                                     << got << " where the text gives " << want;
            inked += want != kWhite;
        }
    }
    // Without this, empty text or text wholly past those edges would pass with nothing compared.
    if (inked == 0)
        return ::testing::AssertionFailure() << "the text has no ink";
    return ::testing::AssertionSuccess();
}
