#pragma once

class QWidget;

namespace qvt {

// Finishes a window built with the English translations installed: the
// chart title, and label sizes for the longer English.
// Start-up calls it when the English caption set is chosen; tests call it on
// any window built that way.
void applyEnglishTexts(QWidget *window);

} // namespace qvt
