/*
 * Turns a Reading into its published form and into compact JSON. publishedReading() takes, in
 * table order, the quantities marked for publishing that have a value and rounds each one.
 * readingJson() writes the fields by hand, using its own string escaping and isoTimeWithOffset()
 * for the times.
 */
#include "PublishedReading.h"

#include "CompanionCsv.h"
#include "QuantityTable.h"

#include <QLocale>
#include <cmath>

namespace qvt {

PublishedReading publishedReading(const Reading &r)
{
    PublishedReading p;
    p.time = r.time;
    p.lineNumber = r.sampleCount;
    p.serial = r.serial;
    p.plausible = r.plausible;
    // A quantity with no value in this reading is left out, not written as null.
    for (const humidity::QuantityInfo &q : humidity::quantityTable()) {
        if (!q.has(humidity::Published))
            continue;
        if (const std::optional<double> v = quantityValue(q.id, r))
            p.values.append({QString::fromUtf8(q.key.data(), qsizetype(q.key.size())), humidity::roundToResolution(*v, q)});
    }
    return p;
}


namespace {

void appendJsonString(QByteArray &out, const QString &text)
{
    out += '"';
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                out += "\\u00" + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
            else
                out += c;
        }
    }
    out += '"';
}

} // namespace

QString isoTimeWithOffset(const QDateTime &time)
{
    // A local time prints without its offset; fixing the offset makes it explicit.
    const QDateTime fixed = time.toOffsetFromUtc(time.offsetFromUtc());
    // Milliseconds appear only when not zero: 12:00:01.000 prints as 12:00:01+02:00, and .250
    // prints as 12:00:01.250+02:00.
    return fixed.toString(fixed.time().msec() == 0 ? Qt::ISODate : Qt::ISODateWithMs);
}

QByteArray readingJson(const PublishedReading &reading)
{
    QByteArray out;
    out.reserve(64 + 32 * reading.values.size());
    out += '{';
    // Each optional field ends with a comma, so "line", which is always written, never needs a
    // leading one.
    if (reading.time.isValid()) {
        out += "\"time\":";
        appendJsonString(out, isoTimeWithOffset(reading.time));
        out += ',';
    }
    if (reading.run.isValid()) {
        out += "\"run\":";
        appendJsonString(out, isoTimeWithOffset(reading.run));
        out += ',';
    }
    out += "\"line\":" + QByteArray::number(reading.lineNumber);
    out += ",\"serial\":" + QByteArray::number(reading.serial);
    if (!reading.plausible)
        out += ",\"plausible\":false";
    for (const auto &[name, value] : reading.values) {
        // A value that is not finite is skipped whole, name included, so the output stays valid
        // JSON.
        if (!std::isfinite(value))
            continue;
        out += ',';
        appendJsonString(out, name);
        out += ':';
        // Shortest text that reads back as the same double: 12.3, not 12.300000000000001.
        // The session rounds each value to its quantity's resolution first.
        out += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    }
    out += '}';
    return out;
}

} // namespace qvt
