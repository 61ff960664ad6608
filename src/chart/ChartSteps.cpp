// The chart's other sources: readings of earlier runs merged in, breaks where
// the clock stepped, the second pass drawn where the local clock went back,
// and a loaded chart file.

#include "ChartView.h"

#include "ChartGraph.h"
#include "ChartLoadBuilder.h"
#include "ChartReadout.h"
#include "DayNumber.h"

#include <qcustomplot.h>

#include "CsvText.h"

#include <QDateTime>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace qvt {

namespace {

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
    if ((m_showLoaded && index < 2) || index < 0 || index >= SeriesCount)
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
        s.reduce(xr.lower, xr.upper, columns * ColumnGraph::SubColumns, m_reduced, overlayCutsOf(s));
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

void ChartView::beginLoad()
{
    // The live series are left whole: only the previous file goes, freed off
    // this thread.
    if (!m_loadBuilder)
        m_loadBuilder = std::make_unique<ChartLoadBuilder>();
    std::array<SeriesStore, 2> previous = std::move(m_loadedStores);
    m_loadedStores = {};
    m_loadBuilder->begin(std::move(previous));
    m_haveLoaded = false;
    m_loading = true;
    // Series 1 shows emptied, as a load empties it, until the file's points come.
    m_showLoaded = true;
    m_loadedButton->hide();
    markDirty();
}

void ChartView::addLoadedPoints(const QVector<QPointF> &series1, const QVector<QPointF> &series2)
{
    if (m_loading) {
        // Into the stores being built; nothing on the chart changes until endLoad.
        m_loadBuilder->add(series1, series2);
        return;
    }
    // Outside a load: straight into the loaded series.
    ChartLoadBuilder::addFinite(m_loadedStores[0], series1, m_loadedLo, m_loadedHi, m_haveLoaded);
    ChartLoadBuilder::addFinite(m_loadedStores[1], series2, m_loadedLo, m_loadedHi, m_haveLoaded);
    if (m_haveLoaded)
        showLoadedSpan();
    markDirty();
}

void ChartView::showLoadedSpan()
{
    m_showLoaded = true;
    if (m_mode != Mode::Manual)
        m_mode = Mode::Loaded;
    m_liveButton->setChecked(false);
    m_loadedButton->show();
    m_loadedButton->setChecked(true);
    placeChildren();
}

void ChartView::endLoad(int dataLines)
{
    if (m_loading) {
        // The one swap: the built stores move in; what was there (empty since
        // beginLoad) goes.
        ChartLoadBuilder::Result built = m_loadBuilder->finish();
        m_loadedStores = std::move(built.stores);
        m_loadedLo = built.lo;
        m_loadedHi = built.hi;
        m_haveLoaded = built.any;
        if (m_haveLoaded)
            showLoadedSpan();
    }
    m_loading = false;
    if (dataLines > 0 && m_haveLoaded) {
        m_showLoaded = true;
        m_mode = Mode::Loaded;
        m_liveButton->setChecked(false);
        m_loadedButton->setChecked(true);
    }
    markDirty();
}

void ChartView::showLoaded()
{
    if (!m_haveLoaded) {
        m_loadedButton->setChecked(false);
        return;
    }
    m_showLoaded = true;
    m_mode = Mode::Loaded;
    m_liveButton->setChecked(false);
    m_loadedButton->setChecked(true);
    m_readout->hide();
    markDirty();
}

void ChartView::addCyclePoints(double x, const std::array<double, SeriesCount> &y)
{
    if (!std::isfinite(x))
        return;
    const bool second = x <= m_overlayUntil || x < m_lastLiveX;
    if (second) {
        // The clock went back: a second pass over the times up to the newest
        // cycle. Each time it goes back, a new piece of line begins.
        if (!m_inOverlay || x < m_lastOverlayX) {
            m_overlayStarts.insert(std::upper_bound(m_overlayStarts.begin(), m_overlayStarts.end(), x), x);
            m_overlayUntil = std::max(m_overlayUntil, m_lastLiveX);
        }
        m_inOverlay = true;
        m_lastOverlayX = x;
        for (int i = 0; i < SeriesCount; ++i)
            m_overlay[std::size_t(i)].add(x, y[std::size_t(i)]);
    } else {
        // The clock went forward again in one jump from the second pass: the
        // first pass goes on from here, but not joined to its reading before
        // the step back. (Readings come every second; 2 s more is a step.)
        if (m_inOverlay && x - m_lastOverlayX > 2.0 / 86400 && x - m_overlayUntil > 2.0 / 86400)
            addGap(x);
        m_inOverlay = false;
        for (int i = 0; i < SeriesCount; ++i)
            m_series[static_cast<std::size_t>(i)].add(x, y[static_cast<std::size_t>(i)]);
        m_lastLiveX = x;
        keepWithinMemoryLimit();
    }
    markDirty();
}

void ChartView::addGap(double x)
{
    if (!std::isfinite(x))
        return;
    m_gaps.insert(std::upper_bound(m_gaps.begin(), m_gaps.end(), x), x);
    markDirty();
}

void ChartView::addGap()
{
    addGap(dayNumber(QDateTime::currentDateTime()));
}

bool ChartView::gapBetween(double a, double b) const
{
    // A gap at g parts the points before g from those at or after it.
    const auto it = std::upper_bound(m_gaps.begin(), m_gaps.end(), a);
    if (it != m_gaps.end() && *it <= b)
        return true;
    return false;
}

std::vector<std::size_t> ChartView::cutsOf(const SeriesStore &s) const
{
    std::vector<std::size_t> cuts;
    for (double g : m_gaps) {
        const std::size_t at = s.lowerBound(g);
        if (at > 0 && at < s.size() && (cuts.empty() || cuts.back() != at))
            cuts.push_back(at);
    }
    return cuts;
}

} // namespace qvt
