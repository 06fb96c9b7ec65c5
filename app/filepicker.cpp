#include "filepicker.h"

#include <QFileDialog>

FilePicker::FilePicker(QWidget *window) : m_window(window) {}

// QFileDialog's static functions use the platform's dialog when the platform theme offers one
// and fall back to the widgets dialog otherwise.
QUrl FilePicker::chooseFolder(const QString &title, const QUrl &startFolder)
{
    return QFileDialog::getExistingDirectoryUrl(m_window, title, startFolder,
                                                QFileDialog::ShowDirsOnly);
}

QString FilePicker::chooseFile(const QString &title, const QString &startFolder,
                               const QString &filter)
{
    return QFileDialog::getOpenFileName(m_window, title, startFolder, filter);
}
