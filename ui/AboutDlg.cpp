/*
 * Places the controls by hand in dialog units turned to pixels, without a layout; one surplus
 * width, measured from the help text, then widens or shifts what depends on it. The dialog owns
 * the controls as their parent.
 */
#include "AboutDlg.h"

#include "DialogUnits.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

CAboutDlg::CAboutDlg(const QIcon& icon, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("关于 Tavrio"));

    auto* picture = new QLabel(this);
    // Only the corner comes from the units; the size stays 32 by 32 pixels to match the pixmap.
    const QRect iconRect = DialogUnitsToPixels(*this, 7, 7, 20, 20);
    picture->setPixmap(icon.pixmap(32, 32));
    picture->setGeometry(iconRect.x(), iconRect.y(), 32, 32);

    auto* version = new QLabel(QStringLiteral("Voyanta Version 1.0"), this);
    version->setTextFormat(Qt::PlainText);
    version->setGeometry(DialogUnitsToPixels(*this, 22, 65, 144, 8));

    auto* group = new QGroupBox(tr("简要操作说明"), this);
    QRect groupRect = DialogUnitsToPixels(*this, 96, 7, 139, 45);
    auto* help = new QLabel(tr("1.移动鼠标到城市并点击左键可选择城市\n"
                               "2.shift+左键=移动城市\n"
                               "3.shift+D=删除当前城市"),
                            this);
    help->setTextFormat(Qt::PlainText);
    QRect helpRect = DialogUnitsToPixels(*this, 103, 18, 126, 27);
    // Fonts differ between desktops: the instructions never get cut, the
    // box and the dialog widen instead.
    const int widen = std::max(0, help->sizeHint().width() - helpRect.width());
    // If the text needs 230 pixels and the rectangle has 200, widen is 30, and text, group and
    // dialog each grow by 30.
    helpRect.setWidth(helpRect.width() + widen);
    helpRect.setHeight(std::max(helpRect.height(), help->sizeHint().height()));
    help->setGeometry(helpRect);
    groupRect.setWidth(groupRect.width() + widen);
    group->setGeometry(groupRect);

    auto* ok = new QPushButton(tr("确定"), this);
    ok->setObjectName(QStringLiteral("IDOK"));
    ok->setDefault(true);
    // Shifting by the same amount keeps the button's distance to the right edge.
    ok->setGeometry(DialogUnitsToPixels(*this, 170, 69, 50, 16).translated(widen, 0));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    const QSize size = DialogUnitsToPixels(*this, 0, 0, 242, 92).size();
    setFixedSize(size.width() + widen, size.height());
}
