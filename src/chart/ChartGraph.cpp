#include "ChartGraph.h"

#include <cmath>

namespace qvt {

void ColumnGraph::drawLinePlot(QCPPainter *painter, const QVector<QPointF> &lines) const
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

void ColumnGraph::drawLegendIcon(QCPPainter *painter, const QRectF &rect) const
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

void ColumnGraph::drawLines(QCPPainter *painter, const QVector<QPointF> &lines) const
{
    if (painter->antialiasing()) {
        QCPGraph::drawLinePlot(painter, lines);
        return;
    }
    m_segments.clear();
    // A point with a NaN coordinate is a gap: no segment touches it.
    bool havePrevious = false;
    QPointF previous;
    for (const QPointF &p : lines) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) {
            havePrevious = false;
            continue;
        }
        if (havePrevious)
            m_segments.append(QLineF(previous, p));
        previous = p;
        havePrevious = true;
    }
    painter->drawLines(m_segments);
}

} // namespace qvt
