#pragma once

// Small builders for recording folders in tests: synthetic transport-stream packets, the flow
// table of a metadata database, and the real recordings written by tools/make_recording.py.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace fixtures {

// One 188-byte packet; pcr / pts < 0 leave that clock out.
QByteArray tsPacket(qint64 pcr, qint64 pts);
// A segment of `packets` packets whose first packet carries the pcr (or nothing when < 0).
QByteArray tsSegment(qint64 pcr, int packets);

QByteArray rangesBlob(const QList<qint64> &offsets);

struct FlowRow
{
    QString type;
    int track = 1;
    QString playlist;
    QByteArray init;
    QByteArray range;
};

// Creates tn_metadata.db in folder with a flow table holding the rows (and an empty state table).
void writeFlowDatabase(const QString &folder, const QList<FlowRow> &rows);

void writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

// Runs tools/make_recording.py into folder; returns its JSON summary (empty on failure).
QJsonObject makeRecording(const QString &folder, const QStringList &options);

// Runs a program and returns its standard output; *ok tells whether it exited with 0.
QByteArray run(const QString &program, const QStringList &args, bool *ok = nullptr,
               int timeoutMs = 120000);

} // namespace fixtures
