#include "Prompts.h"

#include <QDialog>
#include <QFileDialog>

namespace {

QMessageBox::StandardButton ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                           const QString& text, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, caption, text, buttons, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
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
