#pragma once

#include <QLocale>
#include <QString>
#include <QTime>

namespace qvt {

// All texts use the locale's decimal separator, a leading "-" for negative
// values, no thousands separator and no padding.

// raw / 100 rounded to at most four significant digits and at most two
// decimals (half away from zero), always printed with two decimals:
// -200 -> "-2.00", 12346 -> "123.50". Values of 10000 and more (never from a
// 16-bit raw value) stay positional: 1234567 -> "12350.00".
QString fixed2(int raw, const QLocale &locale);

// raw / 100 rounded to four significant digits (half away from zero), shortest
// form: trailing zeros and a bare separator dropped (2550 -> "25.5",
// 2500 -> "25", -5 -> "-0.05").
QString general4(int raw, const QLocale &locale);

// Plain decimal integer.
QString integerText(qint64 value);

// value / divisor (divisor 10 or 100; exact for any power of ten) in general format: no trailing zeros,
// no separator for whole values (225/10 -> "22.5", 200/10 -> "20").
QString fractionText(int value, int divisor, const QLocale &locale);

// Time of day in the locale's long time format without the time zone:
// hour with or without a leading zero, 12 or 24 hours, the designator before
// or after, the locale's separator; minutes and seconds with two digits.
QString timeOfDayText(const QTime &time, const QLocale &locale);

// The separator between hours and minutes in the locale's long time format;
// where that format spells the units out ("h시 m분"), the short format's;
// ":" when neither has one.
QString timeSeparator(const QLocale &locale);

} // namespace qvt
