#pragma once
#include <QByteArray>
#include <QList>
#include <QStringList>

// File-dialog filters for background pictures: one entry per readable image
// format, such as "PNG (*.png)", in the given order. Icon, cursor and
// metafile formats are left out; there is no entry for all files.
QStringList BackgroundFilters(const QList<QByteArray>& formats);
