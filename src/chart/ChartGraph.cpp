#include "ChartGraph.h"

#include <algorithm>
#include <cmath>

namespace qvt {

namespace {

// The pixel a coordinate rounds to: std::lround is a library call, once per
// point of every redraw. The point beyond either edge may lie far out on a
// zoomed span: held within int's range.
inline int pixelOf(double v)
{
    return int(std::floor(std::clamp(v, -1e9, 1e9) + 0.5));
}

} // namespace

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
    // A point with a NaN coordinate is a gap: no segment touches it. Points
    // on the pixel the line last reached only move that end within the pixel:
    // they ink nothing more, and a stroke each is what drawing costs.
    bool havePrevious = false;
    bool segmentEndsHere = false; // the last segment ends at previous
    QPointF previous;
    QPoint previousPixel;
    for (const QPointF &p : lines) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) {
            havePrevious = segmentEndsHere = false;
            continue;
        }
        const QPoint pixel(pixelOf(p.x()), pixelOf(p.y()));
        if (havePrevious && pixel == previousPixel) {
            if (segmentEndsHere)
                m_segments.last().setP2(p);
            previous = p;
            continue;
        }
        if (havePrevious) {
            m_segments.append(QLineF(previous, p));
            segmentEndsHere = true;
        }
        previous = p;
        previousPixel = pixel;
        havePrevious = true;
    }
    // Flat ends: a wide pen's square cap on every segment would reach past
    // each highest and lowest point, where the readings' line turns with a
    // join instead.
    const QPen pen = painter->pen();
    if (pen.widthF() > 1 && pen.capStyle() != Qt::FlatCap) {
        QPen flat = pen;
        flat.setCapStyle(Qt::FlatCap);
        painter->setPen(flat);
        painter->drawLines(m_segments);
        painter->setPen(pen);
        return;
    }
    painter->drawLines(m_segments);
}

} // namespace qvt
