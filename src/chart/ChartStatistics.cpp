/*
 * Gathers, per active series, the min, max, mean, standard deviation and count over a time range.
 * compute merges the series' shown store with its second pass when that is shown, then adds the
 * humidity. text lays the result out as an HTML table, and update fills the side panel only while
 * it is visible. ChartView's statistics calls route here, and updateStatisticsPanel grows the
 * panel's reserved width when the text needs it, laying the children out later through the event
 * queue.
 */
#include "ChartStatistics.h"

#include "ChartLooks.h"

#include <qcustomplot.h>

#include <QAction>
#include <QLabel>
#include <QLocale>

#include <algorithm>
#include <array>

namespace qvt {

using namespace chartlooks;

ChartStatistics::ChartStatistics(const ChartView &view, QWidget *panelParent) : m_view(view)
{
    m_panel = new QLabel(panelParent);
    m_panel->setObjectName(QStringLiteral("StatisticsPanel"));
    m_panel->setTextFormat(Qt::RichText);
    m_panel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // White like the plot beside it, so the series' colours read the same.
    m_panel->setStyleSheet(QStringLiteral(
        "QLabel { background: white; color: black; border: 1px solid #808080; padding: 3px; }"));
    m_panel->hide();
}

ChartView::RangeStatistics ChartStatistics::compute(double from, double to) const
{
    ChartView::RangeStatistics r;
    r.from = from;
    r.to = to;
    for (int i = 0; i < ChartView::SeriesCount; ++i) {
        if (!m_view.isSeriesActive(i))
            continue;
        ChartView::SeriesStatistics st;
        st.series = i;
        SeriesStore::Moments m;
        bool any = false;
        // Two stores per series: the shown one, and the second pass or null. Merging both counts
        // each reading of a local time that came twice.
        for (const SeriesStore *s : std::array<const SeriesStore *, 2>{
                 &m_view.shownSeries(i), m_view.overlayShown(i) ? &m_view.secondPass(i) : nullptr}) {
            if (!s)
                continue;
            // lowerBound(from) to upperBound(to) is the half-open index run with from <= x <= to.
            // It is empty when no point lies in the range, for example when from and to both fall
            // between two stored points.
            const std::size_t first = s->lowerBound(from), last = s->upperBound(to);
            if (first >= last)
                continue;
            const SeriesStore::Extremes e = s->extremes(first, last);
            // The first store with points sets min and max outright; a later one only widens them.
            // Example: mins 3 and 1 give 1.
            st.min = any ? std::min(st.min, e.min) : e.min;
            st.max = any ? std::max(st.max, e.max) : e.max;
            any = true;
            m.merge(s->moments(first, last));
        }
        // A series with no points in range keeps count 0; text shows a dash across its value
        // columns.
        if (any) {
            st.count = m.count;
            st.mean = m.mean;
            st.stddev = m.stddev();
        }
        // The total counts both passes of every series, plus the humidity.
        r.points += st.count;
        r.series.push_back(st);
    }
    if (m_view.humidityShown() && !m_view.humidity().isEmpty()) {
        ChartView::SeriesStatistics st;
        st.series = ChartView::HumiditySeries;
        const SeriesStore &s = m_view.humidity();
        const std::size_t first = s.lowerBound(from), last = s.upperBound(to);
        if (first < last) {
            const SeriesStore::Extremes e = s.extremes(first, last);
            const SeriesStore::Moments m = s.moments(first, last);
            st.min = e.min;
            st.max = e.max;
            st.count = m.count;
            st.mean = m.mean;
            st.stddev = m.stddev();
        }
        r.points += st.count;
        r.series.push_back(st);
    }
    return r;
}

QString ChartStatistics::text(const ChartView::RangeStatistics &r) const
{
    const QLocale locale;
    auto num = [&locale](double v) { return locale.toString(v, 'f', 2); };
    // The range on two lines: the panel stands beside the plot and stays narrow.
    QString html = QStringLiteral("<b>%1<br>– %2</b><br>%3: %4<table cellspacing=\"0\" cellpadding=\"1\">"
                                  "<tr><th></th><th>min</th><th>max</th><th>%5</th><th>σ</th><th>n</th></tr>")
                       .arg(ChartView::dateTimeText(r.from), ChartView::dateTimeText(r.to), Chart::tr("punkty"))
                       .arg(r.points)
                       .arg(Chart::tr("średnia"));
    for (const ChartView::SeriesStatistics &st : r.series) {
        html += QStringLiteral("<tr><td style=\"color:%1\">%2</td>")
                    .arg(textColour(st.series).name(), m_view.seriesTitle(st.series).toHtmlEscaped());
        if (st.count == 0)
            html += QStringLiteral("<td colspan=\"4\" align=\"center\">—</td><td align=\"right\">0</td></tr>");
        else
            html += QStringLiteral("<td align=\"right\">%1</td><td align=\"right\">%2</td><td align=\"right\">%3</td>"
                                   "<td align=\"right\">%4</td><td align=\"right\">%5</td></tr>")
                        .arg(num(st.min), num(st.max), num(st.mean), num(st.stddev))
                        .arg(st.count);
    }
    html += QStringLiteral("</table>");
    return html;
}

void ChartStatistics::update(double from, double to)
{
    // A hidden panel costs no computation.
    if (m_panel->isHidden())
        return;
    m_panel->setText(text(compute(from, to)));
}

ChartView::RangeStatistics ChartView::statistics(double from, double to) const
{
    return m_stats->compute(from, to);
}

ChartView::RangeStatistics ChartView::visibleStatistics() const
{
    const QCPRange xr = m_plot->xAxis->range();
    return statistics(xr.lower, xr.upper);
}

void ChartView::setStatisticsShown(bool shown)
{
    // Every action named StatisticsAction follows the new state, so a menu toggle and a direct
    // call agree.
    for (QAction *a : actions())
        if (a->objectName() == QLatin1String("StatisticsAction"))
            a->setChecked(shown);
    m_stats->panel()->setVisible(shown);
    // A zero width lets updateStatisticsPanel measure the panel afresh.
    m_statsWidth = 0;
    placeChildren();
    markDirty();
    if (shown)
        updateStatisticsPanel();
}

bool ChartView::isStatisticsShown() const
{
    return !m_stats->panel()->isHidden();
}

void ChartView::updateStatisticsPanel()
{
    if (!isStatisticsShown())
        return;
    const QCPRange xr = m_plot->xAxis->range();
    m_stats->update(xr.lower, xr.upper);
    // The width is capped at half the view and only grows while shown. Example: a hint of 300 in a
    // 500-px view gives 250. A later hint of 200 keeps 250, so the plot does not jump as the
    // numbers change.
    const int wanted = std::min(m_stats->panel()->sizeHint().width(), width() / 2);
    if (wanted > m_statsWidth) {
        m_statsWidth = wanted;
        // Not from inside a replot: the plot's size changes.
        QMetaObject::invokeMethod(this, [this] { placeChildren(); }, Qt::QueuedConnection);
    }
}

} // namespace qvt
