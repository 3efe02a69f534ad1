#pragma once
#include <QDialog>
#include <QIcon>

// The About box: icon, version line and the short operating instructions.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(const QIcon& icon, QWidget* parent = nullptr);
};
