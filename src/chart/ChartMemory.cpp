// Part of ChartView: the chart's points kept within a memory limit.

#include "ChartView.h"

#include <QLocale>

#include <algorithm>

namespace qvt {

std::size_t ChartView::memoryBytes() const
{
    std::size_t bytes = 0;
    for (const SeriesStore &s : m_series)
        bytes += s.memoryBytes();
    for (const SeriesStore &s : m_overlay)
        bytes += s.memoryBytes();
    for (const SeriesStore &s : m_loadedStores)
        bytes += s.memoryBytes();
    return bytes + m_humidity.memoryBytes();
}

void ChartView::keepWithinMemoryLimit()
{
    // Adding up walks every chunk: it is done again only when the cycles since
    // could have filled the room left, at most 128 bytes a cycle (no point
    // stored compactly), and at least an hour of cycles apart.
    if (m_memoryLimit == 0 || --m_cyclesUntilMemoryCheck > 0)
        return;
    const std::size_t used = memoryBytes();
    if (used <= m_memoryLimit) {
        m_cyclesUntilMemoryCheck = std::max<std::ptrdiff_t>(1024, std::ptrdiff_t((m_memoryLimit - used) / 128));
        return;
    }
    m_cyclesUntilMemoryCheck = 1024;
    std::size_t live = 0;
    const SeriesStore *longest = &m_series[0];
    for (const SeriesStore &s : m_series) {
        live += s.memoryBytes();
        if (s.size() > longest->size())
            longest = &s;
    }
    if (live == 0 || longest->size() < 2)
        return;
    // Down to 90 % of the limit, so the next trim is days away, not a cycle.
    const double share = std::min(1.0, double(used - m_memoryLimit / 10 * 9) / double(live));
    const auto cutIndex = std::min(longest->size() - 1, std::size_t(share * double(longest->size())));
    const double cut = longest->x(cutIndex);
    std::size_t dropped = 0;
    for (SeriesStore &s : m_series)
        dropped += s.dropOldest(s.lowerBound(cut));
    m_humidity.dropOldest(m_humidity.lowerBound(cut));
    if (dropped == 0)
        return;
    double first = cut;
    for (const SeriesStore &s : m_series)
        if (!s.isEmpty())
            first = std::min(first, s.x(0));
    const QString from = dateTimeText(first);
    const QString limit = QLocale().formattedDataSize(qint64(m_memoryLimit));
    emit trimmed(tr("Najstarsze punkty zeszły z wykresu, by zmieścił się w limicie pamięci (%1); "
                    "wykres zaczyna się teraz od %2. Pliki zachowują wszystkie odczyty.")
                     .arg(limit, from),
                 QStringLiteral("from=%1 limit-bytes=%2 points=%3").arg(from).arg(m_memoryLimit).arg(dropped));
    markDirty();
}

} // namespace qvt
