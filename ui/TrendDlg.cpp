/*
 * Paints both score charts into an image and copies that to the window. Each paint calls
 * RenderChart, which fetches the two series through m_readSeries, translates their names and draws
 * them; nothing is kept between paints, so new data shows at the next repaint. The position is
 * remembered across hiding, since the same window is shown again.
 */
#include "TrendDlg.h"

#include "PaintTools.h"
#include "Render.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>

namespace {

TrendSnapshot Shown(TrendSnapshot series)
{
    // The name arrives as a translation key, and one without a translation is shown as it is. The
    // context must match the one in the QT_TRANSLATE_NOOP marks below, which only register the
    // texts for translation.
    series.name = QCoreApplication::translate("CTrendDlg", series.name.c_str()).toStdString();
    return series;
}

}  // namespace

const char* const CTrendDlg::kBestName = QT_TRANSLATE_NOOP("CTrendDlg", "最优分");
const char* const CTrendDlg::kAverageName = QT_TRANSLATE_NOOP("CTrendDlg", "平均分");

CTrendDlg::CTrendDlg(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint)
{
    setWindowTitle(tr("趋势图"));
    setMinimumSize(300, 200);
    resize(690, 270);
    setWindowOpacity(200 / 255.0);
    // Every paint covers the whole window from its own buffer.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

QImage CTrendDlg::RenderChart(const QSize& size) const
{
    QImage image(size, QImage::Format_RGB32);
    // An empty size gives a null image, which a painter cannot draw on.
    if (image.isNull())
        return image;
    QPainter painter(&image);
    PrepareCanvas(painter);
    const QRect rect(QPoint(0, 0), size);
    painter.fillRect(rect, Qt::white);
    TrendSnapshot best, average;
    if (m_readSeries)
        m_readSeries(best, average);
    // Drawn first, so that the best score's line covers the average where they meet.
    DrawStyledChart(painter, Shown(average), rect, kAverageChartStyle);
    DrawStyledChart(painter, Shown(best), rect, kBestChartStyle);
    return image;
}

void CTrendDlg::paintEvent(QPaintEvent*)
{
    const QImage picture = RenderChart(size());
    QPainter painter(this);
    painter.drawImage(0, 0, picture);
}

void CTrendDlg::setVisible(bool visible)
{
    // Read while the window is still visible, before the base class hides it. Hiding a hidden
    // window or showing a visible one leaves the stored position alone.
    if (!visible && isVisible())
        m_lastPos = pos();
    else if (visible && !isVisible() && m_lastPos)
        move(*m_lastPos);  // a placed window is not centred again
    QDialog::setVisible(visible);
}

void CTrendDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter closes the window as Esc does; the dialog has no default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
