#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

namespace qvt {

// How a CSV file is written. By default RFC 4180 (comma, CR LF, fields quoted
// only when they hold the separator, a quote or a line break), UTF-8 without a
// byte order mark, and '.' as the decimal point whatever the locale, so any
// program reads it the same way. The spreadsheet dialect follows the locale
// instead, the way a spreadsheet opening the file by double-click expects it.
struct CsvDialect
{
    char separator = ',';
    QByteArray decimalMark = ".";
    bool byteOrderMark = false;

    // RFC 4180, the default: "rfc4180".
    static CsvDialect rfc4180() { return {}; }
    // "excel": the locale's decimal mark; its list separator, which is ';'
    // where the decimal mark is a comma (as the desktop's regional settings
    // make it), ',' elsewhere; and a UTF-8 byte order mark, without which a
    // spreadsheet takes the file for the legacy code page ("Â°C").
    static CsvDialect spreadsheet(const QLocale &locale);
    // "rfc4180" or "excel"; empty for any other name.
    static std::optional<CsvDialect> fromName(const QString &name, const QLocale &locale);

    bool isSpreadsheet() const { return byteOrderMark; }
    QByteArray bom() const { return byteOrderMark ? QByteArrayLiteral("\xEF\xBB\xBF") : QByteArray(); }
};

// One field, quoted and its quotes doubled only when needed.
QByteArray csvField(const QString &text, char separator = ',');

// A text cell from outside the program (typed by people, read from a file or
// an instrument). In the spreadsheet dialect a text starting with = + - @
// (or a tab or carriage return before one) would be run as a formula: it gets
// a leading apostrophe, which spreadsheets take as "text" and do not show.
// RFC 4180 keeps the text as it is: programs read it.
QByteArray csvTextField(const QString &text, const CsvDialect &dialect);

// The spreadsheet dialect's time: "2026-12-13 19:08:36", the local time as
// every spreadsheet reads a date and time whatever its language; the offset
// goes in a column of its own (utcOffsetText).
QString spreadsheetDateTime(const QDateTime &time);

// "UTC+01:00" for an offset from UTC in seconds.
QString utcOffsetText(int seconds);

// "2026-12-12T10:15:20+01:00": the time as it stands in its own zone, with
// the offset from UTC that applied at that moment ("+00:00", never "Z").
// milliseconds: "…T10:15:20.250+01:00".
QString isoDateTimeWithOffset(const QDateTime &time, bool milliseconds = false);

} // namespace qvt
