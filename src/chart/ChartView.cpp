#include "ChartView.h"

#include "DayNumber.h"
#include "Language.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QImageWriter>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPdfWriter>
#include <QSaveFile>
#include <QShortcut>
#include <QSpinBox>
#include <QSvgGenerator>
#include <QTimeZone>
#include <QToolButton>

#include <algorithm>
#include <charconv>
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
    bool degrees; // else instrument units
};

const SeriesLook Looks[ChartView::SeriesCount] = {
    {"Series1", "°Cdp", QColor(255, 0, 0), 2, true, true},
    {"Series2", "Radiator", QColor(0, 128, 0), 1, false, true},
    {"Series3", "Rosa", QColor(255, 255, 0), 2, true, false},
    {"Series4", "Moc", QColor(128, 0, 64), 1, true, false},
    {"Series5", "Szron", QColor(0, 0, 0), 1, false, false},
    {"Series6", "Lustro", QColor(255, 128, 64), 2, true, true},
    {"Series7", "°C", QColor(0, 0, 255), 1, true, true},
};

// The yellow line keeps its colour; a darker rim makes it readable on white.
const QColor OutlineColour(150, 120, 0);

QString text(const char *polish, const char *english)
{
    return QString::fromUtf8(EnglishTexts ? english : polish);
}

// Day numbers below this are a loaded file's day counter, not a calendar date.
constexpr double CalendarFrom = 3653; // 1 Jan 1910

void splitDayNumber(double x, qint64 *day, int *msOfDay)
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

QString dayText(qint64 day)
{
    if (double(day) < CalendarFrom)
        return text("dzień %1", "day %1").arg(day);
    return QDate(1899, 12, 30).addDays(day).toString(QStringLiteral("dd.MM"));
}

QDateTime localDateTime(double x)
{
    qint64 day;
    int ms;
    splitDayNumber(x, &day, &ms);
    return QDateTime(QDate(1899, 12, 30).addDays(day), QTime::fromMSecsSinceStartOfDay(ms));
}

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

    // Ticks of a span over more than one day also name the day.
    void setShowDay(bool on) { m_showDay = on; }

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
        // Rounded to the minute first, so a tick just before midnight names the next day.
        const double rounded = std::round(tick * 1440.0) / 1440.0;
        const double day = std::floor(rounded);
        const long minutes = std::lround((rounded - day) * 1440.0) % 1440;
        QString label = QStringLiteral("%1%2%3")
                            .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                            .arg(m_separator)
                            .arg(minutes % 60, 2, 10, QLatin1Char('0'));
        if (m_showDay)
            label += QLatin1Char(' ') + dayText(qint64(day));
        return label;
    }

private:
    QString m_separator;
    bool m_showDay = false;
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

    // A wider pen drawn under the line, for a colour that is faint on white.
    void setOutline(const QColor &colour) { m_outline = colour; }

protected:
    void drawLinePlot(QCPPainter *painter, const QVector<QPointF> &lines) const override
    {
        if (painter->pen().style() == Qt::NoPen || painter->pen().color().alpha() == 0)
            return;
        applyDefaultAntialiasingHint(painter);
        const QPen pen = painter->pen();
        if (m_outline.isValid()) {
            QPen rim = pen;
            rim.setColor(m_outline);
            rim.setWidthF(pen.widthF() + 2);
            painter->setPen(rim);
            drawLines(painter, lines);
            painter->setPen(pen);
        }
        drawLines(painter, lines);
    }

    void drawLegendIcon(QCPPainter *painter, const QRectF &rect) const override
    {
        if (m_outline.isValid()) {
            QPen rim = pen();
            rim.setColor(m_outline);
            rim.setWidthF(pen().widthF() + 2);
            painter->setPen(rim);
            painter->drawLine(QLineF(rect.left(), rect.center().y(), rect.right(), rect.center().y()));
        }
        QCPGraph::drawLegendIcon(painter, rect);
    }

private:
    void drawLines(QCPPainter *painter, const QVector<QPointF> &lines) const
    {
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

    QColor m_outline;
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

    m_plot->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new TimeOfDayTicker));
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
                if (m_readoutBox && m_readoutBox->isVisible())
                    QMetaObject::invokeMethod(this, [this] { showReadout(m_readoutPos); }, Qt::QueuedConnection);
                if (m_settingRange)
                    return;
                // The operator zoomed or panned: keep this view until asked back.
                m_mode = Mode::Manual;
                if (m_liveButton)
                    m_liveButton->setChecked(false);
            });
    connect(m_plot, &QCustomPlot::mouseDoubleClick, this,
            [this](QMouseEvent *) { setBottomAxisAutomatic(); });
    connect(m_plot, &QCustomPlot::mouseMove, this,
            [this](QMouseEvent *event) { showReadout(event->pos()); });
    connect(m_plot, &QCustomPlot::legendClick, this,
            [this](QCPLegend *, QCPAbstractLegendItem *item, QMouseEvent *) {
                auto *entry = qobject_cast<QCPPlottableLegendItem *>(item);
                if (!entry)
                    return;
                for (int i = 0; i < SeriesCount; ++i)
                    if (m_graphs[std::size_t(i)] == entry->plottable())
                        setSeriesActive(i, !isSeriesActive(i));
            });

    m_liveButton = new QToolButton(this);
    m_liveButton->setObjectName(QStringLiteral("LiveButton"));
    m_liveButton->setText(QStringLiteral("Live"));
    m_liveButton->setCheckable(true);
    m_liveButton->setChecked(true);
    m_liveButton->setAutoRaise(true);
    m_liveButton->setFocusPolicy(Qt::NoFocus);
    connect(m_liveButton, &QToolButton::clicked, this, [this] { setBottomAxisAutomatic(); });
    // Back to the latest loaded file's span; there only while a load has points.
    m_loadedButton = new QToolButton(this);
    m_loadedButton->setObjectName(QStringLiteral("LoadedButton"));
    m_loadedButton->setText(tr("Plik"));
    m_loadedButton->setToolTip(tr("Pokaż wczytany plik"));
    m_loadedButton->setCheckable(true);
    m_loadedButton->setAutoRaise(true);
    m_loadedButton->setFocusPolicy(Qt::NoFocus);
    m_loadedButton->hide();
    connect(m_loadedButton, &QToolButton::clicked, this, [this] { showLoaded(); });
    placeLiveButton();

    // Overlays, not plot items: the readout moves without a replot and never
    // shows in an exported picture.
    m_cursorLine = new QFrame(m_plot);
    m_cursorLine->setObjectName(QStringLiteral("CursorLine"));
    m_cursorLine->setStyleSheet(QStringLiteral("background: rgba(60, 60, 60, 170);"));
    m_cursorLine->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_cursorLine->hide();
    m_readoutBox = new QLabel(m_plot);
    m_readoutBox->setObjectName(QStringLiteral("CursorReadout"));
    m_readoutBox->setTextFormat(Qt::RichText);
    m_readoutBox->setStyleSheet(QStringLiteral(
        "QLabel { background: rgba(255, 255, 255, 230); border: 1px solid #808080; padding: 3px; }"));
    m_readoutBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_readoutBox->hide();
    m_statsPanel = new QLabel(m_plot);
    m_statsPanel->setObjectName(QStringLiteral("StatisticsPanel"));
    m_statsPanel->setTextFormat(Qt::RichText);
    m_statsPanel->setStyleSheet(QStringLiteral(
        "QLabel { background: rgba(255, 255, 255, 220); border: 1px solid #808080; padding: 3px; }"));
    m_statsPanel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_statsPanel->hide();

    // The menu's actions also answer their shortcuts while the chart is on
    // screen, wherever the focus is (a line edit keeps its own copy key).
    m_menu = new QMenu(this);
    auto menuAction = [this](const QString &caption, const QKeySequence &keys, auto slot) {
        QAction *action = m_menu->addAction(caption);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setEnabled(isVisible());
        this->addAction(action);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    menuAction(text("Zapisz obraz wykresu…", "Save chart picture…"), QKeySequence(Qt::CTRL | Qt::Key_S),
              [this] { exportPicture(); });
    menuAction(text("Kopiuj obraz", "Copy picture"), QKeySequence(Qt::CTRL | Qt::Key_C),
              [this] { copyPicture(); });
    m_menu->addSeparator();
    menuAction(text("Zapisz widoczne dane (CSV)…", "Save visible data (CSV)…"),
              QKeySequence(Qt::CTRL | Qt::Key_E), [this] { exportCsv(true); });
    menuAction(text("Zapisz wszystkie dane (CSV)…", "Save all data (CSV)…"),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), [this] { exportCsv(false); });
    m_menu->addSeparator();
    QAction *stats = menuAction(text("Statystyka widocznego zakresu", "Statistics of the visible range"),
                               QKeySequence(Qt::CTRL | Qt::Key_T),
                               [this](bool on) { setStatisticsShown(on); });
    stats->setObjectName(QStringLiteral("StatisticsAction"));
    stats->setCheckable(true);
    QAction *live = menuAction(QStringLiteral("Live"), QKeySequence(Qt::Key_Home), [this] { setBottomAxisAutomatic(); });
    live->setShortcuts({QKeySequence(Qt::Key_Home), QKeySequence(Qt::CTRL | Qt::Key_L)});
    m_plot->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_plot, &QWidget::customContextMenuRequested, this, &ChartView::showMenu);

    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &ChartView::onTimer);
}

ChartView::~ChartView() = default;

QCPGraph *ChartView::makeGraph(int i)
{
    auto *g = new ColumnGraph(m_plot->xAxis, m_plot->yAxis);
    g->setAntialiased(false);
    g->setName(QString::fromUtf8(Looks[i].title));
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
    hideReadout();
    markDirty();
}

QString ChartView::seriesTitle(int index) const
{
    return QString::fromUtf8(Looks[index].title);
}

QColor ChartView::seriesColour(int index) const
{
    return Looks[index].colour;
}

QString ChartView::seriesUnit(int index) const
{
    return Looks[index].degrees ? QStringLiteral("°C") : text("jp", "units");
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

void ChartView::clearSeries(int index)
{
    series(index).clear();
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

const SeriesStore &ChartView::shownSeries(int index) const
{
    if (m_showLoaded && index >= 0 && index < 2)
        return m_loadedStores[std::size_t(index)];
    return series(index);
}

void ChartView::beginLoad()
{
    // The live series are left whole: only the previous file goes.
    for (SeriesStore &s : m_loadedStores)
        s.clear();
    m_haveLoaded = false;
    m_loading = true;
    // Series 1 shows emptied, as a load empties it, until the file's points come.
    m_showLoaded = true;
    m_loadedButton->hide();
    markDirty();
}

void ChartView::addLoadedPoints(const QVector<QPointF> &series1, const QVector<QPointF> &series2)
{
    std::vector<SeriesStore::Point> batch;
    for (int i = 0; i < 2; ++i) {
        const QVector<QPointF> &src = i == 0 ? series1 : series2;
        if (src.isEmpty())
            continue;
        batch.clear();
        batch.reserve(std::size_t(src.size()));
        for (const QPointF &p : src) {
            if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
                continue;
            batch.push_back({p.x(), p.y()});
            m_loadedLo = m_haveLoaded ? std::min(m_loadedLo, p.x()) : p.x();
            m_loadedHi = m_haveLoaded ? std::max(m_loadedHi, p.x()) : p.x();
            m_haveLoaded = true;
        }
        m_loadedStores[std::size_t(i)].addMany(batch.data(), batch.size());
    }
    if (m_haveLoaded) {
        m_showLoaded = true;
        if (m_mode != Mode::Manual)
            m_mode = Mode::Loaded;
        m_liveButton->setChecked(false);
        m_loadedButton->show();
        m_loadedButton->setChecked(true);
        placeLiveButton();
    }
    markDirty();
}

void ChartView::endLoad(int dataLines)
{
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
    hideReadout();
    markDirty();
}

void ChartView::setBottomAxisAutomatic()
{
    m_showLoaded = false;
    m_mode = Mode::Follow;
    m_liveButton->setChecked(true);
    m_loadedButton->setChecked(false);
    hideReadout();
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
        if (m_readoutBox && m_readoutBox->isVisible())
            showReadout(m_readoutPos);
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
    m_plot->setGeometry(rect());
    m_plot->setViewport(m_plot->rect());
    placeLiveButton();
}

bool ChartView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_plot && event->type() == QEvent::Leave)
        hideReadout();
    return QWidget::eventFilter(watched, event);
}

void ChartView::placeLiveButton()
{
    m_liveButton->adjustSize();
    m_liveButton->move(width() - m_liveButton->width() - 4, 4);
    m_liveButton->raise();
    if (m_loadedButton) {
        m_loadedButton->adjustSize();
        m_loadedButton->move(m_liveButton->x() - m_loadedButton->width() - 2, 4);
        m_loadedButton->raise();
    }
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
    static_cast<TimeOfDayTicker *>(xAxis->ticker().data())
        ->setShowDay(std::floor(xr.lower) != std::floor(xr.upper));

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
    QVector<QCPGraphData> data;
    for (int i = 0; i < SeriesCount; ++i) {
        QCPGraph *g = m_graphs[static_cast<std::size_t>(i)];
        if (!m_active[std::size_t(i)]) {
            g->data()->clear();
            continue;
        }
        const SeriesStore &s = shownSeries(i);
        s.reduce(xr.lower, xr.upper, columns, m_reduced, cutsOf(s));
        data.resize(static_cast<qsizetype>(m_reduced.size()));
        for (std::size_t k = 0; k < m_reduced.size(); ++k)
            data[static_cast<qsizetype>(k)] = QCPGraphData(m_reduced[k].x, m_reduced[k].y);
        g->data()->set(data, true);
    }
    updateOverlayData(columns);
}

QString ChartView::dateTimeText(double x)
{
    qint64 day;
    int ms;
    splitDayNumber(std::round(x * 86400.0) / 86400.0, &day, &ms);
    const QString time = QTime::fromMSecsSinceStartOfDay(ms).toString(QStringLiteral("HH:mm:ss"));
    if (double(day) < CalendarFrom)
        return dayText(day) + QStringLiteral(", ") + time;
    return QDate(1899, 12, 30).addDays(day).toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time;
}

ChartView::Readout ChartView::readoutAt(double x) const
{
    Readout r;
    r.x = x;
    for (int i = 0; i < SeriesCount; ++i) {
        if (!m_active[std::size_t(i)])
            continue;
        ReadoutValue v;
        v.series = i;
        const SeriesStore &s = shownSeries(i);
        const std::size_t n = s.nearest(x);
        if (n != SeriesStore::npos) {
            // Between the neighbours on either side of x lies a gap: no value here.
            const std::size_t after = s.upperBound(x);
            const bool outage = after > 0 && after < s.size() && gapBetween(s.x(after - 1), s.x(after));
            if (!outage) {
                v.valid = true;
                v.x = s.x(n);
                v.y = s.y(n);
            }
        }
        // Where the clock went back, the second pass has a value of its own here.
        const SeriesStore &o = m_overlay[std::size_t(i)];
        if (overlayShown(i) && x >= o.x(0) && x <= o.x(o.size() - 1)) {
            const std::size_t after = o.upperBound(x);
            const auto cut = std::upper_bound(m_overlayStarts.begin(), m_overlayStarts.end(), o.x(after - 1));
            if (after == o.size() || cut == m_overlayStarts.end() || *cut > o.x(after)) {
                const std::size_t n2 = o.nearest(x);
                v.second = true;
                v.secondX = o.x(n2);
                v.secondY = o.y(n2);
            }
        }
        r.values.push_back(v);
    }
    return r;
}

QString ChartView::readoutText(const Readout &r) const
{
    const QLocale locale;
    QString html = QStringLiteral("<b>%1</b> %2").arg(dateTimeText(r.x).toHtmlEscaped(), offsetText(r.x).toHtmlEscaped());
    for (const ReadoutValue &v : r.values) {
        QString value = v.valid ? locale.toString(v.y, 'f', 2) : QStringLiteral("—");
        if (v.second)
            value += QStringLiteral(" / ") + locale.toString(v.secondY, 'f', 2);
        html += QStringLiteral("<br><span style=\"color:%1\">&#9632;</span> %2: %3 %4")
                    .arg(Looks[v.series].colour == QColor(255, 255, 0) ? OutlineColour.name()
                                                                      : Looks[v.series].colour.name(),
                         seriesTitle(v.series).toHtmlEscaped(), value, seriesUnit(v.series).toHtmlEscaped());
    }
    return html;
}

void ChartView::showReadout(const QPoint &pos)
{
    const QRect area = m_plot->axisRect()->rect();
    if (!area.contains(pos) || m_plot->xAxis->range().size() <= 0) {
        hideReadout();
        return;
    }
    m_readoutPos = pos;
    const double x = m_plot->xAxis->pixelToCoord(pos.x());
    m_readoutBox->setText(readoutText(readoutAt(x)));
    m_readoutBox->adjustSize();
    m_cursorLine->setGeometry(pos.x(), area.top(), 1, area.height());
    int left = pos.x() + 12;
    if (left + m_readoutBox->width() > area.right())
        left = pos.x() - 12 - m_readoutBox->width();
    const int top = std::clamp(pos.y() + 12, area.top(), std::max(area.top(), area.bottom() - m_readoutBox->height()));
    m_readoutBox->move(left, top);
    m_cursorLine->show();
    m_readoutBox->show();
    m_readoutBox->raise();
}

void ChartView::hideReadout()
{
    m_cursorLine->hide();
    m_readoutBox->hide();
}

ChartView::RangeStatistics ChartView::statistics(double from, double to) const
{
    RangeStatistics r;
    r.from = from;
    r.to = to;
    for (int i = 0; i < SeriesCount; ++i) {
        if (!m_active[std::size_t(i)])
            continue;
        SeriesStatistics st;
        st.series = i;
        SeriesStore::Moments m;
        bool any = false;
        // Both passes of a clock that went back count.
        for (const SeriesStore *s : std::array<const SeriesStore *, 2>{&shownSeries(i), overlayShown(i) ? &m_overlay[std::size_t(i)] : nullptr}) {
            if (!s)
                continue;
            const std::size_t first = s->lowerBound(from), last = s->upperBound(to);
            if (first >= last)
                continue;
            const SeriesStore::Extremes e = s->extremes(first, last);
            st.min = any ? std::min(st.min, e.min) : e.min;
            st.max = any ? std::max(st.max, e.max) : e.max;
            any = true;
            m.merge(s->moments(first, last));
        }
        if (any) {
            st.count = m.count;
            st.mean = m.mean;
            st.stddev = m.stddev();
        }
        r.points += st.count;
        r.series.push_back(st);
    }
    return r;
}

ChartView::RangeStatistics ChartView::visibleStatistics() const
{
    const QCPRange xr = m_plot->xAxis->range();
    return statistics(xr.lower, xr.upper);
}

void ChartView::setStatisticsShown(bool shown)
{
    for (QAction *a : actions())
        if (a->objectName() == QLatin1String("StatisticsAction"))
            a->setChecked(shown);
    m_statsPanel->setVisible(shown);
    if (shown)
        updateStatisticsPanel();
}

bool ChartView::isStatisticsShown() const
{
    return !m_statsPanel->isHidden();
}

void ChartView::updateStatisticsPanel()
{
    if (m_statsPanel->isHidden())
        return;
    const RangeStatistics r = visibleStatistics();
    const QLocale locale;
    auto num = [&locale](double v) { return locale.toString(v, 'f', 2); };
    QString html = QStringLiteral("<b>%1 – %2</b><br>%3: %4<table cellspacing=\"0\" cellpadding=\"1\">"
                                  "<tr><th></th><th>min</th><th>max</th><th>%5</th><th>σ</th><th>n</th></tr>")
                       .arg(dateTimeText(r.from), dateTimeText(r.to), text("punkty", "points"))
                       .arg(r.points)
                       .arg(text("średnia", "mean"));
    for (const SeriesStatistics &st : r.series) {
        const QColor c = st.series == 2 ? OutlineColour : Looks[st.series].colour;
        html += QStringLiteral("<tr><td style=\"color:%1\">%2</td>").arg(c.name(), seriesTitle(st.series).toHtmlEscaped());
        if (st.count == 0)
            html += QStringLiteral("<td colspan=\"4\" align=\"center\">—</td><td align=\"right\">0</td></tr>");
        else
            html += QStringLiteral("<td align=\"right\">%1</td><td align=\"right\">%2</td><td align=\"right\">%3</td>"
                                   "<td align=\"right\">%4</td><td align=\"right\">%5</td></tr>")
                        .arg(num(st.min), num(st.max), num(st.mean), num(st.stddev))
                        .arg(st.count);
    }
    html += QStringLiteral("</table>");
    m_statsPanel->setText(html);
    m_statsPanel->adjustSize();
    m_statsPanel->resize(m_statsPanel->width() + 8, m_statsPanel->height()); // bold heading runs wider
    const QRect area = m_plot->axisRect()->rect();
    m_statsPanel->move(area.left() + 6, area.top() + 6);
    m_statsPanel->raise();
}

void ChartView::setDialogs(Dialogs dialogs)
{
    m_dialogs = std::move(dialogs);
}

void ChartView::reportError(const QString &message)
{
    if (m_dialogs.showError)
        m_dialogs.showError(message);
    else
        QMessageBox::critical(window(), QString(), message);
}

bool ChartView::confirmTarget(const QString &path)
{
    if (!QFileInfo::exists(path))
        return true;
    if (m_dialogs.confirmReplace)
        return m_dialogs.confirmReplace(path);
    return QMessageBox::question(window(), QString(),
                                 text("Plik „%1” istnieje. Zastąpić go?", "The file \"%1\" exists. Replace it?")
                                     .arg(QDir::toNativeSeparators(path)))
           == QMessageBox::Yes;
}

void ChartView::addMenuAction(QAction *action)
{
    m_menu->addSeparator();
    m_menu->addAction(action);
}

void ChartView::showMenu(const QPoint &pos)
{
    hideReadout();
    m_menu->popup(m_plot->mapToGlobal(pos));
}

bool ChartView::savePicture(const QString &path, QSize size, QString *error)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (!size.isValid() || size.isEmpty())
        size = m_plot->size();
    QSaveFile file(path);
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        file.cancelWriting();
        return false;
    };
    if (suffix != QLatin1String("png") && suffix != QLatin1String("pdf") && suffix != QLatin1String("svg"))
        return fail(text("Nieznany format obrazu: „%1”", "Unknown picture format: \"%1\"").arg(suffix));
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    replotNow();
    bool ok = true;
    if (suffix == QLatin1String("png")) {
        const QPixmap pixmap = m_plot->toPixmap(size.width(), size.height());
        ok = pixmap.toImage().save(&file, "PNG");
    } else if (suffix == QLatin1String("pdf")) {
        QPdfWriter writer(&file);
        writer.setResolution(72); // one unit a point: the picture keeps its size in points
        writer.setPageSize(QPageSize(QSizeF(size), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setCreator(QCoreApplication::applicationName());
        QCPPainter painter(&writer);
        ok = painter.isActive();
        if (ok)
            m_plot->toPainter(&painter, size.width(), size.height());
    } else {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(size);
        svg.setResolution(96); // the pixel of web browsers and most viewers
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(titleText());
        QCPPainter painter(&svg);
        ok = painter.isActive();
        if (ok)
            m_plot->toPainter(&painter, size.width(), size.height());
    }
    if (!ok || file.error() != QFileDevice::NoError)
        return fail(file.errorString());
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

namespace {

// RFC 4180: a field with a comma, quote or line end goes in quotes, quotes doubled.
QByteArray csvField(const QString &field)
{
    QByteArray bytes = field.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') || bytes.contains('\r'))
        bytes = '"' + bytes.replace("\"", "\"\"") + '"';
    return bytes;
}

QByteArray isoDateTime(double x)
{
    QDateTime local = localDateTime(x);
    const int offset = local.offsetFromUtc();
    return local.toOffsetFromUtc(offset).toString(Qt::ISODateWithMs).toLatin1();
}

} // namespace

bool ChartView::saveCsv(const QString &path, bool visibleOnly, QString *error)
{
    const QCPRange xr = m_plot->xAxis->range();
    std::vector<int> columns;
    for (int i = 0; i < SeriesCount; ++i)
        if (!visibleOnly || m_active[std::size_t(i)])
            columns.push_back(i);
    // Both passes of a clock that went back, in x order, as one column.
    std::array<SeriesStore, SeriesCount> merged;
    auto source = [&](int i) -> const SeriesStore & {
        return overlayShown(i) ? merged[std::size_t(i)] : shownSeries(i);
    };
    for (int i : columns) {
        if (!overlayShown(i))
            continue;
        std::vector<SeriesStore::Point> points;
        for (const SeriesStore *s : std::array<const SeriesStore *, 2>{&shownSeries(i), &m_overlay[std::size_t(i)]}) {
            for (std::size_t k = 0; k < s->size(); ++k)
                points.push_back(s->point(k));
        }
        merged[std::size_t(i)].addMany(points.data(), points.size());
    }
    std::vector<std::size_t> at, end;
    for (int i : columns) {
        const SeriesStore &s = source(i);
        at.push_back(visibleOnly ? s.lowerBound(xr.lower) : 0);
        end.push_back(visibleOnly ? s.upperBound(xr.upper) : s.size());
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QByteArray out;
    out += csvField(text("Czas", "Time"));
    for (int i : columns)
        out += ',' + csvField(QStringLiteral("%1 [%2]").arg(seriesTitle(i), seriesUnit(i)));
    out += "\r\n";
    // One row per distinct x, the series merged in x order; a series without a
    // point at that x leaves its cell empty.
    const std::size_t n = columns.size();
    char number[32];
    for (;;) {
        double x = 0;
        bool any = false;
        for (std::size_t k = 0; k < n; ++k) {
            if (at[k] < end[k]) {
                const double v = source(columns[k]).x(at[k]);
                x = any ? std::min(x, v) : v;
                any = true;
            }
        }
        if (!any)
            break;
        out += isoDateTime(x);
        for (std::size_t k = 0; k < n; ++k) {
            out += ',';
            const SeriesStore &s = source(columns[k]);
            if (at[k] < end[k] && s.x(at[k]) == x) {
                // Shortest text that reads back to the same double, '.' whatever the locale.
                const auto r = std::to_chars(number, number + sizeof number, s.y(at[k]));
                out.append(number, r.ptr - number);
                ++at[k];
            }
        }
        out += "\r\n";
        if (out.size() > (1 << 20)) {
            if (file.write(out) != out.size())
                break;
            out.clear();
        }
    }
    if (!out.isEmpty())
        file.write(out);
    if (file.error() != QFileDevice::NoError || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

void ChartView::copyPicture()
{
    replotNow();
    QGuiApplication::clipboard()->setImage(m_plot->toPixmap().toImage());
}

namespace {

std::optional<QSize> askPictureSize(QWidget *parent, QSize current)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(text("Rozmiar obrazu", "Picture size"));
    auto *form = new QFormLayout(&dialog);
    auto *width = new QSpinBox(&dialog);
    auto *height = new QSpinBox(&dialog);
    for (QSpinBox *box : {width, height}) {
        box->setRange(100, 10000);
        box->setSuffix(QStringLiteral(" px"));
    }
    width->setValue(current.width());
    height->setValue(current.height());
    form->addRow(text("Szerokość:", "Width:"), width);
    form->addRow(text("Wysokość:", "Height:"), height);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return QSize(width->value(), height->value());
}

} // namespace

void ChartView::exportPicture()
{
    const QString filter = QStringLiteral("PNG (*.png);;PDF (*.pdf);;SVG (*.svg)");
    QString path = m_dialogs.saveFileName
                       ? m_dialogs.saveFileName(text("Zapisz obraz wykresu", "Save chart picture"), filter)
                       : QFileDialog::getSaveFileName(window(), text("Zapisz obraz wykresu", "Save chart picture"),
                                                      QString(), filter, nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty())
        return;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("pdf") && suffix != QLatin1String("svg"))
        path += QStringLiteral(".png");
    const std::optional<QSize> size = m_dialogs.pictureSize ? m_dialogs.pictureSize(m_plot->size())
                                                            : askPictureSize(window(), m_plot->size());
    if (!size || !confirmTarget(path))
        return;
    QString error;
    if (!savePicture(path, *size, &error))
        reportError(error);
}

void ChartView::exportCsv(bool visibleOnly)
{
    const QString filter = QStringLiteral("CSV (*.csv)");
    const QString caption = visibleOnly ? text("Zapisz widoczne dane", "Save visible data")
                                        : text("Zapisz wszystkie dane", "Save all data");
    QString path = m_dialogs.saveFileName ? m_dialogs.saveFileName(caption, filter)
                                          : QFileDialog::getSaveFileName(window(), caption, QString(), filter,
                                                                         nullptr, QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    if (!confirmTarget(path))
        return;
    QString error;
    if (!saveCsv(path, visibleOnly, &error))
        reportError(error);
}

} // namespace qvt
