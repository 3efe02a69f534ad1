#pragma once
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QWidget;

// What a file dialog is asked for, and the filter the user left selected.
struct FileDialogRequest {
    bool save = false;
    QStringList filters;
    QString defaultSuffix;
    // A pattern the name field starts with, where the dialog can show one.
    QString initialName;
    bool mustExist = false;
    // Counted from 1; in: the filter to preselect, out: the one last chosen
    // (also when the dialog was cancelled).
    int filterIndex = 1;
    // Open several existing files at once; out: every file chosen.
    bool multiple = false;
    QStringList selected;
};

// Every question the window puts to the user goes through here, so that
// tests can answer instead of a person. The defaults show the real dialogs.
class CPrompts {
public:
    CPrompts();

    std::function<QMessageBox::StandardButton(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                              const QString& text, QMessageBox::StandardButtons buttons)>
        messageBox;
    // Returns the chosen path, or an empty string when cancelled.
    std::function<QString(QWidget* parent, FileDialogRequest& request)> fileDialog;
    // Runs a dialog modally and returns its result code.
    std::function<int(QDialog& dialog)> runModal;
};
