#pragma once

#include "ChartView.h"

class QLabel;

namespace qvt {

// The statistics of a time range over the shown series, and the panel beside
// the plot that shows those of the visible range.
class ChartStatistics
{
public:
    ChartStatistics(const ChartView &view, QWidget *panelParent);

    // Of the stored points with from <= x <= to, both passes of a clock that
    // went back counted.
    ChartView::RangeStatistics compute(double from, double to) const;
    QString text(const ChartView::RangeStatistics &r) const;

    QLabel *panel() const { return m_panel; }
    void update(double from, double to);

private:
    const ChartView &m_view;
    QLabel *m_panel;
};

} // namespace qvt
