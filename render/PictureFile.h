#pragma once
#include "FileKinds.h"
#include "HandOver.h"

#include <QByteArray>
#include <QImage>

#include <optional>
#include <string>

// The map view saved as a file: a PNG bitmap, or an SVG or PDF vector
// drawing, all painted by PaintMapView.

// The map view of a `width` x `height` client area as the file's bytes;
// empty when it cannot be drawn. The PDF has one page of that many points.
QByteArray MapPictureBytes(PictureFormat format, const SolverView& view, const std::string& statusText, int width,
                           int height, const QImage* background = nullptr, int currentCity = -1,
                           int hoveredCity = -1);

// Writes `bytes` to `path` through the atomic save; false with the reason
// in `error`.
bool SavePictureBytes(const std::string& path, const QByteArray& bytes, std::string& error);
