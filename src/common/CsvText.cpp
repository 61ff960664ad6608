/*
 * Builds the byte text of CSV fields and the time texts written beside them. A CsvDialect comes
 * from fromName, rfc4180 or spreadsheet and carries the separator and the byte-order-mark flag.
 * csvTextField guards a formula-like start only when that flag is set, then hands the text to
 * csvField for quoting. utcOffsetText and isoDateTimeWithOffset share offsetDigits, so both write
 * the offset the same way.
 */
#include "CsvText.h"

#include <cstdlib>

namespace qvt {

CsvDialect CsvDialect::spreadsheet(const QLocale &locale)
{
    CsvDialect d;
    d.decimalMark = locale.decimalPoint().toUtf8();
    // A comma decimal mark would split numbers across fields. A locale with ',' as its decimal
    // point therefore gets ';' as separator, and one with '.' gets ','.
    d.separator = d.decimalMark == "," ? ';' : ',';
    d.byteOrderMark = true;
    return d;
}

std::optional<CsvDialect> CsvDialect::fromName(const QString &name, const QLocale &locale)
{
    if (name == QLatin1String("rfc4180"))
        return rfc4180();
    if (name == QLatin1String("excel"))
        return spreadsheet(locale);
    return std::nullopt;
}

QByteArray csvField(const QString &text, char separator)
{
    QByteArray utf8 = text.toUtf8();
    const bool quote = utf8.contains(separator) || utf8.contains('"') || utf8.contains('\r') || utf8.contains('\n');
    if (!quote)
        return utf8;
    // Example: He said "hi" becomes "He said ""hi""", with each inner quote doubled and the whole
    // field wrapped in quotes.
    utf8.replace("\"", "\"\"");
    return '"' + utf8 + '"';
}

QByteArray csvTextField(const QString &text, const CsvDialect &dialect)
{
    static const QString starts = QStringLiteral("=+-@\t\r");
    // The apostrophe goes in front before quoting, so a text like -5;x still gets quoted
    // afterwards when it holds the separator.
    if (dialect.isSpreadsheet() && !text.isEmpty() && starts.contains(text.front()))
        return csvField(QLatin1Char('\'') + text, dialect.separator);
    return csvField(text, dialect.separator);
}

QString spreadsheetDateTime(const QDateTime &time)
{
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

namespace {

QString offsetDigits(int seconds)
{
    // Splitting the magnitude keeps both parts positive: -19800 seconds is 330 minutes, which
    // gives "-05:30".
    const int minutes = std::abs(seconds) / 60;
    return QStringLiteral("%1%2:%3")
        .arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QString utcOffsetText(int seconds)
{
    return QStringLiteral("UTC") + offsetDigits(seconds);
}

QString isoDateTimeWithOffset(const QDateTime &time, bool milliseconds)
{
    if (!time.isValid())
        return {};
    return time.toString(milliseconds ? QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")
                                      : QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"))
           + offsetDigits(time.offsetFromUtc());
}

} // namespace qvt
