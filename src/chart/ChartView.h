#pragma once

#include "SeriesStore.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <vector>

class QCustomPlot;
class QCPGraph;
class QCPTextElement;
class QToolButton;

namespace qvt {

// The chart page's chart: seven line series against the time of day.
//
// Every point is kept in a SeriesStore; at each redraw the graphs are given only
// the per-pixel-column extremes of the visible span, so drawing a week of
// readings costs what drawing a minute does. Adding points only marks the chart
// dirty; the redraw happens once per event-loop turn, and only while visible.
//
// The wheel zooms and dragging pans the time axis; while the view is zoomed or
// panned new points do not move it. A double-click, the "Live" button or the
// Home key return to the automatic span that follows the newest point.
//
// Window thread only.
class ChartView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int SeriesCount = 7;

    explicit ChartView(QWidget *parent = nullptr);
    ~ChartView() override;

    SeriesStore &series(int index);
    const SeriesStore &series(int index) const;
    // Inactive series keep their points but are not drawn, not listed in the
    // legend and not counted in the axis ranges.
    bool isSeriesActive(int index) const;

    void addPoint(int index, double x, double y);
    // A batch of points (a loaded file), merged in one pass.
    void addPoints(int index, const SeriesStore::Point *points, std::size_t count);
    // One measurement cycle: one point to each of the seven series.
    void addCyclePoints(double x, const std::array<double, SeriesCount> &y);
    void clearSeries(int index);

    // Back to the automatic time span that follows new points.
    void setBottomAxisAutomatic();
    bool isBottomAxisAutomatic() const { return m_follow; }

    void setTitleText(const QString &text);
    QString titleText() const;

    QCustomPlot *plot() const { return m_plot; }
    // Brings ranges and drawn data up to date and redraws now, visible or not.
    void replotNow();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void markDirty();
    void onTimer();
    void prepareReplot();
    void updateGraphData(int columns);
    void placeLiveButton();

    std::array<SeriesStore, SeriesCount> m_series;
    std::array<QCPGraph *, SeriesCount> m_graphs{};
    QCustomPlot *m_plot = nullptr;
    QCPTextElement *m_title = nullptr;
    QToolButton *m_liveButton = nullptr;
    QTimer m_timer;
    std::vector<SeriesStore::Point> m_reduced;
    bool m_dirty = false;
    bool m_follow = true;
    bool m_settingRange = false;
    int m_reducedColumns = 0;
};

} // namespace qvt
