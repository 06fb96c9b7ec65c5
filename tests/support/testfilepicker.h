#pragma once

#include "filepicker.h"

#include <QVariantList>
#include <QVariantMap>

// The file picker with the user's answer set by the test: every request is recorded as
// {kind: "folder" or "file", title, start} and answered at once with `answer` (an empty answer is
// a cancel). No dialog is shown.
class TestFilePicker : public FilePicker
{
    Q_OBJECT
    Q_PROPERTY(QUrl answer MEMBER m_answer)
    Q_PROPERTY(QVariantList requests READ requests NOTIFY requestsChanged)

public:
    TestFilePicker()
        : FilePicker(nullptr)
    { }

    QVariantList requests() const { return m_requests; }
    Q_INVOKABLE void clear()
    {
        m_requests.clear();
        m_answer.clear();
        emit requestsChanged();
    }

    QUrl chooseFolder(const QString &title, const QUrl &startFolder) override
    {
        record(QStringLiteral("folder"), title, startFolder);
        // While the dialog would be open: the test may change the scene under it here.
        emit folderPickerOpen();
        return m_answer;
    }
    QString chooseFile(const QString &title, const QString &startFolder, const QString &) override
    {
        record(QStringLiteral("file"), title, QUrl::fromLocalFile(startFolder));
        return m_answer.toLocalFile();
    }

signals:
    void requestsChanged();
    void folderPickerOpen();

private:
    void record(const QString &kind, const QString &title, const QUrl &start)
    {
        m_requests.append(QVariantMap{{QStringLiteral("kind"), kind},
                                      {QStringLiteral("title"), title},
                                      {QStringLiteral("start"), start}});
        emit requestsChanged();
    }

    QUrl m_answer;
    QVariantList m_requests;
};
