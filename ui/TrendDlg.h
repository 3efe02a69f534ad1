#pragma once
#include "TrendSeries.h"

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QSize>

#include <functional>
#include <optional>

// The translucent tool window with the charts of the best and the average
// score. It owns both series; the main window has the solver size and name
// them and feed them (AttachSeries). Closing it (close box, Esc, Enter) only
// hides it.
class CTrendDlg : public QDialog {
    Q_OBJECT
public:
    explicit CTrendDlg(QWidget* parent);

    // The window's picture at `size`: both charts over one white canvas,
    // the best score's on top.
    QImage RenderChart(const QSize& size) const;

    CTrendSeries m_bestSeries;
    CTrendSeries m_avgSeries;
    // Where a paint reads both series in one piece while a search may feed
    // them (the solver's hand-over); unset, they are read directly.
    std::function<void(TrendSnapshot& best, TrendSnapshot& average)> m_readSeries;

    // Only the first showing centres the window over its parent; later ones
    // bring it back where the user left it.
    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::optional<QPoint> m_lastPos;
};
