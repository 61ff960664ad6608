/*
 * Chooses calendar-aware x-axis steps for day-number times, plus their ticks and labels.
 * timeStepFor picks the finest step in the table whose tick count fits. timeTicks puts ticks on
 * round points: millisecond multiples below a week, Mondays, months counted from January, and
 * years divisible by the count. timeTickLabel formats one tick. TimeAxisTicker plugs these into
 * QCustomPlot's ticker hooks: getTickStep stores m_step, and the sub-tick, tick and label hooks
 * read it, so they rely on getTickStep running first in each pass.
 */
#include "ChartTimeAxis.h"

#include "ChartLooks.h"
#include "NumberTexts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace qvt {

using namespace chartlooks;

namespace {

// Ordered from shortest to longest, so the first step that fits is the finest.
constexpr std::array<TimeStep, 27> Steps = {{
    {TimeStep::Second, 1},  {TimeStep::Second, 2},  {TimeStep::Second, 5}, {TimeStep::Second, 10},
    {TimeStep::Second, 15}, {TimeStep::Second, 30}, {TimeStep::Minute, 1}, {TimeStep::Minute, 2},
    {TimeStep::Minute, 5},  {TimeStep::Minute, 10}, {TimeStep::Minute, 15}, {TimeStep::Minute, 30},
    {TimeStep::Hour, 1},    {TimeStep::Hour, 2},    {TimeStep::Hour, 3},   {TimeStep::Hour, 6},
    {TimeStep::Hour, 12},   {TimeStep::Day, 1},     {TimeStep::Day, 2},    {TimeStep::Day, 3},
    {TimeStep::Week, 1},    {TimeStep::Week, 2},    {TimeStep::Month, 1},  {TimeStep::Month, 2},
    {TimeStep::Month, 3},   {TimeStep::Month, 6},   {TimeStep::Year, 1},
}};

// The shortest a step can be: months and years vary, and the tick count must
// stay within the limit whatever the calendar.
double shortestDays(TimeStep s)
{
    // Example: a 1-month step over 90 days counts floor(90 / 28) + 1 = 4 ticks, which no calendar
    // can exceed.
    switch (s.unit) {
    case TimeStep::Month: return 28.0 * s.count;
    case TimeStep::Year: return 365.0 * s.count;
    default: return s.days();
    }
}

QDate dateOf(double day)
{
    return dateOfDay(qint64(std::floor(day)));
}

double dayOf(const QDate &date)
{
    return double(QDate(1899, 12, 30).daysTo(date));
}

} // namespace

double TimeStep::days() const
{
    switch (unit) {
    case Second: return count / 86400.0;
    case Minute: return count / 1440.0;
    case Hour: return count / 24.0;
    case Day: return count;
    case Week: return 7.0 * count;
    // Average lengths give only the spacing reported to the axis; timeTicks places month and year
    // ticks by the calendar.
    case Month: return 30.44 * count;
    case Year: return 365.25 * count;
    }
    return 1;
}

TimeStep timeStepFor(double spanDays, int maxTicks)
{
    // NaN, zero or negative spans fall back to 1 second.
    if (!(spanDays > 0))
        return Steps.front();
    maxTicks = std::max(2, maxTicks);
    // A span holds at most floor(span / step) + 1 ticks; the 1e-9 keeps an exact multiple from
    // losing one to rounding. Example: a 1-day span with 10 ticks skips 2 h (13 ticks) and takes 3
    // h (9).
    for (const TimeStep &s : Steps)
        if (std::floor(spanDays / shortestDays(s) + 1e-9) + 1 <= maxTicks)
            return s;
    // Beyond the table: whole years, 1, 2, 5 times a power of ten.
    const double years = spanDays / 365.0 / (maxTicks - 1);
    // Example: 36500 days with 10 ticks gives years ≈ 11.1, magnitude 10 and mantissa 1.11,
    // rounded up to 2: a 20-year step. The clamp keeps the count between 1 and 1e6.
    const double magnitude = std::pow(10.0, std::floor(std::log10(years)));
    const double mantissa = years / magnitude;
    const double nice = mantissa <= 1 ? 1 : mantissa <= 2 ? 2 : mantissa <= 5 ? 5 : 10;
    return {TimeStep::Year, int(std::clamp(nice * magnitude, 1.0, 1e6))};
}

std::vector<double> timeTicks(double lo, double hi, TimeStep step)
{
    std::vector<double> ticks;
    if (!std::isfinite(lo) || !std::isfinite(hi) || hi < lo || step.count < 1)
        return ticks;
    // Fractions of a day: whole multiples counted in milliseconds, so 00:00
    // never comes out as 23:59:59.999.
    if (step.unit <= TimeStep::Day) {
        // The step is a whole number of ms; the tolerances keep ticks lying on lo or hi; 1000
        // ticks at most.
        const double stepMs = double(std::llround(step.days() * 86400000.0));
        const double loMs = lo * 86400000.0, hiMs = hi * 86400000.0;
        for (double k = std::ceil(loMs / stepMs - 1e-9); k * stepMs <= hiMs + 1e-3 && ticks.size() < 1000; ++k)
            ticks.push_back(k * stepMs / 86400000.0);
        return ticks;
    }
    QDate d = dateOf(lo);
    // Starts at the first midnight at or after lo.
    if (dayOf(d) < lo)
        d = d.addDays(1);
    switch (step.unit) {
    case TimeStep::Week:
        // (8 - dayOfWeek) % 7: Monday adds 0, Wednesday 5, Sunday 1.
        d = d.addDays((8 - d.dayOfWeek()) % 7); // Monday
        for (; dayOf(d) <= hi && ticks.size() < 1000; d = d.addDays(7 * step.count))
            ticks.push_back(dayOf(d));
        break;
    case TimeStep::Month: {
        if (d.day() != 1)
            d = QDate(d.year(), d.month(), 1).addMonths(1);
        // Months counted from January, so a 3-month step falls on quarters.
        const int offset = (d.month() - 1) % step.count;
        if (offset)
            d = d.addMonths(step.count - offset);
        for (; dayOf(d) <= hi && ticks.size() < 1000; d = d.addMonths(step.count))
            ticks.push_back(dayOf(d));
        break;
    }
    default: {
        if (d.dayOfYear() != 1)
            d = QDate(d.year() + 1, 1, 1);
        // Example: a 5-year step from 2023 gives offset 3, so 2 years are added: 2025.
        const int offset = d.year() % step.count;
        if (offset)
            d = d.addYears(step.count - offset);
        for (; dayOf(d) <= hi && ticks.size() < 1000; d = d.addYears(step.count))
            ticks.push_back(dayOf(d));
        break;
    }
    }
    return ticks;
}

QString timeTickLabel(double tick, TimeStep step, bool first, const QString &separator)
{
    qint64 day;
    int ms;
    // Rounded to the second first, so a tick just before midnight names the next day.
    splitDayNumber(std::round(tick * 86400.0) / 86400.0, &day, &ms);
    const bool calendar = double(day) >= CalendarFrom;
    // Steps of a day or longer label the date alone, or the day counter below CalendarFrom.
    if (step.unit >= TimeStep::Day) {
        if (!calendar)
            return dayText(day);
        const QDate date = dateOfDay(day);
        if (step.unit == TimeStep::Year)
            return date.toString(QStringLiteral("yyyy"));
        if (step.unit == TimeStep::Month)
            return date.toString(QStringLiteral("MM.yyyy"));
        return date.toString(first ? QStringLiteral("dd.MM.yyyy") : QStringLiteral("dd.MM"));
    }
    // Hours and minutes are padded to two digits; seconds appear only on second steps; a first
    // tick adds its day.
    const int seconds = ms / 1000;
    QString label = QStringLiteral("%1%2%3")
                        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                        .arg(separator)
                        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'));
    if (step.unit == TimeStep::Second)
        label += separator + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (first)
        label += QLatin1Char(' ') + dayText(day);
    return label;
}

// The separator is read from the system locale once, at construction.
TimeAxisTicker::TimeAxisTicker() : m_separator(timeSeparator(QLocale())) {}

double TimeAxisTicker::getTickStep(const QCPRange &range)
{
    m_step = timeStepFor(range.size());
    return m_step.days();
}

int TimeAxisTicker::getSubTickCount(double)
{
    // Sub-ticks on the next round unit below the step.
    switch (m_step.count) {
    // Example: a 12-hour step gets 3 sub-ticks, one every 3 h; 15 gets 2, one every 5 units. Count
    // 1 in hours or days gets quarters; every other count gets none.
    case 2: return 1;
    case 3: return 2;
    case 5: return 4;
    case 6: return 5;
    case 10: return 1;
    case 12: return 3;
    case 15: return 2;
    case 30: return 2;
    default: return m_step.unit == TimeStep::Hour || m_step.unit == TimeStep::Day ? 3 : 0;
    }
}

QVector<double> TimeAxisTicker::createTickVector(double, const QCPRange &range)
{
    const std::vector<double> ticks = timeTicks(range.lower, range.upper, m_step);
    return QVector<double>(ticks.begin(), ticks.end());
}

QVector<QString> TimeAxisTicker::createLabelVector(const QVector<double> &ticks, const QLocale &, QChar, int)
{
    QVector<QString> labels;
    labels.reserve(ticks.size());
    // The date on the first tick of each day; on longer steps the year on
    // the first tick of each year.
    qint64 previous = std::numeric_limits<qint64>::min();
    for (double t : ticks) {
        const qint64 day = qint64(std::floor(std::round(t * 86400.0) / 86400.0));
        // Below a day, or on counter days, the period is the day; otherwise it is the year.
        // Example: hourly ticks 23:00 and 00:00 give the 00:00 label the new date. previous starts
        // at the minimum, so the first label is always long.
        const qint64 period = m_step.unit < TimeStep::Day || double(day) < CalendarFrom ? day : dateOfDay(day).year();
        labels.push_back(timeTickLabel(t, m_step, period != previous, m_separator));
        previous = period;
    }
    return labels;
}

} // namespace qvt
