#include "ChartView.h"

#include "ChartGraph.h"
#include "ChartLooks.h"
#include "ChartLoadBuilder.h"
#include "ChartReadout.h"
#include "ChartStatistics.h"
#include "ChartTimeAxis.h"
#include "DayNumber.h"

#include <qcustomplot.h>

#include <QLabel>
#include <QMenu>
#include <QTimeZone>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace qvt {

using namespace chartlooks;

namespace {

// The data occupies 3 % to 97 % of the plot height.
constexpr double AxisStart = 0.03;
constexpr double AxisEnd = 0.97;

// A vector of its own for each graph: the graph shares the one it is given,
// and refilling a shared one would copy the last graph's points first.
QVector<QCPGraphData> graphData(const std::vector<SeriesStore::Point> &points)
{
    QVector<QCPGraphData> data;
    data.reserve(qsizetype(points.size()));
    for (const SeriesStore::Point &p : points)
        data.append(QCPGraphData(p.x, p.y));
    return data;
}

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
    m_plot->setMouseTracking(true);
    m_plot->installEventFilter(this);
    setFocusProxy(m_plot);

    m_plot->setBackground(Qt::white);
    m_plot->setPlottingHint(QCP::phCacheLabels, true);
    m_plot->plotLayout()->setMargins(QMargins(2, 2, 2, 2));

    m_title = new QCPTextElement(m_plot, QStringLiteral("Wykres wilgotności i temperatury"));
    m_plot->plotLayout()->insertRow(0);
    m_plot->plotLayout()->addElement(0, 0, m_title);

    QCPAxisRect *rect = m_plot->axisRect();
    rect->setBackground(Qt::NoBrush);
    rect->setRangeDrag(Qt::Horizontal);
    rect->setRangeZoom(Qt::Horizontal);
    m_plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);

    m_plot->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new TimeAxisTicker));
    m_plot->xAxis->setTickLabelRotation(-90);
    m_plot->yAxis2->setVisible(false);
    m_plot->xAxis2->setVisible(false);

    // Legend in a row of its own below the plot, one line of entries; it lists
    // every series so that a hidden one can be clicked back on.
    m_plot->legend->setVisible(true);
    m_plot->legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    m_plot->legend->setIconSize(30, 12);
    m_plot->legend->setBorderPen(QPen(Qt::black));
    m_plot->axisRect()->insetLayout()->take(m_plot->legend);
    m_plot->plotLayout()->addElement(2, 0, m_plot->legend);
    m_plot->plotLayout()->setRowStretchFactor(2, 0.001);
    m_plot->legend->setMargins(QMargins(6, 3, 6, 3));
    // The legend row must not be squeezed below what the entries need.
    m_plot->legend->setSizeConstraintRect(QCPLayoutElement::scrOuterRect);
    m_plot->legend->setMinimumMargins(QMargins(0, 4, 0, 2));

    for (int i = 0; i < SeriesCount; ++i) {
        m_active[std::size_t(i)] = Looks[i].active;
        m_graphs[std::size_t(i)] = makeGraph(i);
    }
    // Humidity in % shares no scale with the temperatures: an axis of its own, on the right.
    m_humidityGraph = new QCPGraph(m_plot->xAxis, m_plot->yAxis2);
    m_humidityGraph->setName(tr("Wilgotność względna [%]"));
    m_humidityGraph->setPen(QPen(HumidityColour, 2));
    m_humidityGraph->setLineStyle(QCPGraph::lsLine);
    m_humidityGraph->setAntialiased(false);
    m_humidityGraph->setAdaptiveSampling(false); // handed over reduced, as the seven are
    m_plot->yAxis2->setVisible(true);
    m_plot->yAxis2->setTickLabels(true);
    m_plot->yAxis2->setLabel(QStringLiteral("%"));
    m_plot->yAxis2->setRange(0, 100);
    updateLegendAndAxisLabel();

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
                // The box tells of the time now under the still cursor.
                if (m_readout && m_readout->isShown())
                    QMetaObject::invokeMethod(this, [this] { m_readout->refresh(); }, Qt::QueuedConnection);
                if (m_settingRange)
                    return;
                // The operator zoomed or panned: keep this view until asked back.
                m_mode = Mode::Manual;
                if (m_liveButton)
                    m_liveButton->setChecked(false);
            });
    connect(m_plot, &QCustomPlot::mouseDoubleClick, this,
            [this](QMouseEvent *) {
                // Out of the page the plot has room; there a double click is Live again.
                if (isInOwnWindow() || !parentWidget())
                    setBottomAxisAutomatic();
                else
                    QMetaObject::invokeMethod(this, [this] { openWindow(); }, Qt::QueuedConnection);
            });
    connect(m_plot, &QCustomPlot::mouseMove, this,
            [this](QMouseEvent *event) {
                m_readout->showAt(event->pos());
                // A legend entry's tooltip says in plain words what its short caption means.
                QString tip;
                for (int i = 0; i < m_plot->legend->itemCount(); ++i) {
                    auto *entry = qobject_cast<QCPPlottableLegendItem *>(m_plot->legend->item(i));
                    if (!entry || !entry->outerRect().contains(event->pos()))
                        continue;
                    for (int s = 0; s < SeriesCount; ++s)
                        if (entry->plottable() == m_graphs[std::size_t(s)])
                            tip = plainSeriesName(s);
                    if (entry->plottable() == m_humidityGraph)
                        tip = m_humidityGraph->name();
                    tip += QLatin1Char('\n') + tr("Kliknięcie ukrywa lub pokazuje serię");
                }
                m_plot->setToolTip(tip);
            });
    connect(m_plot, &QCustomPlot::legendClick, this,
            [this](QCPLegend *, QCPAbstractLegendItem *item, QMouseEvent *) {
                auto *entry = qobject_cast<QCPPlottableLegendItem *>(item);
                if (!entry)
                    return;
                if (entry->plottable() == m_humidityGraph) {
                    const bool shown = !m_humidityGraph->visible();
                    m_humidityGraph->setVisible(shown);
                    m_plot->yAxis2->setVisible(shown);
                    entry->setTextColor(shown ? Qt::black : QColor(160, 160, 160));
                    markDirty();
                    return;
                }
                for (int i = 0; i < SeriesCount; ++i)
                    if (m_graphs[std::size_t(i)] == entry->plottable())
                        setSeriesActive(i, !isSeriesActive(i));
            });

    m_liveButton = new QToolButton(this);
    m_liveButton->setObjectName(QStringLiteral("LiveButton"));
    m_liveButton->setText(QStringLiteral("Live"));
    m_liveButton->setCheckable(true);
    m_liveButton->setChecked(true);
    m_liveButton->setToolTip(tr("Pokaż najnowsze punkty (Home)"));
    m_liveButton->setFocusPolicy(Qt::NoFocus);
    connect(m_liveButton, &QToolButton::clicked, this, [this] { setBottomAxisAutomatic(); });
    // Back to the latest loaded file's span; there only while a load has points.
    m_loadedButton = new QToolButton(this);
    m_loadedButton->setObjectName(QStringLiteral("LoadedButton"));
    m_loadedButton->setText(tr("Plik"));
    m_loadedButton->setToolTip(tr("Pokaż wczytany plik"));
    m_loadedButton->setCheckable(true);
    m_loadedButton->setFocusPolicy(Qt::NoFocus);
    m_loadedButton->hide();
    connect(m_loadedButton, &QToolButton::clicked, this, [this] { showLoaded(); });

    m_readout = std::make_unique<ChartReadout>(*this, m_plot);
    m_stats = std::make_unique<ChartStatistics>(*this, this);
    placeChildren();
    buildMenu();

    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &ChartView::onTimer);
}

ChartView::~ChartView() = default;

QCPGraph *ChartView::makeGraph(int i)
{
    auto *g = new ColumnGraph(m_plot->xAxis, m_plot->yAxis);
    g->setAntialiased(false);
    g->setName(seriesTitle(i));
    g->setPen(QPen(Looks[i].colour, Looks[i].width));
    if (i == 2)
        g->setOutline(OutlineColour);
    g->setLineStyle(QCPGraph::lsLine);
    g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    // The data handed over is already reduced to the pixel columns.
    g->setAdaptiveSampling(false);
    g->setVisible(m_active[std::size_t(i)]);
    return g;
}

QString ChartView::plainSeriesName(int index)
{
    static const char *const names[SeriesCount] = {
        QT_TRANSLATE_NOOP("qvt::ChartView", "Punkt rosy [°C]"),
        QT_TRANSLATE_NOOP("qvt::ChartView", "Temperatura głowicy (radiatora) [°C]"),
        QT_TRANSLATE_NOOP("qvt::ChartView", "Zaroszenie lustra [jednostki przyrządu]"),
        QT_TRANSLATE_NOOP("qvt::ChartView", "Moc Peltiera [jednostki przyrządu]"),
        QT_TRANSLATE_NOOP("qvt::ChartView", "Szron [jednostki przyrządu]"),
        QT_TRANSLATE_NOOP("qvt::ChartView", "Temperatura lustra [°C]"),
        QT_TRANSLATE_NOOP("qvt::ChartView", "Temperatura otoczenia [°C]"),
    };
    return index >= 0 && index < SeriesCount ? tr(names[index]) : QString();
}

void ChartView::addHumidityPoint(double x, double percent)
{
    // A step back of the clock lands in its place: one humidity line, no second pass.
    m_humidity.add(x, percent);
    if (m_humidityGraph->visible())
        markDirty();
}

bool ChartView::humidityShown() const
{
    return m_humidityGraph->visible();
}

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
    return index >= 0 && index < SeriesCount && m_active[std::size_t(index)];
}

void ChartView::setSeriesActive(int index, bool active)
{
    if (index < 0 || index >= SeriesCount || m_active[std::size_t(index)] == active)
        return;
    m_active[std::size_t(index)] = active;
    m_graphs[std::size_t(index)]->setVisible(active);
    updateLegendAndAxisLabel();
    m_readout->hide();
    markDirty();
}

QString ChartView::seriesTitle(int index) const
{
    if (index == HumiditySeries)
        return tr("Wilgotność względna");
    // The form's titles, listed for the translations.
    static const char *const titles[SeriesCount] = {
        QT_TRANSLATE_NOOP("qvt::ChartTitles", "°Cdp"),  QT_TRANSLATE_NOOP("qvt::ChartTitles", "Radiator"),
        QT_TRANSLATE_NOOP("qvt::ChartTitles", "Rosa"),  QT_TRANSLATE_NOOP("qvt::ChartTitles", "Moc"),
        QT_TRANSLATE_NOOP("qvt::ChartTitles", "Szron"), QT_TRANSLATE_NOOP("qvt::ChartTitles", "Lustro"),
        QT_TRANSLATE_NOOP("qvt::ChartTitles", "°C"),
    };
    static_assert(std::size(titles) == std::size(Looks));
    if (m_titlesTranslated)
        return QCoreApplication::translate("qvt::ChartTitles", titles[index]);
    return QString::fromUtf8(Looks[index].title);
}

void ChartView::setTitlesTranslated(bool translated)
{
    m_titlesTranslated = translated;
    for (int i = 0; i < SeriesCount; ++i)
        m_graphs[std::size_t(i)]->setName(seriesTitle(i));
    markDirty();
}

QColor ChartView::seriesColour(int index) const
{
    if (index == HumiditySeries)
        return HumidityColour;
    return Looks[index].colour;
}

QString ChartView::seriesUnit(int index) const
{
    if (index == HumiditySeries)
        return QStringLiteral("%");
    return Looks[index].degrees ? QStringLiteral("°C") : Chart::tr("jp");
}

void ChartView::updateLegendAndAxisLabel()
{
    QStringList units;
    for (int i = 0; i < SeriesCount; ++i) {
        if (auto *item = m_plot->legend->itemWithPlottable(m_graphs[std::size_t(i)]))
            item->setTextColor(m_active[std::size_t(i)] ? Qt::black : QColor(160, 160, 160));
        if (m_active[std::size_t(i)] && !units.contains(seriesUnit(i)))
            units << seriesUnit(i);
    }
    m_plot->yAxis->setLabel(units.join(QStringLiteral(", ")));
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

void ChartView::clearSeries(int index)
{
    series(index).clear();
    markDirty();
}

const SeriesStore &ChartView::shownSeries(int index) const
{
    if (m_showLoaded && index >= 0 && index < 2)
        return m_loadedStores[std::size_t(index)];
    return series(index);
}

void ChartView::setBottomAxisAutomatic()
{
    m_showLoaded = false;
    m_mode = Mode::Follow;
    m_liveButton->setChecked(true);
    m_loadedButton->setChecked(false);
    m_readout->hide();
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
    if (!isVisible())
        return;
    // At most ten redraws a second during a load: the loader waits on the
    // window for each next batch, and a redraw per batch would pace the load.
    const int wait = m_loading ? 100 : 0;
    if (!m_timer.isActive() || m_timer.interval() > wait)
        m_timer.start(wait);
}

void ChartView::onTimer()
{
    if (m_dirty && isVisible()) {
        m_plot->replot();
        // The axis moved under a still cursor: the box follows the time under it.
        m_readout->refresh();
    }
}

void ChartView::replotNow()
{
    m_plot->replot(QCustomPlot::rpImmediateRefresh);
}

void ChartView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    for (QAction *a : actions())
        a->setEnabled(true);
    if (m_dirty)
        markDirty();
}

void ChartView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    for (QAction *a : actions())
        a->setEnabled(false);
}

void ChartView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

bool ChartView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_plot && event->type() == QEvent::Leave)
        m_readout->hide();
    return QWidget::eventFilter(watched, event);
}

// The plot fills the chart but for the statistics panel at its right.
void ChartView::placeChildren()
{
    QRect plotArea = rect();
    if (m_stats && isStatisticsShown()) {
        const int panelWidth = std::max(m_statsWidth, 1);
        plotArea.setWidth(std::max(1, width() - panelWidth));
        m_stats->panel()->setGeometry(plotArea.right() + 1, 0, panelWidth, height());
    }
    if (m_plot->geometry() != plotArea) {
        // Beside the panel the legend's one row would cut its entries: two rows then.
        const int wrap = plotArea.width() < 640 ? 4 : 0;
        if (m_plot->legend->wrap() != wrap) {
            m_plot->legend->setWrap(wrap);
            m_plot->legend->setFillOrder(QCPLayoutGrid::foColumnsFirst, true);
        }
        m_plot->setGeometry(plotArea);
        m_plot->setViewport(m_plot->rect()); // hidden widgets get their resize event late
        markDirty();
    }
    m_liveButton->adjustSize();
    m_liveButton->move(plotArea.right() - m_liveButton->width() - 3, 4);
    m_liveButton->raise();
    m_loadedButton->adjustSize();
    m_loadedButton->move(m_liveButton->x() - m_loadedButton->width() - 2, 4);
    m_loadedButton->raise();
}

// Runs before every replot, ours or one QCustomPlot makes after a zoom or pan.
void ChartView::prepareReplot()
{
    m_dirty = false;
    QCPAxis *xAxis = m_plot->xAxis;
    QCPAxis *yAxis = m_plot->yAxis;

    bool any = false;
    double lo = 0, hi = 0;
    if (m_mode == Mode::Loaded && m_haveLoaded) {
        lo = m_loadedLo;
        hi = m_loadedHi;
        any = true;
    } else if (m_mode == Mode::Follow) {
        for (int i = 0; i < SeriesCount; ++i) {
            const SeriesStore &s = m_series[static_cast<std::size_t>(i)];
            if (!m_active[std::size_t(i)] || s.isEmpty())
                continue;
            double first = s.x(0);
            const double last = s.x(s.size() - 1);
            // A second pass may reach back before the first.
            if (overlayShown(i))
                first = std::min(first, m_overlay[std::size_t(i)].x(0));
            lo = any ? std::min(lo, first) : first;
            hi = any ? std::max(hi, last) : last;
            any = true;
        }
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

    const QCPRange xr = xAxis->range();
    // The value axis fits what is visible, over the shown series only.
    any = false;
    for (int i = 0; i < SeriesCount; ++i) {
        if (!m_active[std::size_t(i)])
            continue;
        for (const SeriesStore *s : std::array<const SeriesStore *, 2>{&shownSeries(i), overlayShown(i) ? &m_overlay[std::size_t(i)] : nullptr}) {
            const SeriesStore::Extremes e = s ? s->extremesInX(xr.lower, xr.upper) : SeriesStore::Extremes();
            if (!e.valid)
                continue;
            lo = any ? std::min(lo, e.min) : e.min;
            hi = any ? std::max(hi, e.max) : e.max;
            any = true;
        }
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
    updateStatisticsPanel();
}

void ChartView::updateGraphData(int columns)
{
    m_reducedColumns = columns;
    const QCPRange xr = m_plot->xAxis->range();
    for (int i = 0; i < SeriesCount; ++i) {
        QCPGraph *g = m_graphs[static_cast<std::size_t>(i)];
        if (!m_active[std::size_t(i)]) {
            g->data()->clear();
            continue;
        }
        const SeriesStore &s = shownSeries(i);
        s.reduce(xr.lower, xr.upper, columns * ColumnGraph::SubColumns, m_reduced, cutsOf(s));
        g->data()->set(graphData(m_reduced), true);
    }
    if (m_humidityGraph->visible()) {
        m_humidity.reduce(xr.lower, xr.upper, columns * ColumnGraph::SubColumns, m_reduced, cutsOf(m_humidity));
        m_humidityGraph->data()->set(graphData(m_reduced), true);
    } else {
        m_humidityGraph->data()->clear();
    }
    updateOverlayData(columns);
}

void ChartView::setDialogs(Dialogs dialogs)
{
    m_dialogs = std::move(dialogs);
}

void ChartView::addMenuAction(QAction *action)
{
    m_menu->addSeparator();
    m_menu->addAction(action);
}

void ChartView::showMenu(const QPoint &pos)
{
    m_readout->hide();
    m_menu->popup(m_plot->mapToGlobal(pos));
}

} // namespace qvt
