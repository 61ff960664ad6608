#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace qvt {

// The message with a full stop appended when it does not already end with one.
QString withFullStop(const QString &message);

// The standard error box: titled with the application title, error icon, OK.
void showErrorBox(QWidget *parent, const QString &message);

// An information box with OK only (the identity reply).
void showInfoBox(QWidget *parent, const QString &title, const QString &text);

// The same boxes without waiting: shown over parent and back at once. For
// what the session tells while it connects, measures or recovers: a box
// that waited (a nested event loop) would hold the handler that showed it,
// and whatever that handler was still to do.
void openErrorBox(QWidget *parent, const QString &message);
void openInfoBox(QWidget *parent, const QString &title, const QString &text);

// Tests replace the boxes so that nothing waits for a click.
enum class UnwrittenChoice { Retry, SaveElsewhere, Discard, Cancel };

struct BoxHooks
{
    std::function<void(const QString &text)> error;
    std::function<void(const QString &title, const QString &text)> info;
    std::function<UnwrittenChoice(const QString &text)> unwritten;
    std::function<QString()> saveFileName;
    std::function<bool(const QString &text)> confirm;
};

// A question with "yes" and "no" buttons; "no" is the default and Escape.
// True when the operator chose "yes".
bool askConfirmation(QWidget *parent, const QString &text, const QString &yes, const QString &no);

// Closing with readings not yet in the log: what to do with them.
UnwrittenChoice askUnwritten(QWidget *parent, const QString &text);
// Where to save them; empty when the operator gave up.
QString askSaveFileName(QWidget *parent);
BoxHooks &boxHooks();

} // namespace qvt
