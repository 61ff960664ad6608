#pragma once

// A stand-in for the Settings page of the main window: the lists and edits the
// settings code finds by object name, with the form's items and initial texts.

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
        const QStringList units{"°Cdp", "°Fdp", "ppmV", "gm-3", "%Rh", "°C", "°F", "°C-°Cdp", "°F-°Fdp"};
        const QStringList alarmModes{"0 wyłączony", "1 górny", "2 dolny", "3 pomiędzy",
                                     "4 poza", "5 górny z histerezą", "6 dolny z histerezą"};
        const QStringList ranges{"0-20mA", "4-20mA"};
        const QStringList intervals{"OFF", "1min", "2min", "5min", "10min", "15min", "30min",
                                    "1h", "2h", "4h", "6h", "12h", "24h"};
        const QStringList hiddenUnits{"°Cdp", "°Fdp", "g/m3", "%Rh", "aw", "°C", "°F", "t-tdp"};

        list("ComboBox1", units);
        list("ComboBox10", {"°C", "°F"});
        list("ComboBox7", alarmModes);
        list("ComboBox9", alarmModes);
        list("ComboBox12", {"OFF", "AL1", "AL2", "AL1&AL2"});
        list("ComboBox2", ranges);
        list("ComboBox5", ranges);
        list("ComboBox11", {"Loop", "Stop"});
        list("ComboBox13", intervals);
        list("ComboBox14", intervals);
        list("ComboBox15", intervals);
        for (const char *name : {"ComboBox3", "ComboBox4", "ComboBox6", "ComboBox8"})
            list(name, hiddenUnits);
        for (const char *name : {"Edit5", "Edit16", "Edit17", "Edit18", "Edit1", "Edit2", "Edit3",
                                 "Edit4", "Edit12"})
            edit(name, "0");
        edit("Edit32", "22.5");
        edit("Edit33", "1.00");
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

private:
    void list(const char *name, const QStringList &items)
    {
        auto *box = new QComboBox(this);
        box->setObjectName(name);
        // As on the form: the operator may type into every list.
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->addItems(items);
    }
    void edit(const char *name, const char *text)
    {
        auto *e = new QLineEdit(QString::fromUtf8(text), this);
        e->setObjectName(name);
    }
};

} // namespace qvt::test
