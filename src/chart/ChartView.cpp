#include "ChartView.h"

#include <qcustomplot.h>

#include <QLocale>
#include <QShortcut>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace qvt {

namespace {

struct SeriesLook
{
    const char *name;
    const char *title;
    QColor colour;
    int width;
    bool active;
};

const SeriesLook Looks[ChartView::SeriesCount] = {
    {"Series1", "°Cdp", QColor(255, 0, 0), 2, true},
    {"Series2", "Radiator", QColor(0, 128, 0), 1, false},
    {"Series3", "Rosa", QColor(255, 255, 0), 2, true},
    {"Series4", "Moc", QColor(128, 0, 64), 1, true},
    {"Series5", "Szron", QColor(0, 0, 0), 1, false},
    {"Series6", "Lustro", QColor(255, 128, 64), 2, true},
    {"Series7", "°C", QColor(0, 0, 255), 1, true},
};

// The data occupies 3 % to 97 % of the plot height.
constexpr double AxisStart = 0.03;
constexpr double AxisEnd = 0.97;

// The separator between hours and minutes of the locale's short time format.
QString localTimeSeparator()
{
    const QString format = QLocale().timeFormat(QLocale::ShortFormat);
    const qsizetype h = format.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
    if (h < 0)
        return QStringLiteral(":");
    qsizetype i = h;
    while (i < format.size() && (format[i] == QLatin1Char('h') || format[i] == QLatin1Char('H')))
        ++i;
    qsizetype j = i;
    while (j < format.size() && format[j] != QLatin1Char('m'))
        ++j;
    const QString sep = format.mid(i, j - i).remove(QLatin1Char('\''));
    return sep.isEmpty() ? QStringLiteral(":") : sep;
}

// Ticks on whole minutes, hours or days of a day-number axis, labelled "hh:mm"
// with the time of day (so the labels start again at 00:00 after midnight).
class TimeOfDayTicker : public QCPAxisTicker
{
public:
    TimeOfDayTicker() : m_separator(localTimeSeparator()) {}

protected:
    double getTickStep(const QCPRange &range) override
    {
        static const double minuteSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 180, 360, 720, 1440};
        const double wanted = range.size() * 1440.0 / std::max(1, tickCount());
        for (double s : minuteSteps)
            if (wanted <= s * 1.5)
                return s / 1440.0;
        // Beyond two days: whole numbers of days.
        const double days = wanted / 1440.0;
        const double magnitude = std::pow(10.0, std::floor(std::log10(days)));
        const double mantissa = days / magnitude;
        const double nice = mantissa < 1.5 ? 1 : mantissa < 3.5 ? 2 : mantissa < 7.5 ? 5 : 10;
        return std::max(1.0, nice * magnitude);
    }

    int getSubTickCount(double tickStep) override
    {
        const long minutes = std::lround(tickStep * 1440.0);
        switch (minutes) {
        case 1: return 0;
        case 2: return 1;
        case 5: return 4;
        case 10: return 1;
        case 15: return 2;
        case 30: return 2;
        case 60: return 3;
        case 120: return 3;
        case 180: return 2;
        case 360: return 5;
        case 720: return 3;
        case 1440: return 3;
        default: return 1;
        }
    }

    QString getTickLabel(double tick, const QLocale &, QChar, int) override
    {
        const double fraction = tick - std::floor(tick);
        const long minutes = std::lround(fraction * 1440.0) % 1440;
        return QStringLiteral("%1%2%3")
            .arg(minutes / 60, 2, 10, QLatin1Char('0'))
            .arg(m_separator)
            .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    }

private:
    QString m_separator;
};

// A graph whose data is already reduced to a few points per pixel column.
// Its line is drawn aliased, as separate segments in one call: per-segment
// calls and stroking the whole polyline with joins cost far more than the
// pixels. A run of points on one pixel column becomes one vertical segment
// from its lowest to its highest point, which covers the same pixels as the
// zigzag through them.
class ColumnGraph : public QCPGraph
{
public:
    using QCPGraph::QCPGraph;

protected:
    void drawLinePlot(QCPPainter *painter, const QVector<QPointF> &lines) const override
    {
        if (painter->pen().style() == Qt::NoPen || painter->pen().color().alpha() == 0)
            return;
        applyDefaultAntialiasingHint(painter);
        if (painter->antialiasing()) {
            QCPGraph::drawLinePlot(painter, lines);
            return;
        }
        m_segments.clear();
        const qsizetype n = lines.size();
        bool havePrevious = false;
        QPointF previousEnd;
        for (qsizetype i = 0; i < n;) {
            const QPointF p(std::round(lines[i].x()), std::round(lines[i].y()));
            if (!std::isfinite(p.x()) || !std::isfinite(p.y())) {
                havePrevious = false; // a gap in the data breaks the line
                ++i;
                continue;
            }
            double low = p.y(), high = p.y();
            QPointF last = p;
            qsizetype j = i + 1;
            for (; j < n; ++j) {
                const double x = std::round(lines[j].x());
                const double y = std::round(lines[j].y());
                if (x != p.x() || !std::isfinite(y))
                    break;
                low = std::min(low, y);
                high = std::max(high, y);
                last = QPointF(x, y);
            }
            if (havePrevious)
                m_segments.append(QLineF(previousEnd, p));
            if (low != high)
                m_segments.append(QLineF(p.x(), low, p.x(), high));
            previousEnd = last;
            havePrevious = true;
            i = j;
        }
        painter->drawLines(m_segments);
    }

private:
    mutable QVector<QLineF> m_segments;
};

} // namespace

ChartView::ChartView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Chart1"));
    resize(753, 537);
    setFocusPolicy(Qt::StrongFocus);

    // Sized by hand rather than by a layout so it has its size before it is shown.
    m_plot = new QCustomPlot(this);
    m_plot->setGeometry(rect());
    m_plot->setViewport(m_plot->rect()); // hidden widgets get their resize event late
    m_plot->setFocusPolicy(Qt::ClickFocus);
    setFocusProxy(m_plot);

    m_plot->setBackground(Qt::white);
    m_plot->setPlottingHint(QCP::phCacheLabels, true);
    m_plot->plotLayout()->setMargins(QMargins(2, 2, 2, 1));

    m_title = new QCPTextElement(m_plot, QStringLiteral("Wykres wilgotności i temperatury"));
    m_plot->plotLayout()->insertRow(0);
    m_plot->plotLayout()->addElement(0, 0, m_title);

    QCPAxisRect *rect = m_plot->axisRect();
    rect->setBackground(Qt::NoBrush);
    rect->setRangeDrag(Qt::Horizontal);
    rect->setRangeZoom(Qt::Horizontal);
    m_plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);

    m_plot->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new TimeOfDayTicker));
    m_plot->xAxis->setTickLabelRotation(-90);
    m_plot->yAxis2->setVisible(false);
    m_plot->xAxis2->setVisible(false);

    // Legend in a row of its own below the plot, one line of entries.
    m_plot->legend->setVisible(true);
    m_plot->legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    m_plot->legend->setIconSize(30, 12);
    m_plot->legend->setBorderPen(QPen(Qt::black));
    m_plot->axisRect()->insetLayout()->take(m_plot->legend);
    m_plot->plotLayout()->addElement(2, 0, m_plot->legend);
    m_plot->plotLayout()->setRowStretchFactor(2, 0.001);
    m_plot->legend->setMargins(QMargins(6, 3, 6, 3));

    for (int i = 0; i < SeriesCount; ++i) {
        QCPGraph *g = new ColumnGraph(m_plot->xAxis, m_plot->yAxis);
        g->setAntialiased(false);
        g->setName(QString::fromUtf8(Looks[i].title));
        g->setPen(QPen(Looks[i].colour, Looks[i].width));
        g->setLineStyle(QCPGraph::lsLine);
        g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
        // The data handed over is already reduced to the pixel columns.
        g->setAdaptiveSampling(false);
        g->setVisible(Looks[i].active);
        if (!Looks[i].active)
            g->removeFromLegend();
        m_graphs[i] = g;
    }

    connect(m_plot, &QCustomPlot::beforeReplot, this, &ChartView::prepareReplot);
    connect(m_plot, &QCustomPlot::afterLayout, this, [this] {
        // The first layout of a new size can change the width the data was
        // reduced for; redo it for the real width.
        const int columns = std::max(1, m_plot->axisRect()->width());
        if (columns != m_reducedColumns)
            updateGraphData(columns);
    });
    connect(m_plot->xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this,
            [this](const QCPRange &) {
                if (m_settingRange)
                    return;
                // The operator zoomed or panned: keep this view until asked back.
                m_follow = false;
                if (m_liveButton)
                    m_liveButton->setChecked(false);
            });
    connect(m_plot, &QCustomPlot::mouseDoubleClick, this,
            [this](QMouseEvent *) { setBottomAxisAutomatic(); });

    m_liveButton = new QToolButton(this);
    m_liveButton->setObjectName(QStringLiteral("LiveButton"));
    m_liveButton->setText(QStringLiteral("Live"));
    m_liveButton->setCheckable(true);
    m_liveButton->setChecked(true);
    m_liveButton->setAutoRaise(true);
    m_liveButton->setFocusPolicy(Qt::NoFocus);
    connect(m_liveButton, &QToolButton::clicked, this, [this] { setBottomAxisAutomatic(); });
    placeLiveButton();

    auto *home = new QShortcut(QKeySequence(Qt::Key_Home), this);
    home->setContext(Qt::WidgetWithChildrenShortcut);
    connect(home, &QShortcut::activated, this, &ChartView::setBottomAxisAutomatic);

    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &ChartView::onTimer);
}

ChartView::~ChartView() = default;

SeriesStore &ChartView::series(int index)
{
    return m_series.at(static_cast<std::size_t>(index));
}

const SeriesStore &ChartView::series(int index) const
{
    return m_series.at(static_cast<std::size_t>(index));
}

bool ChartView::isSeriesActive(int index) const
{
    return index >= 0 && index < SeriesCount && Looks[index].active;
}

void ChartView::addPoint(int index, double x, double y)
{
    series(index).add(x, y);
    if (isSeriesActive(index))
        markDirty();
}

void ChartView::addPoints(int index, const SeriesStore::Point *points, std::size_t count)
{
    series(index).addMany(points, count);
    if (isSeriesActive(index))
        markDirty();
}

void ChartView::addCyclePoints(double x, const std::array<double, SeriesCount> &y)
{
    for (int i = 0; i < SeriesCount; ++i)
        m_series[static_cast<std::size_t>(i)].add(x, y[static_cast<std::size_t>(i)]);
    markDirty();
}

void ChartView::clearSeries(int index)
{
    series(index).clear();
    markDirty();
}

void ChartView::setBottomAxisAutomatic()
{
    m_follow = true;
    m_liveButton->setChecked(true);
    markDirty();
}

void ChartView::setTitleText(const QString &text)
{
    m_title->setText(text);
    markDirty();
}

QString ChartView::titleText() const
{
    return m_title->text();
}

void ChartView::markDirty()
{
    m_dirty = true;
    if (isVisible() && !m_timer.isActive())
        m_timer.start();
}

void ChartView::onTimer()
{
    if (m_dirty && isVisible())
        m_plot->replot();
}

void ChartView::replotNow()
{
    m_plot->replot(QCustomPlot::rpImmediateRefresh);
}

void ChartView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_dirty && !m_timer.isActive())
        m_timer.start();
}

void ChartView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_plot->setGeometry(rect());
    m_plot->setViewport(m_plot->rect());
    placeLiveButton();
}

void ChartView::placeLiveButton()
{
    m_liveButton->adjustSize();
    m_liveButton->move(width() - m_liveButton->width() - 4, 4);
    m_liveButton->raise();
}

// Runs before every replot, ours or one QCustomPlot makes after a zoom or pan.
void ChartView::prepareReplot()
{
    m_dirty = false;
    QCPAxis *xAxis = m_plot->xAxis;
    QCPAxis *yAxis = m_plot->yAxis;

    if (m_follow) {
        bool any = false;
        double lo = 0, hi = 0;
        for (int i = 0; i < SeriesCount; ++i) {
            const SeriesStore &s = m_series[static_cast<std::size_t>(i)];
            if (!Looks[i].active || s.isEmpty())
                continue;
            const double first = s.x(0), last = s.x(s.size() - 1);
            lo = any ? std::min(lo, first) : first;
            hi = any ? std::max(hi, last) : last;
            any = true;
        }
        if (any) {
            if (hi <= lo) {
                // A single instant: a minute either side.
                lo -= 1.0 / 1440;
                hi += 1.0 / 1440;
            }
            m_settingRange = true;
            xAxis->setRange(lo, hi);
            m_settingRange = false;
        }
    }

    // The value axis fits what is visible, over the active series only.
    const QCPRange xr = xAxis->range();
    bool any = false;
    double lo = 0, hi = 0;
    for (int i = 0; i < SeriesCount; ++i) {
        if (!Looks[i].active)
            continue;
        const SeriesStore::Extremes e = m_series[static_cast<std::size_t>(i)].extremesInX(xr.lower, xr.upper);
        if (!e.valid)
            continue;
        lo = any ? std::min(lo, e.min) : e.min;
        hi = any ? std::max(hi, e.max) : e.max;
        any = true;
    }
    if (any) {
        if (hi <= lo) {
            lo -= 1;
            hi += 1;
        }
        const double pad = (hi - lo) * AxisStart / (AxisEnd - AxisStart);
        m_settingRange = true;
        yAxis->setRange(lo - pad, hi + pad);
        m_settingRange = false;
    }

    updateGraphData(std::max(1, m_plot->axisRect()->width()));
}

void ChartView::updateGraphData(int columns)
{
    m_reducedColumns = columns;
    const QCPRange xr = m_plot->xAxis->range();
    QVector<QCPGraphData> data;
    for (int i = 0; i < SeriesCount; ++i) {
        QCPGraph *g = m_graphs[static_cast<std::size_t>(i)];
        if (!Looks[i].active) {
            g->data()->clear();
            continue;
        }
        m_series[static_cast<std::size_t>(i)].reduce(xr.lower, xr.upper, columns, m_reduced);
        data.resize(static_cast<qsizetype>(m_reduced.size()));
        for (std::size_t k = 0; k < m_reduced.size(); ++k)
            data[static_cast<qsizetype>(k)] = QCPGraphData(m_reduced[k].x, m_reduced[k].y);
        g->data()->set(data, true);
    }
}

} // namespace qvt
