// The chart's history across restarts and clock steps: readings of earlier
// runs merged in, breaks where the clock stepped, and the second pass drawn
// where the local clock went back.

#include "ChartView.h"

#include "DayNumber.h"

#include <qcustomplot.h>

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace qvt {

namespace {

QString utcOffsetText(int seconds)
{
    const int minutes = std::abs(seconds) / 60;
    return QStringLiteral("UTC%1%2:%3")
        .arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QDateTime localAt(double x)
{
    const double day = std::floor(x);
    const qint64 ms = std::llround((x - day) * 86400000.0);
    return QDateTime(QDate(1899, 12, 30).addDays(qint64(day)), QTime(0, 0)).addMSecs(ms);
}

} // namespace

void ChartView::addHistory(const std::array<QVector<QPointF>, SeriesCount> &series, const QVector<double> &restarts)
{
    std::vector<SeriesStore::Point> batch;
    for (int i = 0; i < SeriesCount; ++i) {
        const QVector<QPointF> &src = series[std::size_t(i)];
        if (src.isEmpty())
            continue;
        batch.clear();
        batch.reserve(std::size_t(src.size()));
        for (const QPointF &p : src)
            batch.push_back({p.x(), p.y()});
        // Earlier than the live points: one merge per batch, not a shift per point.
        m_series[std::size_t(i)].addMany(batch.data(), batch.size());
    }
    for (double x : restarts)
        addGap(x);
    markDirty();
}

void ChartView::addBreak(double x)
{
    if (!std::isfinite(x))
        return;
    if (x <= m_overlayUntil || x < m_lastLiveX) {
        // A step back: the second pass breaks here (it starts by itself when
        // the first cycle after the step comes).
        if (!std::binary_search(m_overlayStarts.begin(), m_overlayStarts.end(), x))
            m_overlayStarts.insert(std::upper_bound(m_overlayStarts.begin(), m_overlayStarts.end(), x), x);
        markDirty();
        return;
    }
    addGap(x);
}

bool ChartView::overlayShown(int index) const
{
    if (m_showLoaded && index < 2)
        return false;
    return !m_overlay[std::size_t(index)].isEmpty();
}

std::vector<std::size_t> ChartView::overlayCutsOf(const SeriesStore &s) const
{
    std::vector<std::size_t> cuts;
    for (double g : m_overlayStarts) {
        const std::size_t at = s.lowerBound(g);
        if (at > 0 && at < s.size() && (cuts.empty() || cuts.back() != at))
            cuts.push_back(at);
    }
    return cuts;
}

void ChartView::updateOverlayData(int columns)
{
    const QCPRange xr = m_plot->xAxis->range();
    QVector<QCPGraphData> data;
    for (int i = 0; i < SeriesCount; ++i) {
        QCPGraph *&g = m_overlayGraphs[std::size_t(i)];
        if (!overlayShown(i) || !m_active[std::size_t(i)]) {
            if (g)
                g->data()->clear();
            continue;
        }
        if (!g) {
            // The same look as the series; one legend entry serves both.
            g = makeGraph(i);
            m_plot->legend->removeItem(m_plot->legend->itemWithPlottable(g));
        }
        g->setVisible(true);
        const SeriesStore &s = m_overlay[std::size_t(i)];
        s.reduce(xr.lower, xr.upper, columns, m_reduced, overlayCutsOf(s));
        data.resize(static_cast<qsizetype>(m_reduced.size()));
        for (std::size_t k = 0; k < m_reduced.size(); ++k)
            data[static_cast<qsizetype>(k)] = QCPGraphData(m_reduced[k].x, m_reduced[k].y);
        g->data()->set(data, true);
    }
}

QString ChartView::offsetText(double x) const
{
    const QDateTime local = localAt(x);
    const QString here = utcOffsetText(local.offsetFromUtc());
    // Summer time ended inside the second pass: this local time came twice.
    const bool doubled = !m_overlayStarts.empty() && !m_overlay[0].isEmpty() && x >= m_overlay[0].x(0)
                         && x <= m_overlayUntil;
    if (!doubled)
        return here;
    const int before = local.addSecs(-3 * 3600).offsetFromUtc();
    const int after = local.addSecs(3 * 3600).offsetFromUtc();
    if (before == after)
        return here;
    return utcOffsetText(before) + QStringLiteral(" / ") + utcOffsetText(after);
}

} // namespace qvt
