#pragma once

#include <QDate>
#include <QDateTime>

namespace qvt {

// Date-time values of the chart: whole days since 30 December 1899 plus the
// elapsed fraction of the day (12:00 is .5), local time.
inline double dayNumber(const QDateTime &local)
{
    static const QDate epoch(1899, 12, 30);
    const QTime t = local.time();
    const double fraction = t.msecsSinceStartOfDay() / 86400000.0;
    return double(epoch.daysTo(local.date())) + fraction;
}

} // namespace qvt
