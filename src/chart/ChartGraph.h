#pragma once

#include <qcustomplot.h>

namespace qvt {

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
    void drawLinePlot(QCPPainter *painter, const QVector<QPointF> &lines) const override;
    void drawLegendIcon(QCPPainter *painter, const QRectF &rect) const override;

private:
    void drawLines(QCPPainter *painter, const QVector<QPointF> &lines) const;

    QColor m_outline;
    mutable QVector<QLineF> m_segments;
};

} // namespace qvt
