/*
 * Turns what an operator types into numbers and times of day. textToFloat and textToScaledInteger
 * share parseDecimal, which splits the text into sign, digit string and power of ten with no
 * rounding; textToFloat then gives those exact parts to Qt's C-locale conversion, while
 * textToScaledInteger multiplies the digits by the scale in decimal and rounds half to even
 * itself. textToInt reads decimal or hexadecimal with overflow checks, and textToTime scans hour,
 * minute, second and millisecond fields with optional 12-hour designators. Failures throw
 * UserError; the field wrappers catch it and throw a message naming the field with an example.
 */
#include "Conversions.h"

#include "NumberTexts.h"
#include "UserError.h"

#include <QCoreApplication>

#include <limits>

namespace qvt {

namespace {

[[noreturn]] void failFloat(const QString &text)
{
    throw UserError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
}

[[noreturn]] void failInt(const QString &text)
{
    throw UserError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

[[noreturn]] void failTime(const QString &text)
{
    throw UserError(QStringLiteral("'%1' is not a valid time").arg(text));
}

// Exists only to give tr() the "qvt::Conversions" context.
struct ConversionTexts
{
    Q_DECLARE_TR_FUNCTIONS(qvt::Conversions)
};

// ASCII digits only; other Unicode digits are refused.
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

int hexValue(QChar c)
{
    if (isDigit(c))
        return c.unicode() - '0';
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        return c.unicode() - 'a' + 10;
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1;
}

// Only the space character counts; a tab stops the skip.
void skipSpaces(const QString &s, qsizetype &pos)
{
    while (pos < s.size() && s.at(pos) == QLatin1Char(' '))
        ++pos;
}

// A decimal number split into its exact parts: value = digits * 10^exponent.
struct Decimal
{
    bool negative = false;
    QString digits;     // mantissa digits without leading zeros, empty for zero
    qint64 exponent = 0;
};

// Exponents beyond this are far outside anything a double or a field holds;
// clamping keeps the arithmetic safe for absurd input like "1e99999999999".
constexpr qint64 ExponentClamp = 1000000;

// Example with a '.' locale: " -12,50e2 " gives negative, mantissa "1250", two fraction digits,
// exponent 2, so digits "1250" and exponent 0, that is -1250.
bool parseDecimal(const QString &text, const QLocale &locale, Decimal &out)
{
    const QString sep = locale.decimalPoint();
    qsizetype pos = 0;
    skipSpaces(text, pos);
    if (pos < text.size() && (text.at(pos) == QLatin1Char('+') || text.at(pos) == QLatin1Char('-'))) {
        out.negative = text.at(pos) == QLatin1Char('-');
        ++pos;
    }
    QString mantissa;
    qint64 fractionDigits = 0;
    int digitsSeen = 0;
    while (pos < text.size() && isDigit(text.at(pos))) {
        mantissa += text.at(pos++);
        ++digitsSeen;
    }
    // The other mark is taken as well: an operator types what the keyboard
    // or the instrument's manual has, whatever the locale says.
    const QString other = sep == QLatin1String(",") ? QStringLiteral(".") : QStringLiteral(",");
    const QStringView rest = QStringView(text).mid(pos);
    const qsizetype mark = !sep.isEmpty() && rest.startsWith(sep) ? sep.size() : rest.startsWith(other) ? other.size() : 0;
    if (mark > 0) {
        pos += mark;
        while (pos < text.size() && isDigit(text.at(pos))) {
            mantissa += text.at(pos++);
            ++fractionDigits;
            ++digitsSeen;
        }
    }
    // At least one digit must come before or after the mark: ".5" and "5." are numbers, "." and
    // "e5" are not.
    if (digitsSeen == 0)
        return false;
    qint64 exponent = 0;
    if (pos < text.size() && (text.at(pos) == QLatin1Char('e') || text.at(pos) == QLatin1Char('E'))) {
        ++pos;
        bool expNegative = false;
        if (pos < text.size() && (text.at(pos) == QLatin1Char('+') || text.at(pos) == QLatin1Char('-'))) {
            expNegative = text.at(pos) == QLatin1Char('-');
            ++pos;
        }
        int expDigits = 0;
        while (pos < text.size() && isDigit(text.at(pos))) {
            if (exponent < ExponentClamp)
                exponent = exponent * 10 + (text.at(pos).unicode() - '0');
            ++pos;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
        if (expNegative)
            exponent = -exponent;
    }
    skipSpaces(text, pos);
    // Anything left after the number and its trailing spaces makes the text no number.
    if (pos != text.size())
        return false;

    // Only leading zeros go; trailing ones stay, so "1.50" is "150" with exponent -2 and "0.000"
    // leaves an empty string meaning zero.
    qsizetype first = 0;
    while (first < mantissa.size() && mantissa.at(first) == QLatin1Char('0'))
        ++first;
    out.digits = mantissa.mid(first);
    out.exponent = exponent - fractionDigits;
    return true;
}

// digits * factor, on decimal digit strings, for a small positive factor.
QString multiplyDigits(const QString &digits, int factor)
{
    // A positive int factor has at most ten digits, so the product has at most digits.size() + 10;
    // the extra place keeps the buffer from running out. Example: "99" * 100 fills "9900" and
    // mid() drops the unused leading zeros.
    QString result(digits.size() + 11, QLatin1Char('0'));
    qint64 carry = 0;
    qsizetype out = result.size();
    for (qsizetype i = digits.size(); i-- > 0;) {
        const qint64 v = qint64(digits.at(i).unicode() - '0') * factor + carry;
        result[--out] = QLatin1Char(char('0' + v % 10));
        carry = v / 10;
    }
    while (carry > 0) {
        result[--out] = QLatin1Char(char('0' + carry % 10));
        carry /= 10;
    }
    return result.mid(out);
}

} // namespace

double textToFloat(const QString &text, const QLocale &locale)
{
    Decimal d;
    if (!parseDecimal(text, locale, d))
        failFloat(text);
    // The sign survives, so "-0" gives -0.0.
    if (d.digits.isEmpty())
        return d.negative ? -0.0 : 0.0;
    // The exact parts rewritten in C notation, so the conversion rounds once.
    const QString c = (d.negative ? QStringLiteral("-") : QString()) + d.digits
        + QStringLiteral("e") + QString::number(d.exponent);
    bool ok = false;
    const double v = QLocale::c().toDouble(c, &ok);
    if (!ok) {
        // Underflow is a zero; a magnitude beyond a double is refused rather
        // than handed on as infinity. Which one it is follows from where the
        // leading digit stands, not from the exponent's sign: "1000.0" is
        // written 10000e-1.
        const qint64 leadingPower = qint64(d.digits.size()) - 1 + d.exponent;
        if (leadingPower < 0)
            return d.negative ? -0.0 : 0.0;
        failFloat(text);
    }
    return v;
}

qint64 textToScaledInteger(const QString &text, int scale, const QLocale &locale)
{
    Decimal d;
    if (!parseDecimal(text, locale, d))
        failFloat(text);
    bool negative = d.negative;
    // A negative scale flips the sign instead: "2.5" with scale -10 gives -25.
    if (scale < 0) {
        negative = !negative;
        scale = -scale;
    }
    // Zero scale or a zero value gives a plain 0, even for "-0".
    if (scale == 0 || d.digits.isEmpty())
        return 0;

    QString digits = multiplyDigits(d.digits, scale);
    qint64 exponent = d.exponent;

    // Digits before the decimal point; 19 or more means at least 10^18, the limit, while 18 digits
    // always fit a qint64.
    const qint64 intDigits = qint64(digits.size()) + exponent;
    if (intDigits > 18)
        return negative ? -ScaledIntegerLimit : ScaledIntegerLimit;

    qint64 whole = 0;
    bool roundUp = false;
    if (exponent >= 0) {
        for (QChar c : std::as_const(digits))
            whole = whole * 10 + (c.unicode() - '0');
        for (qint64 i = 0; i < exponent; ++i)
            whole *= 10;
    } else {
        // Split at the decimal point; the part after it decides the rounding.
        const qsizetype keep = intDigits > 0 ? qsizetype(intDigits) : 0;
        for (qsizetype i = 0; i < keep; ++i)
            whole = whole * 10 + (digits.at(i).unicode() - '0');
        QString rest = digits.mid(keep);
        // Nothing before the point: the leading zeros restore the first rounding digit. At most
        // two are added, since one zero already puts the value below a half; this keeps huge
        // negative exponents cheap. Example: "0.004" with scale 10 gives "40", exponent -3, so
        // rest "040" and 0.
        if (intDigits < 0)
            rest.prepend(QString(qsizetype(qMin<qint64>(-intDigits, 2)), QLatin1Char('0')));
        const int firstRest = rest.isEmpty() ? 0 : rest.at(0).unicode() - '0';
        bool moreAfterFirst = false;
        for (qsizetype i = 1; i < rest.size() && !moreAfterFirst; ++i)
            moreAfterFirst = rest.at(i) != QLatin1Char('0');
        if (firstRest > 5 || (firstRest == 5 && moreAfterFirst))
            roundUp = true;
        else if (firstRest == 5)
            roundUp = (whole % 2) != 0;
    }
    if (roundUp)
        ++whole;
    return negative ? -whole : whole;
}

qint32 textToInt(const QString &text)
{
    qsizetype pos = 0;
    skipSpaces(text, pos);
    bool negative = false;
    if (pos < text.size() && (text.at(pos) == QLatin1Char('+') || text.at(pos) == QLatin1Char('-'))) {
        negative = text.at(pos) == QLatin1Char('-');
        ++pos;
    }
    // "$1F", "x1F" and "0x1F" are hexadecimal; a lone "0" stays decimal, as a second character is
    // needed.
    bool hex = false;
    if (pos < text.size() && (text.at(pos) == QLatin1Char('$') || text.at(pos) == QLatin1Char('x')
                              || text.at(pos) == QLatin1Char('X'))) {
        hex = true;
        ++pos;
    } else if (pos + 1 < text.size() && text.at(pos) == QLatin1Char('0')
               && (text.at(pos + 1) == QLatin1Char('x') || text.at(pos + 1) == QLatin1Char('X'))) {
        hex = true;
        pos += 2;
    }
    // A sign or hex marker with nothing after it is refused.
    if (pos >= text.size())
        failInt(text);

    quint64 value = 0;
    if (hex) {
        for (; pos < text.size(); ++pos) {
            const int h = hexValue(text.at(pos));
            if (h < 0)
                failInt(text);
            value = value * 16 + quint64(h);
            // Checked after each digit, so the value never grows far past 32 bits.
            if (value > 0xFFFFFFFFull)
                failInt(text);
        }
        // Hexadecimal is a bit pattern: FFFFFFFF is -1, and a sign negates that.
        quint32 bits = quint32(value);
        if (negative)
            bits = 0u - bits;
        return qint32(bits);
    }
    // One more on the negative side: "-2147483648" is taken, "2147483648" refused.
    const quint64 limit = negative ? 2147483648ull : 2147483647ull;
    for (; pos < text.size(); ++pos) {
        if (!isDigit(text.at(pos)))
            failInt(text);
        value = value * 10 + quint64(text.at(pos).unicode() - '0');
        if (value > limit)
            failInt(text);
    }
    // Negated as qint64 so 2147483648 becomes INT_MIN without overflowing.
    return negative ? qint32(-qint64(value)) : qint32(value);
}

namespace {

// Case-insensitive match of a designator at pos after optional spaces;
// advances pos past it on success.
bool scanWord(const QString &s, qsizetype &pos, const QString &word)
{
    // A locale with no designator text must not match everywhere with an empty word.
    if (word.isEmpty())
        return false;
    qsizetype p = pos;
    skipSpaces(s, p);
    // A word running past the end gives a shorter view, so the compare fails.
    if (QStringView(s).mid(p, word.size()).compare(word, Qt::CaseInsensitive) != 0)
        return false;
    pos = p + word.size();
    return true;
}

bool scanText(const QString &s, qsizetype &pos, const QString &sep)
{
    qsizetype p = pos;
    skipSpaces(s, p);
    // An empty separator never matches, so a field cannot be split on nothing.
    if (sep.isEmpty() || !QStringView(s).mid(p).startsWith(sep))
        return false;
    pos = p + sep.size();
    return true;
}

bool scanNumber(const QString &s, qsizetype &pos, int &value)
{
    qsizetype p = pos;
    skipSpaces(s, p);
    const qsizetype start = p;
    int v = 0;
    while (p < s.size() && isDigit(s.at(p))) {
        if (v < 100000) // any larger value is refused by the range checks anyway
            v = v * 10 + (s.at(p).unicode() - '0');
        ++p;
    }
    // No digits: pos is left where it was.
    if (p == start)
        return false;
    value = v;
    pos = p;
    return true;
}

// 0 for a morning designator, 12 for an afternoon one, -1 for none.
int scanDesignator(const QString &s, qsizetype &pos, const QLocale &locale)
{
    // The locale's own designators are tried before the English ones.
    if (scanWord(s, pos, locale.amText()) || scanWord(s, pos, QStringLiteral("AM")))
        return 0;
    if (scanWord(s, pos, locale.pmText()) || scanWord(s, pos, QStringLiteral("PM")))
        return 12;
    return -1;
}

} // namespace

double textToTime(const QString &text, const QLocale &locale)
{
    const QString timeSep = timeSeparator(locale);
    const QString decimalSep = locale.decimalPoint();
    qsizetype pos = 0;
    // A designator may come first; otherwise one is looked for after the number.
    int baseHour = scanDesignator(text, pos, locale);
    int hour = 0, minute = 0, second = 0, msec = 0;
    // The first number alone is the hour: "7" is seven o'clock.
    if (!scanNumber(text, pos, hour))
        failTime(text);
    if (scanText(text, pos, timeSep)) {
        if (!scanNumber(text, pos, minute))
            failTime(text);
        if (scanText(text, pos, timeSep)) {
            if (!scanNumber(text, pos, second))
                failTime(text);
            // The digits after the decimal point are taken as a whole count of milliseconds:
            // ".500" is 500 ms and ".5" is 5 ms.
            if (scanText(text, pos, decimalSep) && !scanNumber(text, pos, msec))
                failTime(text);
        }
    }
    if (baseHour < 0)
        baseHour = scanDesignator(text, pos, locale);
    if (baseHour >= 0) {
        // 12-hour rule: only 1 to 12; "12 AM" becomes 0, "12 PM" 12 and "1 PM" 13.
        if (hour == 0 || hour > 12)
            failTime(text);
        if (hour == 12)
            hour = 0;
        hour += baseHour;
    }
    skipSpaces(text, pos);
    if (pos != text.size() || hour >= 24 || minute >= 60 || second >= 60 || msec >= 1000)
        failTime(text);
    const qint64 ms = qint64(hour) * 3600000 + qint64(minute) * 60000 + qint64(second) * 1000 + msec;
    // Example: 18:00 is 64800000 ms, so 0.75 of a day.
    return double(ms) / 86400000.0;
}

QString notANumberMessage(const QString &field, const QString &typed, const QString &example)
{
    // Typed text is shown trimmed, so stray spaces do not appear in the message.
    return ConversionTexts::tr("%1: „%2” nie jest liczbą; wpisz np. %3").arg(field, typed.trimmed(), example);
}

QString notAWholeNumberMessage(const QString &field, const QString &typed, const QString &example)
{
    return ConversionTexts::tr("%1: „%2” nie jest liczbą całkowitą; wpisz np. %3").arg(field, typed.trimmed(), example);
}

QString numberExample(int decimals, const QLocale &locale)
{
    if (decimals <= 0)
        return QStringLiteral("12");
    // One decimal gives "31" and "5" around the locale's point; more than one gives "1" and "13".
    return decimals == 1 ? QStringLiteral("31") + locale.decimalPoint() + QStringLiteral("5")
                         : QStringLiteral("1") + locale.decimalPoint() + QStringLiteral("13");
}

double fieldToFloat(const QString &field, const QString &text, const QLocale &locale, int decimals)
{
    try {
        return textToFloat(text, locale);
    } catch (const UserError &) {
        throw UserError(notANumberMessage(field, text, numberExample(decimals, locale)));
    }
}

qint64 fieldToScaledInteger(const QString &field, const QString &text, int scale, const QLocale &locale)
{
    try {
        return textToScaledInteger(text, scale, locale);
    } catch (const UserError &) {
        // A scale of 100 or more means two decimals in the example, smaller scales one.
        throw UserError(notANumberMessage(field, text, numberExample(scale >= 100 ? 2 : 1, locale)));
    }
}

qint32 fieldToInt(const QString &field, const QString &text)
{
    try {
        return textToInt(text);
    } catch (const UserError &) {
        // Zero decimals, so the locale would not change the example "12".
        throw UserError(notAWholeNumberMessage(field, text, numberExample(0, QLocale::c())));
    }
}

} // namespace qvt
