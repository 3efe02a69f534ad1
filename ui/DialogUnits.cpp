#include "DialogUnits.h"

#include <QFontMetrics>
#include <QString>
#include <QWidget>

#include <algorithm>

QSize DialogBaseUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    // Dialog units are defined by the mean width of the Latin letters,
    // rounded, not by the font's own average, which runs a pixel short for
    // most faces and would leave the layouts too narrow for their texts.
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Chinese texts are twice as wide as a Latin letter; a narrow Latin face
    // alone would clip them.
    const int baseX = std::max((letters / 26 + 1) / 2, (metrics.horizontalAdvance(QStringLiteral("城")) + 1) / 2);
    return QSize(std::max(baseX, 1), std::max(metrics.height(), 1));
}

QRect DialogUnitsToPixels(const QWidget& dialog, int x, int y, int width, int height)
{
    const QSize base = DialogBaseUnits(dialog.font());
    auto across = [&base](int units) { return units * base.width() / 4; };
    auto down = [&base](int units) { return units * base.height() / 8; };
    return QRect(across(x), down(y), across(width), down(height));
}
