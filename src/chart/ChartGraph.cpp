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

} // namespace qvt
