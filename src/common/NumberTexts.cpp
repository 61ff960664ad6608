#include "NumberTexts.h"

#include <cstdlib>

namespace qvt {

namespace {

qint64 magnitude(qint64 v) { return v < 0 ? -v : v; }

int digitCount(qint64 v)
{
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

qint64 powerOfTen(int n)
{
    qint64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// |raw| in hundredths, rounded half away from zero to four significant
// digits; the raw value never has more than two decimals, so only values of
// 100 and more lose digits.
qint64 roundHundredthsTo4(qint64 absRaw)
{
    const int intDigits = absRaw < 100 ? 0 : digitCount(absRaw / 100);
    const int drop = intDigits > 2 ? intDigits - 2 : 0;
    if (drop == 0)
        return absRaw;
    const qint64 p = powerOfTen(drop);
    return (absRaw + p / 2) / p * p;
}

// Sign, integer part, separator and the given fraction digits; the fraction
// is omitted when empty.
QString assemble(bool negative, qint64 intPart, const QString &fraction, const QLocale &locale)
{
    QString s;
    s.reserve(24); // one allocation for the whole text
    if (negative)
        s += QLatin1Char('-');
    s += QString::number(intPart);
    if (!fraction.isEmpty()) {
        s += locale.decimalPoint();
        s += fraction;
    }
    return s;
}

// Two digits, 00 to 99 (what "%1" with width 2 and fill '0' gives, without
// parsing a format once per value).
QString twoDigits(qint64 v)
{
    if (v < 0 || v > 99) // an invalid time's -1
        return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
    const QChar d[2] = {QChar(u'0' + char16_t(v / 10)), QChar(u'0' + char16_t(v % 10))};
    return QString(d, 2);
}

QString trimTrailingZeros(QString digits)
{
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    return digits;
}

bool isPowerOfTen(int d, int *exponent)
{
    int e = 0;
    while (d > 1 && d % 10 == 0) {
        d /= 10;
        ++e;
    }
    *exponent = e;
    return d == 1;
}

} // namespace

QString fixed2(int raw, const QLocale &locale)
{
    const qint64 r = roundHundredthsTo4(magnitude(raw));
    return assemble(raw < 0 && r != 0, r / 100, twoDigits(r % 100), locale);
}

QString general4(int raw, const QLocale &locale)
{
    const qint64 r = roundHundredthsTo4(magnitude(raw));
    const QString frac = trimTrailingZeros(twoDigits(r % 100));
    return assemble(raw < 0 && r != 0, r / 100, frac, locale);
}

QString integerText(qint64 value)
{
    return QString::number(value);
}

QString fractionText(int value, int divisor, const QLocale &locale)
{
    qint64 v = value;
    qint64 d = divisor;
    if (d < 0) {
        v = -v;
        d = -d;
    }
    int decimals = 0;
    if (d == 0 || !isPowerOfTen(int(d), &decimals)) {
        // Not a field scale; no exact decimal form, so fall back to binary.
        QString s = QString::number(d == 0 ? double(v) : double(v) / double(d), 'g', 15);
        s.replace(QLatin1Char('.'), locale.decimalPoint());
        return s;
    }
    const qint64 a = magnitude(v);
    const QString frac = decimals == 0
        ? QString()
        : trimTrailingZeros(QStringLiteral("%1").arg(a % d, decimals, 10, QLatin1Char('0')));
    return assemble(v < 0, a / d, frac, locale);
}

namespace {

struct TimeLayout
{
    bool leadingZero = true;
    bool twelveHour = false;
    bool designatorFirst = false;
    QString separator;
};

// Reads the parts of a time format that matter here: the hour field, the
// text between hour and minutes, and where a morning/afternoon designator
// stands. Quoted literals are skipped; the time zone and any other literal
// text are ignored.
struct ParsedFormat
{
    int hourLen = 0;
    int hourPos = -1;
    int designatorPos = -1;
    QString hourToMinute;
    bool haveMinute = false;
};

ParsedFormat parseFormat(const QString &fmt)
{
    ParsedFormat p;
    bool quoted = false;
    bool betweenHourAndMinute = false;
    for (int i = 0; i < fmt.size(); ++i) {
        const QChar c = fmt.at(i);
        if (c == QLatin1Char('\'')) {
            if (i + 1 < fmt.size() && fmt.at(i + 1) == QLatin1Char('\'')) {
                if (betweenHourAndMinute)
                    p.hourToMinute += c;
                ++i;
            } else {
                quoted = !quoted;
            }
            continue;
        }
        if (!quoted) {
            if ((c == QLatin1Char('h') || c == QLatin1Char('H')) && p.hourPos < 0) {
                p.hourPos = i;
                int n = 0;
                while (i < fmt.size() && fmt.at(i) == c) {
                    ++n;
                    ++i;
                }
                --i;
                p.hourLen = n;
                betweenHourAndMinute = true;
                continue;
            }
            if (c == QLatin1Char('m') && betweenHourAndMinute) {
                betweenHourAndMinute = false;
                p.haveMinute = true;
                continue;
            }
            if ((c == QLatin1Char('a') || c == QLatin1Char('A')) && p.designatorPos < 0) {
                p.designatorPos = i;
                continue;
            }
        }
        if (betweenHourAndMinute)
            p.hourToMinute += c;
    }
    return p;
}

bool usableSeparator(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s) {
        if (c.isLetterOrNumber())
            return false;
    }
    return true;
}

TimeLayout timeLayout(const QLocale &locale)
{
    const ParsedFormat p = parseFormat(locale.timeFormat(QLocale::LongFormat));
    TimeLayout t;
    if (p.hourPos >= 0) {
        t.leadingZero = p.hourLen >= 2;
        t.twelveHour = p.designatorPos >= 0;
        t.designatorFirst = t.twelveHour && p.designatorPos < p.hourPos;
    }
    t.separator = timeSeparator(locale);
    return t;
}

} // namespace

QString timeSeparator(const QLocale &locale)
{
    // Some long formats spell the units out ("h시 m분", "HH 'h' mm"); the
    // short format then still has the plain separator.
    for (const auto kind : {QLocale::LongFormat, QLocale::ShortFormat}) {
        const ParsedFormat p = parseFormat(locale.timeFormat(kind));
        if (p.haveMinute && usableSeparator(p.hourToMinute))
            return p.hourToMinute;
    }
    return QStringLiteral(":");
}

QString timeOfDayText(const QTime &time, const QLocale &locale)
{
    const TimeLayout layout = timeLayout(locale);
    int hour = time.hour();
    QString designator;
    if (layout.twelveHour) {
        designator = hour < 12 ? locale.amText() : locale.pmText();
        hour %= 12;
        if (hour == 0)
            hour = 12;
    }
    QString s = layout.leadingZero ? twoDigits(hour) : QString::number(hour);
    s += layout.separator;
    s += twoDigits(time.minute());
    s += layout.separator;
    s += twoDigits(time.second());
    if (designator.isEmpty())
        return s;
    return layout.designatorFirst ? designator + QLatin1Char(' ') + s
                                  : s + QLatin1Char(' ') + designator;
}

} // namespace qvt
