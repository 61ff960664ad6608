/*
 * Builds the cursor readout. valuesAt takes, for each active series and for the humidity when
 * shown, the stored point nearest a time, and gives no value where a gap lies between that time's
 * neighbours. text turns a Readout into rich text. showAt maps a cursor position to a time through
 * the plot's x axis and places the line and box beside it. refresh repeats showAt at the stored
 * position, so the box follows an axis change while the cursor stands still. readoutAt and
 * readoutText on ChartView only pass through to this object.
 */
#include "ChartReadout.h"

#include "ChartLooks.h"

#include <qcustomplot.h>

#include <QFrame>
#include <QLabel>
#include <QLocale>

#include <algorithm>

namespace qvt {

using namespace chartlooks;

ChartReadout::ChartReadout(const ChartView &view, QCustomPlot *plot) : m_view(view), m_plot(plot)
{
    // Both widgets are children of the plot, so they are freed with it. Being transparent to the
    // mouse, they let hover and clicks reach the plot beneath.
    m_line = new QFrame(plot);
    m_line->setObjectName(QStringLiteral("CursorLine"));
    m_line->setStyleSheet(QStringLiteral("background: rgba(60, 60, 60, 170);"));
    m_line->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_line->hide();
    m_box = new QLabel(plot);
    m_box->setObjectName(QStringLiteral("CursorReadout"));
    m_box->setTextFormat(Qt::RichText);
    m_box->setStyleSheet(QStringLiteral(
        "QLabel { background: rgba(255, 255, 255, 230); color: black; border: 1px solid #808080; padding: 3px; }"));
    m_box->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_box->hide();
}

ChartView::Readout ChartReadout::valuesAt(double x) const
{
    ChartView::Readout r;
    r.x = x;
    for (int i = 0; i < ChartView::SeriesCount; ++i) {
        if (!m_view.isSeriesActive(i))
            continue;
        ChartView::ReadoutValue v;
        v.series = i;
        const SeriesStore &s = m_view.shownSeries(i);
        const std::size_t n = s.nearest(x);
        if (n != SeriesStore::npos) {
            // Between the neighbours on either side of x lies a gap: no value here.
            const std::size_t after = s.upperBound(x);
            // after is the first point later than x. Example: points at 10 and 20 with a gap at
            // 15, and x = 12: after = 1 and gapBetween(10, 20) is true, so nearest (10) is ignored
            // and no value shows. When after is 0 or size(), x lies beyond an end and the end
            // point is used.
            const bool outage = after > 0 && after < s.size() && m_view.gapBetween(s.x(after - 1), s.x(after));
            if (!outage) {
                v.valid = true;
                v.x = s.x(n);
                v.y = s.y(n);
            }
        }
        // Where the clock went back, the second pass has a value of its own here.
        const SeriesStore &o = m_view.secondPass(i);
        const std::vector<double> &starts = m_view.secondPassBreaks();
        // overlayShown is false for an empty overlay, so o.x(0) is only reached when the store
        // holds points. Since x >= o.x(0), after is at least 1.
        if (m_view.overlayShown(i) && x >= o.x(0) && x <= o.x(o.size() - 1)) {
            const std::size_t after = o.upperBound(x);
            const auto cut = std::upper_bound(starts.begin(), starts.end(), o.x(after - 1));
            // Uses the first break later than the point before x. If that break lies beyond the
            // point after x, both neighbours belong to one piece of line and the second value is
            // read. When after == size(), x equals the last time, and o.x(after) is never
            // evaluated.
            if (after == o.size() || cut == starts.end() || *cut > o.x(after)) {
                const std::size_t n2 = o.nearest(x);
                v.second = true;
                v.secondX = o.x(n2);
                v.secondY = o.y(n2);
            }
        }
        r.values.push_back(v);
    }
    if (m_view.humidityShown() && !m_view.humidity().isEmpty()) {
        ChartView::ReadoutValue v;
        v.series = ChartView::HumiditySeries;
        const SeriesStore &s = m_view.humidity();
        if (const std::size_t n = s.nearest(x); n != SeriesStore::npos) {
            const std::size_t after = s.upperBound(x);
            if (!(after > 0 && after < s.size() && m_view.gapBetween(s.x(after - 1), s.x(after)))) {
                v.valid = true;
                v.x = s.x(n);
                v.y = s.y(n);
            }
        }
        r.values.push_back(v);
    }
    return r;
}

QString ChartReadout::text(const ChartView::Readout &r) const
{
    const QLocale locale;
    QString html = QStringLiteral("<b>%1</b> %2")
                       .arg(ChartView::dateTimeText(r.x).toHtmlEscaped(), m_view.offsetText(r.x).toHtmlEscaped());
    for (const ChartView::ReadoutValue &v : r.values) {
        // A missing value shows as a dash. A second-pass value follows after a slash, e.g. "12,34
        // / 12,10" in a comma locale.
        QString value = v.valid ? locale.toString(v.y, 'f', 2) : QStringLiteral("—");
        if (v.second)
            value += QStringLiteral(" / ") + locale.toString(v.secondY, 'f', 2);
        html += QStringLiteral("<br><span style=\"color:%1\">&#9632;</span> %2: %3 %4")
                    .arg(textColour(v.series).name(), m_view.seriesTitle(v.series).toHtmlEscaped(), value,
                         m_view.seriesUnit(v.series).toHtmlEscaped());
    }
    return html;
}

void ChartReadout::showAt(const QPoint &pos)
{
    const QRect area = m_plot->axisRect()->rect();
    // The readout also hides while the x range is empty or inverted.
    if (!area.contains(pos) || m_plot->xAxis->range().size() <= 0) {
        hide();
        return;
    }
    m_pos = pos;
    const double x = m_plot->xAxis->pixelToCoord(pos.x());
    m_box->setText(text(valuesAt(x)));
    m_box->adjustSize();
    m_line->setGeometry(pos.x(), area.top(), 1, area.height());
    int left = pos.x() + 12;
    // The box goes 12 px right of the cursor and flips to the left side when it would cross the
    // right edge.
    if (left + m_box->width() > area.right())
        left = pos.x() - 12 - m_box->width();
    // The max keeps clamp's upper bound at or above its lower bound when the box is taller than
    // the axis rect, because std::clamp needs lo <= hi.
    const int top = std::clamp(pos.y() + 12, area.top(), std::max(area.top(), area.bottom() - m_box->height()));
    m_box->move(left, top);
    m_line->show();
    m_box->show();
    m_box->raise();
}

void ChartReadout::refresh()
{
    if (isShown())
        showAt(m_pos);
}

void ChartReadout::hide()
{
    m_line->hide();
    m_box->hide();
}

bool ChartReadout::isShown() const
{
    return m_box->isVisible();
}

QString ChartView::dateTimeText(double x)
{
    qint64 day;
    int ms;
    // Rounded to the nearest second before splitting. A time worth 86399.6 s into a day becomes
    // 86400 s, and splitDayNumber carries it to the next day at 00:00:00.
    splitDayNumber(std::round(x * 86400.0) / 86400.0, &day, &ms);
    const QString time = QTime::fromMSecsSinceStartOfDay(ms).toString(QStringLiteral("HH:mm:ss"));
    // Day counters read, for example, "dzień 12, 08:30:00". Calendar days read yyyy-MM-dd
    // HH:mm:ss.
    if (double(day) < CalendarFrom)
        return dayText(day) + QStringLiteral(", ") + time;
    return QDate(1899, 12, 30).addDays(day).toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time;
}

ChartView::Readout ChartView::readoutAt(double x) const
{
    return m_readout->valuesAt(x);
}

QString ChartView::readoutText(const Readout &readout) const
{
    return m_readout->text(readout);
}

} // namespace qvt
