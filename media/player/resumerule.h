#pragma once

// Whether playing a recording saved at savedSeconds offers to resume there: not before 5 s, and
// not within the last 10 s of a known length (durationSeconds > 0), where the recording counts as
// watched. The same rule for local and device recordings.
inline bool offersResume(int savedSeconds, int durationSeconds)
{
    return savedSeconds >= 5
            && !(durationSeconds > 0 && qint64(savedSeconds) >= qint64(durationSeconds) - 10);
}
