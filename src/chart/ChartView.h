#pragma once

#include "CsvText.h"
#include "SeriesStore.h"

#include <QColor>
#include <QDateTime>
#include <QPointer>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QCustomPlot;
class QCPGraph;
class QCPTextElement;
class QFrame;
class QLabel;
class QMenu;
class QToolButton;

namespace qvt {

class ChartLoadBuilder;
class ChartReadout;
class ChartStatistics;

// The chart page's chart: seven line series against the time of day.
//
// Every point is kept in a SeriesStore; at each redraw the graphs are given only
// the per-pixel-column extremes of the visible span, so drawing a week of
// readings costs what drawing a minute does. Adding points only marks the chart
// dirty; the redraw happens once per event-loop turn, and only while visible.
//
// The wheel zooms and dragging pans the time axis; while the view is zoomed or
// panned new points do not move it. A double-click, the "Live" button or the
// Home key return to the automatic span that follows the newest point. After a
// file load the view shows the loaded span until "Live" is pressed. In its
// own window a double click returns to the automatic span as before.
//
// Hovering shows the time and the nearest value of each shown series; clicking
// a legend entry hides or shows its series; the right-click menu exports the
// picture or the data and switches the statistics panel beside the plot.
// F11 or the menu opens the chart in a window of its own (a double click on
// the plot too, while the chart is on its page); closing that window brings
// it back to its place.
//
// Window thread only.
class ChartView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int SeriesCount = 7;
    // The relative humidity where readouts, statistics and exports name a
    // series: kept beside the seven, on an axis of its own.
    static constexpr int HumiditySeries = SeriesCount;

    explicit ChartView(QWidget *parent = nullptr);
    ~ChartView() override;

    SeriesStore &series(int index);
    const SeriesStore &series(int index) const;
    // Whether the series is shown now: the form's active flags at the start,
    // then the operator's legend clicks. A series not shown keeps its points
    // but is not drawn and counts in no range and no statistics.
    bool isSeriesActive(int index) const;
    void setSeriesActive(int index, bool active);
    QString seriesTitle(int index) const;
    // The operator's language chosen at run time names the series in it too;
    // otherwise the legend keeps the form's short titles.
    void setTitlesTranslated(bool translated);
    QColor seriesColour(int index) const;
    QString seriesUnit(int index) const;

    void addPoint(int index, double x, double y);
    // A batch of points, merged in one pass.
    void addPoints(int index, const SeriesStore::Point *points, std::size_t count);
    // One measurement cycle: one point to each of the seven series. A cycle
    // earlier than the newest live one (the local clock went back: a clock
    // step or the end of summer time) starts a second pass over times already
    // drawn: its points are kept and drawn apart (secondPass), as a line of
    // their own, until the cycles are past the newest earlier one again. So no
    // line joins the two passes and none runs back in time.
    void addCyclePoints(double x, const std::array<double, SeriesCount> &y);
    // The relative humidity of a cycle [%], on the right-hand axis (0 to 100 %).
    void addHumidityPoint(double x, double percent);
    QCPGraph *humidityGraph() const { return m_humidityGraph; }
    // Its points, kept and reduced per pixel column like the seven's.
    const SeriesStore &humidity() const { return m_humidity; }
    bool humidityShown() const;
    // What a legend entry stands for, in plain words (its tooltip).
    static QString plainSeriesName(int index);
    // Readings of earlier runs, read back when measuring starts: merged into
    // the live series (they count for readout, statistics and export), with
    // a break at each restart.
    void addHistory(const std::array<QVector<QPointF>, SeriesCount> &series, const QVector<double> &restarts);
    // The wall clock stepped: the reading at x is the first after the step.
    // No line joins it to the one before. (A step back needs no call: the
    // second pass starts by itself; the call only adds a break there.)
    void addBreak(double x);
    // The second pass of series index (empty unless the clock went back).
    const SeriesStore &secondPass(int index) const { return m_overlay.at(std::size_t(index)); }
    // Times where the clock went back within the second pass: the line
    // breaks there too.
    const std::vector<double> &secondPassBreaks() const { return m_overlayStarts; }
    void clearSeries(int index);

    // The readings stopped at x (the port was lost): no line joins the last
    // point before x to the first one at or after it. A gap is no value: it
    // changes neither the readout's values nor the statistics.
    void addGap(double x);
    // The same at the present local time.
    void addGap();
    const std::vector<double> &gaps() const { return m_gaps; }
    // Whether a gap lies between the points at a and b.
    bool gapBetween(double a, double b) const;

    // A chart file load. The file's points go to stores of their own, never
    // into the live series: beginLoad forgets the previous load's points;
    // addLoadedPoints adds one batch; endLoad shows the loaded span when any
    // line was read. Between beginLoad and endLoad the batches are built into
    // those stores off the window thread and taken in at endLoad in one move,
    // so a load costs the window next to nothing whatever the file's size. While the loaded span is shown, series 1 and 2 are drawn
    // (and read out, counted, exported) from the file alone, as a load
    // empties series 1; "Live" brings back the live series whole, and
    // showLoaded() the loaded span, until the next load.
    void beginLoad();
    void addLoadedPoints(const QVector<QPointF> &series1, const QVector<QPointF> &series2);
    void endLoad(int dataLines);
    void showLoaded();
    bool hasLoaded() const { return m_haveLoaded; }
    bool isLoadedShown() const { return m_showLoaded; }
    const SeriesStore &loadedSeries(int index) const { return m_loadedStores.at(std::size_t(index)); }
    // What series index holds in the view now: the loaded file's points for
    // series 1 and 2 while the loaded span is shown, else the live ones.
    const SeriesStore &shownSeries(int index) const;
    // Whether series index has a second pass in the view now.
    bool overlayShown(int index) const;
    // The offset from UTC as "UTC+01:00"; both offsets where the local time
    // x occurs twice (the end of summer time) and both passes are drawn.
    QString offsetText(double x) const;

    // Back to the automatic time span that follows new points.
    void setBottomAxisAutomatic();
    bool isBottomAxisAutomatic() const { return m_mode == Mode::Follow; }

    void setTitleText(const QString &text);
    QString titleText() const;

    // What the cursor readout shows for time x.
    struct ReadoutValue
    {
        int series = 0;
        bool valid = false; // false: no point, or x lies inside a gap
        double x = 0;
        double y = 0;
        // The second pass where the clock went back: its value at x too.
        bool second = false;
        double secondX = 0;
        double secondY = 0;
    };
    struct Readout
    {
        double x = 0;
        std::vector<ReadoutValue> values; // shown series, in series order
    };
    Readout readoutAt(double x) const;
    QString readoutText(const Readout &readout) const; // the box's rich text

    struct SeriesStatistics
    {
        int series = 0;
        std::size_t count = 0;
        double min = 0;
        double max = 0;
        double mean = 0;
        double stddev = 0; // sample standard deviation; 0 below two points
    };
    struct RangeStatistics
    {
        double from = 0;
        double to = 0;
        std::size_t points = 0;                 // over all shown series
        std::vector<SeriesStatistics> series; // shown series, in series order
    };
    // Of the stored points with from <= x <= to, for the shown series.
    RangeStatistics statistics(double from, double to) const;
    RangeStatistics visibleStatistics() const;
    void setStatisticsShown(bool shown);
    bool isStatisticsShown() const;

    // The day-number x as the date (or load day) and time to the second.
    static QString dateTimeText(double x);

    // The operator's choices behind the menu, replaceable so tests run without dialogs.
    struct Dialogs
    {
        // A file name to save to (empty: cancelled); filters as QFileDialog's,
        // proposed the name offered, selectedFilter in and out.
        std::function<QString(const QString &caption, const QString &filters, const QString &proposed,
                              QString *selectedFilter)>
            saveFileName;
        std::function<std::optional<QSize>(QSize current)> pictureSize; // PNG only
        std::function<bool(const QString &path)> confirmReplace;
        std::function<void(const QString &message)> showError;
    };
    void setDialogs(Dialogs dialogs);

    // Where exports are proposed: the data folder (empty: the current one),
    // and the connected instrument's serial number (empty: none known).
    void setExportFolder(const QString &folder) { m_exportFolder = folder; }
    void setInstrumentSerial(const QString &serial) { m_exportSerial = serial; }
    // "<folder>/qvt-<serial>-<yyyyMMdd-HHmmss>.<suffix>".
    QString proposedFileName(const QString &suffix, const QDateTime &now) const;

    // Picture of the chart, its format from the suffix (png, pdf, svg); an
    // invalid size: the plot's (PDF and SVG in points). The menu asks a size
    // for PNG only.
    // Written under a temporary name and renamed when complete.
    bool savePicture(const QString &path, QSize size, QString *error = nullptr);
    // CSV (UTF-8): ISO 8601 local time with offset, one column per series
    // with its unit. visibleOnly: the shown series over the visible span;
    // else all series, all points.
    bool saveCsv(const QString &path, bool visibleOnly, const CsvDialect &dialect, QString *error = nullptr);
    bool saveCsv(const QString &path, bool visibleOnly, QString *error = nullptr)
    {
        return saveCsv(path, visibleOnly, CsvDialect::rfc4180(), error);
    }
    void copyPicture();
    // The menu's paths: ask, confirm a replace, save, report a failure.
    void exportPicture();
    void exportCsv(bool visibleOnly);

    // The chart in a resizable top-level window of its own, the same widget
    // with the same data; closing the window puts it back where it was.
    void openWindow();
    void closeWindow();
    bool isInOwnWindow() const { return m_window != nullptr; }
    QWidget *ownWindow() const { return m_window; }

    // An action of the window's own in the chart's right-click menu.
    void addMenuAction(QAction *action);

    QCustomPlot *plot() const { return m_plot; }
    // Brings ranges and drawn data up to date and redraws now, visible or not.
    void replotNow();

    // Beyond this many bytes held for points the oldest live points leave the
    // chart (they stay in the files); 0 keeps every point. 1 GiB at first.
    void setMemoryLimit(std::size_t bytes)
    {
        m_memoryLimit = bytes;
        m_cyclesUntilMemoryCheck = 0;
    }
    std::size_t memoryLimit() const { return m_memoryLimit; }
    // Bytes held for the points of every series: live, second pass and loaded.
    std::size_t memoryBytes() const;

signals:
    // The oldest live points left the chart: a sentence for the operator and
    // the event's details (the new first time, the limit).
    void trimmed(const QString &message, const QString &details);
    // An export the operator asked for is in its file (said on the chart too, for a few seconds).
    void exported(const QString &path);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Mode { Follow, Loaded, Manual };

    void buildMenu();
    void markDirty();
    void onTimer();
    void prepareReplot();
    void updateGraphData(int columns);
    void placeChildren();
    void showLoadedSpan();
    void updateLegendAndAxisLabel();
    void updateStatisticsPanel();
    void showMenu(const QPoint &pos);
    QString askSavePath(const QString &caption, const QString &filters, const QString &suffix,
                        QString *selectedFilter);
    bool confirmTarget(const QString &path);
    void reportError(const QString &message);
    void reportSaved(const QString &path);
    std::vector<std::size_t> cutsOf(const SeriesStore &s) const;
    std::vector<std::size_t> overlayCutsOf(const SeriesStore &s) const;
    QCPGraph *makeGraph(int index);
    void updateOverlayData(int columns);
    void keepWithinMemoryLimit();

    std::array<SeriesStore, SeriesCount> m_series;
    std::array<QCPGraph *, SeriesCount> m_graphs{};
    std::array<bool, SeriesCount> m_active{};
    bool m_titlesTranslated = false;
    std::vector<double> m_gaps; // ascending
    QCustomPlot *m_plot = nullptr;
    QCPTextElement *m_title = nullptr;
    QToolButton *m_liveButton = nullptr;
    std::unique_ptr<ChartReadout> m_readout;
    std::unique_ptr<ChartStatistics> m_stats;
    int m_statsWidth = 0; // the panel only grows while shown, so the plot does not jitter
    QMenu *m_menu = nullptr;
    Dialogs m_dialogs;
    QString m_exportFolder;
    QLabel *m_notice = nullptr; // "Zapisano: file", passing
    QCPGraph *m_humidityGraph = nullptr; // after the seven: its own right-hand axis
    SeriesStore m_humidity;
    QString m_exportSerial;
    // The chart's own window, and where the chart stood before it.
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_homeParent;
    QRect m_homeGeometry;
    QTimer m_timer;
    std::vector<SeriesStore::Point> m_reduced;
    std::array<SeriesStore, SeriesCount> m_overlay;
    std::array<QCPGraph *, SeriesCount> m_overlayGraphs{};
    std::vector<double> m_overlayStarts; // ascending
    double m_overlayUntil = -1;   // cycles up to this x go to the second pass
    double m_lastOverlayX = -1;
    bool m_inOverlay = false;     // the latest cycle went to the second pass
    double m_lastLiveX = -1;      // the newest live cycle
    // Series 1 and 2 of the latest load.
    std::array<SeriesStore, 2> m_loadedStores;
    std::unique_ptr<ChartLoadBuilder> m_loadBuilder; // between beginLoad and endLoad
    QToolButton *m_loadedButton = nullptr;
    bool m_showLoaded = false;
    double m_loadedLo = 0;
    double m_loadedHi = 0;
    bool m_haveLoaded = false;
    bool m_loading = false;
    bool m_dirty = false;
    Mode m_mode = Mode::Follow;
    bool m_settingRange = false;
    int m_reducedColumns = 0;
    std::size_t m_memoryLimit = std::size_t(1) << 30;
    std::ptrdiff_t m_cyclesUntilMemoryCheck = 0;
};

} // namespace qvt
