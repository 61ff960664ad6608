#pragma once

#include "ChartView.h"

#include <QPoint>

class QCustomPlot;
class QFrame;
class QLabel;

namespace qvt {

// The cursor readout: a line at the cursor and a box with the time and the
// nearest value of each shown series. Overlays, not plot items: the readout
// moves without a replot and never shows in an exported picture.
class ChartReadout
{
public:
    ChartReadout(const ChartView &view, QCustomPlot *plot);

    ChartView::Readout valuesAt(double x) const;
    QString text(const ChartView::Readout &readout) const;

    // The cursor stands at pos on the plot; outside the axis rect it hides.
    void showAt(const QPoint &pos);
    // The axis moved under a still cursor: show the time now under it.
    void refresh();
    void hide();
    bool isShown() const;

private:
    const ChartView &m_view;
    QCustomPlot *m_plot;
    QFrame *m_line;
    QLabel *m_box;
    QPoint m_pos;
};

} // namespace qvt
