#pragma once

#include <qcustomplot.h>

#include <QString>
#include <vector>

namespace qvt {

// A round step of the time axis.
struct TimeStep
{
    enum Unit { Second, Minute, Hour, Day, Week, Month, Year };
    Unit unit = Minute;
    int count = 1;

    // The step in days; a month counts 30.44 days, a year 365.25.
    double days() const;
    bool operator==(const TimeStep &) const = default;
};

// The smallest round step (1, 2, 5, 10, 15, 30 s; 1, 2, 5, 10, 15, 30 min;
// 1, 2, 3, 6, 12 h; 1, 2, 3 days; 1, 2 weeks; 1, 2, 3, 6 months; years) that
// puts at most maxTicks ticks on a span of spanDays. Between neighbouring
// steps the ratio is at most 2.5, so at 10 ticks at most there are always 4 or
// more on any span of ten seconds or longer.
TimeStep timeStepFor(double spanDays, int maxTicks = 10);

// The ticks of step within [lo, hi] (day numbers of local time): on whole
// multiples of the step within the day, on midnight for days, on Mondays for
// weeks, on the first of the month for months, on 1 January for years.
std::vector<double> timeTicks(double lo, double hi, TimeStep step);

// The label of a tick: "hh:mm" (with the locale's separator; seconds only for
// steps under a minute), and the date after it on the first tick of each day
// (first). Steps of a day or more name only the date ("dd.MM", the year too
// on the first tick of each year; "MM.yyyy" for months).
QString timeTickLabel(double tick, TimeStep step, bool first, const QString &separator);

// The chart's time axis: the steps and labels above, time of day in local time.
class TimeAxisTicker : public QCPAxisTicker
{
public:
    TimeAxisTicker();

    TimeStep lastStep() const { return m_step; }

protected:
    double getTickStep(const QCPRange &range) override;
    int getSubTickCount(double tickStep) override;
    QVector<double> createTickVector(double tickStep, const QCPRange &range) override;
    QVector<QString> createLabelVector(const QVector<double> &ticks, const QLocale &locale, QChar formatChar,
                                       int precision) override;

private:
    QString m_separator;
    TimeStep m_step;
};

} // namespace qvt
