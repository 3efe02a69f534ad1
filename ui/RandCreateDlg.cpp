/*
 * Builds the small dialog by hand and checks its entry. The constructor lays out the controls in
 * dialog units, fixes the size and then places the window. OK leads to accept, which parses the
 * field and either closes the dialog with the count in m_nCityCount or warns and stays open. The
 * warning goes through the replaceable showWarning, so the check can run without a message box.
 */
#include "RandCreateDlg.h"

#include "CityCountText.h"
#include "DialogUnits.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

CRandCreateDlg::CRandCreateDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("随机生成地图"));

    // Created in tab order.
    auto* ok = new QPushButton(tr("确定"), this);
    ok->setObjectName(QStringLiteral("IDOK"));
    ok->setDefault(true);
    ok->setGeometry(DialogUnitsToPixels(*this, 7, 23, 50, 14));
    auto* cancel = new QPushButton(tr("取消"), this);
    cancel->setObjectName(QStringLiteral("IDCANCEL"));
    cancel->setGeometry(DialogUnitsToPixels(*this, 60, 23, 50, 14));
    // The text is taken from m_nCityCount here, once: a value assigned to the member later does
    // not show in the field.
    m_pCityCount = new QLineEdit(QString::number(m_nCityCount), this);
    m_pCityCount->setObjectName(QStringLiteral("IDC_CITY_COUNT"));
    m_pCityCount->setGeometry(DialogUnitsToPixels(*this, 47, 4, 63, 14));
    auto* label = new QLabel(tr("城市个数"), this);
    label->setGeometry(DialogUnitsToPixels(*this, 7, 7, 33, 8));
    setTabOrder(ok, cancel);
    setTabOrder(cancel, m_pCityCount);

    // Leaves a margin of 7 units: the right-hand controls end at 110 (60 + 50 and 47 + 63) and the
    // buttons at 37 (23 + 14).
    const QRect whole = DialogUnitsToPixels(*this, 0, 0, 117, 44);
    setFixedSize(whole.size());
    // Centred on the screen, not over the window that asks.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // rect() has its final size only because setFixedSize ran above.
    if (screen)
        move(screen->availableGeometry().center() - rect().center());

    connect(ok, &QPushButton::clicked, this, &CRandCreateDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CRandCreateDlg::reject);

    showWarning = [this](const QString& text) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Tavrio"), text, QMessageBox::Ok, this);
        box.exec();
    };
}

void CRandCreateDlg::accept()
{
    // Starts as the old count, which stays in place when the entry is not an integer.
    int value = m_nCityCount;
    const CityCountCheck check = ParseCityCount(m_pCityCount->text().toStdString(), value);
    // Stored before the range verdict is acted on, so callers should read m_nCityCount only once
    // the dialog has been accepted.
    if (check != CityCountCheck::NotInteger)
        m_nCityCount = value;
    if (check != CityCountCheck::Ok) {
        showWarning(check == CityCountCheck::NotInteger
                        ? tr("Please enter an integer.")
                        : tr("Please enter an integer between %1 and %2.")
                              .arg(kMinCityCount)
                              .arg(kMaxCityCount));
        // With the text selected, the next keystroke replaces the refused entry.
        m_pCityCount->setFocus();
        m_pCityCount->selectAll();
        return;
    }
    QDialog::accept();
}
