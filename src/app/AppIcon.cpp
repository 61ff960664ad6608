#include "AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace qvt {

void paintAppIcon(QPainter &p, qreal size)
{
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size / 32.0;
    // mirror: a silver bar with a blue cooling foot
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 128, 128));
    p.drawRect(QRectF(4 * s, 26 * s, 24 * s, 5 * s));
    p.setBrush(QColor(192, 192, 192));
    p.drawRect(QRectF(2 * s, 22 * s, 28 * s, 4 * s));
    // dew drop
    QPainterPath drop;
    drop.moveTo(16 * s, 1 * s);
    drop.cubicTo(22 * s, 9 * s, 25 * s, 13 * s, 25 * s, 16 * s);
    drop.arcTo(QRectF(7 * s, 7 * s, 18 * s, 14 * s), 0, -180);
    drop.cubicTo(7 * s, 13 * s, 10 * s, 9 * s, 16 * s, 1 * s);
    p.setBrush(QColor(0, 0, 255));
    p.drawPath(drop);
    p.setBrush(QColor(255, 255, 255, 180));
    p.drawEllipse(QRectF(11 * s, 11 * s, 4 * s, 4 * s));
}

static QPixmap drawIcon(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paintAppIcon(p, size);
    return pm;
}

QIcon appIcon()
{
    QIcon icon;
    icon.addPixmap(drawIcon(32));
    icon.addPixmap(drawIcon(16));
    return icon;
}

} // namespace qvt
