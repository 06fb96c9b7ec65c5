#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QWidget;

// The folder a picker opens on: the one asked for, or the user's Videos folder when none is
// given (never the working folder the program happened to start in).
QUrl pickerStartFolder(const QUrl &startFolder);

// Asks the user for a folder or a file: with the platform's own dialog where it has one, with a
// widgets file dialog otherwise, always modal over the main window. The scene reaches it as
// `filePicker`; Qt Quick's own dialogs cannot be used, as the scene lives in a widget and has no
// window of its own to parent them to. GUI thread only.
class FilePicker : public QObject
{
    Q_OBJECT

public:
    explicit FilePicker(QWidget *window);

    // The folder the user chose, or an empty URL when they cancelled.
    Q_INVOKABLE virtual QUrl chooseFolder(const QString &title, const QUrl &startFolder);
    // The file the user chose (a local path), or an empty string when they cancelled. filter is
    // in QFileDialog's form ("Playlist (*.m3u8);;All files (*)").
    virtual QString chooseFile(const QString &title, const QString &startFolder,
                               const QString &filter);

private:
    QPointer<QWidget> m_window;
};
