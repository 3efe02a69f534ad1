#pragma once
#include <QDialog>
#include <QString>

#include <functional>

class QLineEdit;

// Asks for the number of cities of a random map (10 to 7500).
class CRandCreateDlg : public QDialog {
    Q_OBJECT
public:
    explicit CRandCreateDlg(QWidget* parent = nullptr);

    int m_nCityCount = 500;
    // Shows a validation message; the default is a warning box over the dialog.
    std::function<void(const QString& text)> showWarning;

    // Takes the entry on OK; an entry that is no number in range keeps the
    // dialog open with a message and the focus back on the field.
    void accept() override;

private:
    QLineEdit* m_pCityCount = nullptr;
};
