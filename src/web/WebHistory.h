#pragma once

#include "Reading.h"
#include "SeriesStore.h"

#include <QByteArray>
#include <array>

namespace qvt::web {

// The readings of this run for the page's chart, in the window chart's own
// level-of-detail index: any span reaches the browser as at most two points
// (the lowest and the highest, in the order they came) per pixel column.
// Times are kept as UTC day numbers, so the reduction never sees a local
// clock go back. One thread (the server's).
class WebHistory
{
public:
    // The series of the page's chart, by their keys in the reading message.
    static constexpr std::array<const char *, 3> Keys = {"dew_point_c", "mirror_temperature_c", "ambient_temperature_c"};
    // A little over the longest span the page asks for; older points go.
    static constexpr qint64 KeepMs = 8LL * 24 * 3600 * 1000;

    void add(const Reading &r);
    // Times in ms since the epoch; a reading without a valid time is skipped.
    void add(qint64 utcMs, const std::array<double, 3> &values);

    // Readings of earlier runs, older than those held (times in ms since the
    // epoch, in order): merged in one pass, however many.
    void addEarlier(const std::vector<qint64> &utcMs, const std::vector<std::array<double, 3>> &values);

    // {"from":s,"to":s,"points":N,"series":[...],"t":[...],"v":[[...],...]}: times in
    // seconds since the epoch, null where the line breaks (no reading for
    // longer than a few columns and 10 s). columns: 1 to 10000.
    QByteArray json(qint64 fromMs, qint64 toMs, int columns) const;

    std::size_t size() const { return m_series[0].size(); }

private:
    std::array<SeriesStore, 3> m_series;
};

} // namespace qvt::web
