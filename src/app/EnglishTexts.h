#pragma once

class QWidget;

namespace qvt {

// Replaces the window's captions, the alarm-mode items and the chart title
// by the English set, in this order. Start-up calls it when the program is
// built with the English caption set; tests call it on any window.
void applyEnglishTexts(QWidget *window);

} // namespace qvt
