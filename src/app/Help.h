#pragma once

#include <QString>

class QWidget;

namespace qvt {

// The operator's guide in the program's language (HTML).
QString helpHtml();

// Opens the guide over parent (F1); one window, raised when already open.
void showHelp(QWidget *parent);

} // namespace qvt
