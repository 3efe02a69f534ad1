#pragma once
#include "TrendSeries.h"

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QSize>

#include <functional>
#include <optional>

// The translucent tool window with the charts of the best and the average
// score. The series are the solver's (its hand-over keeps them); the main
// window hands this one a reader of both, which names them kBestName and
// kAverageName, and the window shows the names in the user's language.
// Closing it (close box, Esc, Enter) only hides it.
class CTrendDlg : public QDialog {
    Q_OBJECT
public:
    explicit CTrendDlg(QWidget* parent);

    // The window's picture at `size`: both charts over one white canvas,
    // the best score's on top.
    QImage RenderChart(const QSize& size) const;

    // The charts' names: keys of this window's translations.
    static const char* const kBestName;
    static const char* const kAverageName;

    // Where a paint reads both series in one piece while a search may feed
    // them (the solver's hand-over); unset, both charts are empty.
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
