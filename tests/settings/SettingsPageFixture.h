#pragma once

// The Settings page as the program has it: the main window's form, so the
// settings code finds the form's own lists, items and initial texts by
// object name. A reordered item in the form shows up here as a wrong code.

#include "ui_MainWindow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>

namespace qvt::test {

class SettingsPageFixture : public QWidget
{
public:
    SettingsPageFixture()
    {
        ui.setupUi(this);
        // The form's threshold and limit edits start empty; a test sets the
        // ones it is about, the rest hold 0 as after a settings read.
        for (QLineEdit *e : {ui.Edit5, ui.Edit16, ui.Edit17, ui.Edit18, ui.Edit1, ui.Edit2,
                             ui.Edit3, ui.Edit4, ui.Edit12})
            e->setText(QStringLiteral("0"));
    }

    QComboBox *combo(const QString &name) const { return findChild<QComboBox *>(name); }
    QLineEdit *lineEdit(const QString &name) const { return findChild<QLineEdit *>(name); }

    // "ComboBox1=ppmV" selects that item ("ComboBox1=-1" no item);
    // "Edit5=12.5" sets the text.
    void set(const QString &assignment)
    {
        const QString name = assignment.section('=', 0, 0);
        const QString value = assignment.section('=', 1);
        if (QComboBox *box = combo(name))
            box->setCurrentIndex(value == "-1" ? -1 : box->findText(value));
        else
            lineEdit(name)->setText(value);
    }

    // What a control shows: an edit's text, a list's item or "<none>".
    QString shown(const QString &name) const
    {
        if (QComboBox *box = combo(name))
            return box->currentIndex() < 0 ? QStringLiteral("<none>") : box->currentText();
        return lineEdit(name)->text();
    }

    Ui::MainWindow ui;
};

} // namespace qvt::test
