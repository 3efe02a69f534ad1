#include "Prompts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>

namespace {

QMessageBox::StandardButton ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                           const QString& text, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, caption, text, buttons, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

// Qt's own dialog would take a name with wildcards for a file: "*.map"
// confirmed opens nothing and saves a file of that very name. There the name
// field starts with the pattern, and a pattern confirmed lists the files
// that match it. A platform dialog gets no initial pattern: it would save
// under it too.
void OfferInitialPattern(QFileDialog& dialog, const QString& pattern)
{
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    auto* listing = dialog.findChild<QFileSystemModel*>();
    if (!name || !buttons || !listing)
        return;
    // Enter in the name field and the accept button both confirm.
    if (!QObject::disconnect(buttons, SIGNAL(accepted()), &dialog, nullptr))
        return;
    QObject::disconnect(name, SIGNAL(returnPressed()), &dialog, nullptr);
    auto confirm = [&dialog, name, listing] {
        const QString typed = name->text().trimmed();
        if (typed.contains(QLatin1Char('*')) || typed.contains(QLatin1Char('?')))
            listing->setNameFilters(typed.split(QLatin1Char(' '), Qt::SkipEmptyParts));
        else
            static_cast<QDialog&>(dialog).accept();
    };
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, confirm);
    QObject::connect(name, &QLineEdit::returnPressed, &dialog, confirm);
    dialog.selectFile(pattern);
}

QString ShowFileDialog(QWidget* parent, FileDialogRequest& request)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.multiple    ? QFileDialog::ExistingFiles
                       : request.mustExist ? QFileDialog::ExistingFile
                                           : QFileDialog::AnyFile);
    // Saving over an existing map replaces it without a question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, request.save);
    dialog.setNameFilters(request.filters);
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (request.filterIndex >= 1 && request.filterIndex <= request.filters.size())
        dialog.selectNameFilter(request.filters.at(request.filterIndex - 1));
    if (!request.initialName.isEmpty())
        OfferInitialPattern(dialog, request.initialName);

    const bool confirmed = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    const int chosen = request.filters.indexOf(dialog.selectedNameFilter());
    if (chosen >= 0)
        request.filterIndex = chosen + 1;
    request.selected = confirmed ? dialog.selectedFiles() : QStringList();
    return confirmed ? dialog.selectedFiles().first() : QString();
}

}  // namespace

CPrompts::CPrompts()
    : messageBox(ShowMessageBox), fileDialog(ShowFileDialog), runModal([](QDialog& dialog) { return dialog.exec(); })
{
}
