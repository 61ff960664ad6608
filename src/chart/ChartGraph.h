#pragma once

#include <qcustomplot.h>

namespace qvt {

// A graph whose data is already reduced to a few points per part of a pixel
// column. Its line is drawn aliased, as separate segments in one call:
// per-segment calls and stroking the whole polyline with joins cost far more
// than the pixels. The segments keep their points' own places within the
// column: a line bent to one vertical per column inks other pixels than the
// readings' line wherever it runs steeply or two lines cross.
class ColumnGraph : public QCPGraph
{
public:
    using QCPGraph::QCPGraph;

    // Parts of a pixel column each reduced to its first, lowest, highest and
    // last point: with two, the drawn line stays within half a pixel of where
    // the readings' line runs through the column.
    static constexpr int SubColumns = 2;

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
