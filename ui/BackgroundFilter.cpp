/*
 * Lowercases each format name before testing it, so ICO is dropped like ico; repeated names give
 * repeated entries.
 */
#include "BackgroundFilter.h"

#include <QString>

QStringList BackgroundFilters(const QList<QByteArray>& formats)
{
    QStringList filters;
    for (const QByteArray& format : formats) {
        const QString name = QString::fromLatin1(format).toLower();
        if (name.isEmpty() || name == QLatin1String("ico") || name == QLatin1String("cur") ||
            name == QLatin1String("emf") || name == QLatin1String("wmf"))
            continue;
        // For example, jpeg becomes "JPEG (*.jpeg)".
        filters << QStringLiteral("%1 (*.%2)").arg(name.toUpper(), name);
    }
    return filters;
}
