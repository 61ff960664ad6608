#pragma once

#include <QIcon>

class QPainter;

namespace qvt {

// The window icon, drawn at 32 x 32 and 16 x 16: a cooled mirror with a dew drop.
QIcon appIcon();

// Paints the icon into a size x size square; the package exports it from this.
void paintAppIcon(QPainter &p, qreal size);

} // namespace qvt
