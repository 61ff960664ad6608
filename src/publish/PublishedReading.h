#pragma once

#include "Reading.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <utility>

namespace qvt {

// One reply as it is published: the session fills it from the same values it
// logs. Names are snake_case with their unit ("dew_point_c",
// "relative_humidity_pct", ...); values are in those physical units.
struct PublishedReading
{
    QDateTime time;           // with its offset from UTC
    QDateTime run;            // when this run's log began: line counts from 1 within it
    qint64 lineNumber = 0;    // the number of the matching log line
    quint16 serial = 0;       // the instrument's serial number
    bool plausible = true;    // false: the reply failed its own cross-check
    QList<std::pair<QString, double>> values;
};

// The reading as it is published: every quantity of the table marked for
// publishing, in physical units, rounded to its resolution. The run is the
// caller's to set.
PublishedReading publishedReading(const Reading &r);

// One compact JSON object:
// {"time":"2024-05-01T12:00:01+02:00","run":"2024-05-01T11:59:44+02:00","line":17,
//  "serial":4242,"dew_point_c":-12.5,...}
// The schema is reading.schema.json beside this file. "time" and "run" carry the offset ("Z" for UTC) and milliseconds only when not zero;
// a value that is not finite is left out, since JSON has no NaN. A reply that
// failed its cross-check carries "plausible":false after the serial (a
// consumer skips it); a plausible one has no such field.
QByteArray readingJson(const PublishedReading &reading);

// The ISO 8601 text of a time, always with its offset.
QString isoTimeWithOffset(const QDateTime &time);

} // namespace qvt
