#pragma once

// A reader of HLS tag lines for the oracles of the HLS targets, written apart from the client's:
// it reads the way a lenient player would, so that whatever it finds in a copy the client hands
// out, some player may find too.

#include <QList>
#include <QPair>
#include <QString>

namespace hlsoracle {

// Every NAME=VALUE pair a lenient reader finds in a tag line: names of any case with blanks
// around '=', values quoted (to the next quote, or the line's end) or up to the next comma.
inline QList<QPair<QString, QString>> lenientAttributes(const QString &line)
{
    QList<QPair<QString, QString>> out;
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return out;
    qsizetype pos = colon + 1;
    const qsizetype size = line.size();
    while (pos < size) {
        while (pos < size && (line.at(pos) == QLatin1Char(',') || line.at(pos).isSpace()))
            ++pos;
        const qsizetype nameStart = pos;
        while (pos < size && line.at(pos) != QLatin1Char('=') && line.at(pos) != QLatin1Char(','))
            ++pos;
        const QString name = line.mid(nameStart, pos - nameStart).trimmed();
        if (pos >= size || line.at(pos) != QLatin1Char('='))
            continue;
        ++pos;
        while (pos < size && line.at(pos).isSpace())
            ++pos;
        QString value;
        if (pos < size && line.at(pos) == QLatin1Char('"')) {
            qsizetype close = line.indexOf(QLatin1Char('"'), pos + 1);
            if (close < 0)
                close = size;
            value = line.mid(pos + 1, close - pos - 1);
            pos = close + 1;
        } else {
            const qsizetype start = pos;
            while (pos < size && line.at(pos) != QLatin1Char(','))
                ++pos;
            value = line.mid(start, pos - start).trimmed();
        }
        out.append({name, value});
    }
    return out;
}

} // namespace hlsoracle
