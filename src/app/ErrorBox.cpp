/*
 * Shows the program's message boxes and save dialog, but first routes each one to a replaceable
 * hook in the single BoxHooks object, so tests can answer without a click. The show and ask
 * functions wait in a nested event loop through exec(). The open functions instead create a heap
 * box that deletes itself on close, and return at once. Error texts get their full stop before
 * either path, so a hook sees the same text the box would show.
 */
#include "ErrorBox.h"

#include "AppTexts.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QPushButton>

namespace qvt {

namespace {

// The boxes' own texts: one context for the translations.
struct BoxTexts
{
    // Gives BoxTexts a tr() under the qvt::ErrorBox context, so the button and filter texts below
    // are looked up there.
    Q_DECLARE_TR_FUNCTIONS(qvt::ErrorBox)
};

} // namespace

QString withFullStop(const QString &message)
{
    // Example: "Port lost" becomes "Port lost." and "Done." comes back unchanged; an empty message
    // becomes ".".
    return message.endsWith(QLatin1Char('.')) ? message : message + QLatin1Char('.');
}

BoxHooks &boxHooks()
{
    // A function-local static, built on first use and shared by every caller for the rest of the
    // run, so hooks set by a test stay in force until it clears them.
    static BoxHooks hooks;
    return hooks;
}

void showErrorBox(QWidget *parent, const QString &message)
{
    const QString text = withFullStop(message);
    if (boxHooks().error) {
        boxHooks().error(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, AppTitle, text, QMessageBox::Ok, parent);
    box.exec();
}

// A box narrower than its title has the title cut short in the title bar
// (a one-word text under a long title): room for the title and the bar's
// buttons, the bar's font being larger than the box's.
void widenForTitle(QMessageBox *box)
{
    auto *grid = qobject_cast<QGridLayout *>(box->layout());
    // A layout other than a grid is left as it is, and the box keeps its own width.
    if (!grid)
        return;
    // Example: a title 200 pixels wide in the box's font asks for 200*3/2+120 = 420 pixels. The
    // extra half allows for the larger title-bar font, and the fixed 120 allows for the bar's
    // buttons.
    const int width = box->fontMetrics().horizontalAdvance(box->windowTitle()) * 3 / 2 + 120;
    // The spacer goes in a new row below everything else and spans all columns, so it widens the
    // box without moving its contents.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

void showInfoBox(QWidget *parent, const QString &title, const QString &text)
{
    if (boxHooks().info) {
        boxHooks().info(title, text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
    widenForTitle(&box);
    box.exec();
}

namespace {

void openBox(QMessageBox::Icon icon, QWidget *parent, const QString &title, const QString &text)
{
    // The box is created on the heap because this function returns long before the operator
    // answers; WA_DeleteOnClose frees it once dismissed.
    auto *box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    widenForTitle(box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() shows the box window-modal and returns without waiting.
    box->open();
}

} // namespace

void openErrorBox(QWidget *parent, const QString &message)
{
    const QString text = withFullStop(message);
    if (boxHooks().error) {
        boxHooks().error(text);
        return;
    }
    openBox(QMessageBox::Critical, parent, AppTitle, text);
}

void openInfoBox(QWidget *parent, const QString &title, const QString &text)
{
    if (boxHooks().info) {
        boxHooks().info(title, text);
        return;
    }
    openBox(QMessageBox::NoIcon, parent, title, text);
}

UnwrittenChoice askUnwritten(QWidget *parent, const QString &text)
{
    if (boxHooks().unwritten)
        return boxHooks().unwritten(text);
    QMessageBox box(QMessageBox::Warning, AppTitle, text, QMessageBox::NoButton, parent);
    QPushButton *retry = box.addButton(BoxTexts::tr("Spróbuj ponownie"), QMessageBox::AcceptRole);
    QPushButton *save = box.addButton(BoxTexts::tr("Zapisz w innym pliku..."), QMessageBox::ActionRole);
    QPushButton *discard = box.addButton(BoxTexts::tr("Odrzuć odczyty"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(BoxTexts::tr("Nie zamykaj"), QMessageBox::RejectRole);
    // Enter picks retry. Escape and the title bar's close button pick the last button, which falls
    // through to Cancel.
    box.setDefaultButton(retry);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == retry)
        return UnwrittenChoice::Retry;
    if (box.clickedButton() == save)
        return UnwrittenChoice::SaveElsewhere;
    if (box.clickedButton() == discard)
        return UnwrittenChoice::Discard;
    // The last button, or any answer not matched above, keeps the window open.
    return UnwrittenChoice::Cancel;
}

bool askConfirmation(QWidget *parent, const QString &text, const QString &yes, const QString &no)
{
    if (boxHooks().confirm)
        return boxHooks().confirm(text);
    QMessageBox box(QMessageBox::Warning, AppTitle, text, QMessageBox::NoButton, parent);
    QPushButton *go = box.addButton(yes, QMessageBox::AcceptRole);
    QPushButton *stay = box.addButton(no, QMessageBox::RejectRole);
    // The no button is both default and Escape, so neither Enter nor closing the box confirms by
    // accident.
    box.setDefaultButton(stay);
    box.setEscapeButton(stay);
    box.exec();
    // Only a click on the yes button gives true.
    return box.clickedButton() == go;
}

QString askSaveFileName(QWidget *parent)
{
    if (boxHooks().saveFileName)
        return boxHooks().saveFileName();
    // The dialog returns an empty string when cancelled, which callers take as the operator giving
    // up.
    return QFileDialog::getSaveFileName(parent, AppTitle, QString(),
                                        BoxTexts::tr("Pliki tekstowe (*.txt);;Wszystkie pliki (*)"));
}

} // namespace qvt
