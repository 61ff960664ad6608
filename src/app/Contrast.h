#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace qvt {

// Contrast ratio of two colours by the WCAG formula, 1 to 21.
double contrastRatio(const QColor &a, const QColor &b);

// The wanted colour, made lighter or darker just enough to read at 4.5:1 on
// the background: the same hue on a light and on a dark palette.
QColor readableOn(const QColor &wanted, const QColor &background, double minimum = 4.5);

// A style sheet "color: ..." for our own coloured text on the widget's
// window background, as its palette has it now.
QString readableStyle(const QWidget *widget, const QColor &wanted);

// Qt polishes a widget again on every setStyleSheet, the same sheet or not:
// texts that change each reading set theirs through this.
void setStyleSheetIfChanged(QWidget *widget, const QString &sheet);

} // namespace qvt

namespace qvt {

// A desktop that asks for a dark theme (GTK_THEME "...:dark") gets a dark
// palette: Qt alone does not follow it here.
void applyDesktopPalette();

} // namespace qvt
