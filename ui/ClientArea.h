#pragma once
#include <QWidget>

class CMainDlg;

// The main window's client area: hands its paint, mouse, keyboard and size
// events to the main window's handlers.
class CClientArea : public QWidget {
    Q_OBJECT
public:
    explicit CClientArea(CMainDlg& owner);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CMainDlg& m_owner;
};
