#pragma once

#include <QLocale>
#include <QString>
#include <QTime>

namespace qvt {

// All texts use the locale's decimal separator, a leading "-" for negative
// values, no thousands separator and no padding.

// raw / 100 rounded to at most four significant digits and at most two
// decimals (half away from zero), always printed with two decimals.
QString fixed2(int raw, const QLocale &locale);

// raw / 100 rounded to four significant digits (half away from zero), shortest
// form: trailing zeros and a bare separator dropped.
QString general4(int raw, const QLocale &locale);

// Plain decimal integer.
QString integerText(qint64 value);

// value / divisor (divisor 10 or 100) in general format: no trailing zeros,
// no separator for whole values (225/10 -> "22.5", 200/10 -> "20").
QString fractionText(int value, int divisor, const QLocale &locale);

// Time of day in the locale's long time format without the time zone:
// hour with or without a leading zero, 12 or 24 hours, the designator before
// or after, the locale's separator; minutes and seconds with two digits.
QString timeOfDayText(const QTime &time, const QLocale &locale);

// The separator between hours and minutes in the locale's time format.
QString timeSeparator(const QLocale &locale);

} // namespace qvt
