#include "filepicker.h"

#include <QFileDialog>
#include <QStandardPaths>

QUrl pickerStartFolder(const QUrl &startFolder)
{
    if (!startFolder.isEmpty())
        return startFolder;
    return QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
}

FilePicker::FilePicker(QWidget *window)
    : m_window(window)
{ }

// QFileDialog's static functions use the platform's dialog when the platform theme offers one
// and fall back to the widgets dialog otherwise.
QUrl FilePicker::chooseFolder(const QString &title, const QUrl &startFolder)
{
    return QFileDialog::getExistingDirectoryUrl(m_window, title, pickerStartFolder(startFolder),
                                                QFileDialog::ShowDirsOnly);
}

QString FilePicker::chooseFile(const QString &title, const QString &startFolder, const QString &filter)
{
    const QString start = startFolder.isEmpty() ? pickerStartFolder(QUrl()).toLocalFile()
                                                : startFolder;
    return QFileDialog::getOpenFileName(m_window, title, start, filter);
}
