// What an export's failure message takes from ffmpeg's standard error, which carries text from
// the recording's own files. Input: the standard error's bytes.
#include "fuzzcheck.h"

#include "exportcommand.h"

#include <QStringList>

namespace {

// One of the input's lines, trimmed, or nothing.
bool isLineOf(const QString &line, const QString &text)
{
    if (line.isEmpty())
        return true;
    if (line != line.trimmed() || line.contains(QLatin1Char('\n')))
        return false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &l : lines) {
        if (l.trimmed() == line)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromLocal8Bit(reinterpret_cast<const char *>(data),
                                                qsizetype(size));
    const QString reason = ffmpegReasonLine(text);
    const QString cause = ffmpegCauseLine(text);
    FUZZ_CHECK(isLineOf(reason, text));
    FUZZ_CHECK(isLineOf(cause, text));
    // A text with a line at all always has a reason line; a cause only when one names it.
    FUZZ_CHECK(reason.isEmpty() == text.trimmed().isEmpty());
    FUZZ_CHECK(cause.isEmpty() || !reason.isEmpty());
    return 0;
}
