#include "ErrorBox.h"

#include "AppTexts.h"

#include <QMessageBox>

namespace qvt {

QString withFullStop(const QString &message)
{
    return message.endsWith(QLatin1Char('.')) ? message : message + QLatin1Char('.');
}

BoxHooks &boxHooks()
{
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

void showInfoBox(QWidget *parent, const QString &title, const QString &text)
{
    if (boxHooks().info) {
        boxHooks().info(title, text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace qvt
