#pragma once

#include <QLocale>
#include <QString>

namespace qvt {

// Each conversion throws UserError with the exact message the operator sees:
//   "'%s' is not a valid floating point value"
//   "'%s' is not a valid integer value"
//   "'%s' is not a valid time"
// with the offending text for %s (no full stop: the error box adds it).

// A decimal number, its fraction after the locale's separator or after the
// other decimal mark ("57,9" and "57.9" alike, in every locale; a thousands
// separator is never guessed): optional spaces around it,
// optional sign, digits with an optional fraction, optional exponent.
// A magnitude beyond the range of a double is refused with the same message.
double textToFloat(const QString &text, const QLocale &locale);

// The decimal number of text multiplied by scale (10 or 100), computed exactly
// in decimal and rounded to the nearest integer, an exact half to the even
// neighbour. Throws the floating point message when text is not a number.
// The result is wide; range checks against a field are the caller's.
// Magnitudes from ScaledIntegerLimit up come back as +/-ScaledIntegerLimit.
inline constexpr qint64 ScaledIntegerLimit = 1000000000000000000LL;
qint64 textToScaledInteger(const QString &text, int scale, const QLocale &locale);

// Spaces before, optional "+"/"-", then decimal digits, or hexadecimal digits
// after "$", "x", "X", "0x" or "0X"; nothing after; must fit 32 bits
// (hexadecimal up to FFFFFFFF, read as two's complement).
qint32 textToInt(const QString &text);

// Time of day as a fraction of a day: hour, optionally separator and minutes,
// optionally separator and seconds, optionally the decimal separator and
// milliseconds; spaces before each part and at the end; "AM"/"PM" (or the
// locale's designators), any case, before or after makes it a 12-hour time.
// The separators are timeSeparator(locale) and the locale's decimal point.
double textToTime(const QString &text, const QLocale &locale);

// The conversions of a typed field, for the operator: the message, in the
// caption set in use, names the field, repeats what was typed and gives an
// example of the form the field takes ("Alarm 1: Próg górny: „abc” nie jest
// liczbą; wpisz np. 31,5").
QString notANumberMessage(const QString &field, const QString &typed, const QString &example);
QString notAWholeNumberMessage(const QString &field, const QString &typed, const QString &example);
// An example of a number with decimals places after the locale's mark (31,5 or 1,13).
QString numberExample(int decimals, const QLocale &locale);
double fieldToFloat(const QString &field, const QString &text, const QLocale &locale, int decimals = 1);
qint64 fieldToScaledInteger(const QString &field, const QString &text, int scale, const QLocale &locale);
qint32 fieldToInt(const QString &field, const QString &text);

} // namespace qvt
