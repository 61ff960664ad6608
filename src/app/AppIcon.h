#pragma once

#include <QIcon>

namespace qvt {

// The window icon, drawn at 32 x 32 and 16 x 16: a cooled mirror with a dew drop.
QIcon appIcon();

} // namespace qvt
