#pragma once

// What the chart's parts share: the series' looks, the caption texts and
// the day-number texts.

#include <QColor>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <cmath>

namespace qvt {

// The chart's texts: Polish in the code, English from the program's translations.
struct Chart
{
    Q_DECLARE_TR_FUNCTIONS(qvt::Chart)
};

} // namespace qvt

namespace qvt::chartlooks {

struct SeriesLook
{
    const char *name;
    const char *title;
    QColor colour;
    int width;
    bool active;
    bool degrees; // else instrument units
};

inline const SeriesLook Looks[7] = {
    {"Series1", "°Cdp", QColor(255, 0, 0), 2, true, true},
    {"Series2", "Radiator", QColor(0, 128, 0), 1, false, true},
    {"Series3", "Rosa", QColor(255, 255, 0), 2, true, false},
    {"Series4", "Moc", QColor(128, 0, 64), 1, true, false},
    {"Series5", "Szron", QColor(0, 0, 0), 1, false, false},
    {"Series6", "Lustro", QColor(255, 128, 64), 2, true, true},
    {"Series7", "°C", QColor(0, 0, 255), 1, true, true},
};

// The yellow line keeps its colour; a darker rim makes it readable on white.
inline const QColor OutlineColour(150, 120, 0);
// The relative humidity, on its own right-hand axis.
inline const QColor HumidityColour(0, 140, 140);

// The colour a series' name or value is written in on white.
inline QColor textColour(int series)
{
    if (series < 0 || series >= 7)
        return HumidityColour;
    return series == 2 ? OutlineColour : Looks[series].colour;
}


// Day numbers below this are a loaded file's day counter, not a calendar date.
constexpr double CalendarFrom = 3653; // 1 Jan 1910

inline void splitDayNumber(double x, qint64 *day, int *msOfDay)
{
    double whole = std::floor(x);
    qint64 ms = std::llround((x - whole) * 86400000.0);
    if (ms >= 86400000) {
        ms -= 86400000;
        whole += 1;
    }
    *day = qint64(whole);
    *msOfDay = int(ms);
}

inline QDate dateOfDay(qint64 day)
{
    return QDate(1899, 12, 30).addDays(day);
}

inline QString dayText(qint64 day)
{
    if (double(day) < CalendarFrom)
        return Chart::tr("dzień %1").arg(day);
    return dateOfDay(day).toString(QStringLiteral("dd.MM"));
}

// The day number as local date and time.
inline QDateTime localDateTime(double x)
{
    qint64 day;
    int ms;
    splitDayNumber(x, &day, &ms);
    return QDateTime(dateOfDay(day), QTime::fromMSecsSinceStartOfDay(ms));
}

} // namespace qvt::chartlooks
