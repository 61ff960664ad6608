#pragma once

class QWidget;

namespace qvt {

// Finishes a window built with the English translations installed: the
// chart title, and label sizes for the longer English.
// Start-up calls it when the English caption set is chosen; tests call it on
// any window built that way.
// wholeInterface: English chosen at run time (--language en, the window's
// setting), which makes English also the form's captions that the build's
// caption set keeps Polish.
void applyEnglishTexts(QWidget *window, bool wholeInterface = false);

} // namespace qvt
