#include "DialogUnits.h"

#include <QFontMetrics>
#include <QString>
#include <QWidget>

#include <algorithm>

QRect DialogUnitsToPixels(const QWidget& dialog, int x, int y, int width, int height)
{
    const QFontMetrics metrics(dialog.font());
    // Chinese texts are twice as wide as the average Latin letter; a Latin
    // average alone would clip them.
    const int baseX = std::max(metrics.averageCharWidth(), (metrics.horizontalAdvance(QStringLiteral("城")) + 1) / 2);
    const int baseY = metrics.height();
    auto across = [baseX](int units) { return units * baseX / 4; };
    auto down = [baseY](int units) { return units * baseY / 8; };
    return QRect(across(x), down(y), across(width), down(height));
}
