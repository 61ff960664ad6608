#pragma once

#include "AlarmRules.h"
#include "InstrumentSettings.h"

#include <QDialog>
#include <QLocale>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace qvt {

// The rule file's editor: the rules (add, change, remove, or take one of the
// instrument's two alarms), the system alarms' delays and the command
// notice; Test runs the notices once; Save writes the file whole or not at
// all. Typed numbers take either decimal mark; an error names the rule and
// the field in the interface's language.
class AlarmRuleEditor : public QDialog
{
    Q_OBJECT
public:
    AlarmRuleEditor(QString path, const QLocale &locale, std::optional<InstrumentSettings> instrument, QWidget *parent = nullptr);

    // Reads the file (a missing one is an empty set); false with the reason when it does not read.
    bool load(QString *error);
    // What the form holds, or the first error (in the interface's language).
    std::optional<AlarmRuleSet> collect(QString *error);
    // Validates and writes; an error box says what is wrong and nothing is written.
    bool save();

    // The test of the notices with the command the form holds.
    std::function<void(const std::optional<CommandNotice> &command)> onTest;

    QListWidget *rules = nullptr;
    QPushButton *addButton = nullptr, *removeButton = nullptr, *takeAlarm1 = nullptr, *takeAlarm2 = nullptr;
    QLineEdit *ruleId = nullptr;
    QComboBox *quantity = nullptr, *condition = nullptr, *level = nullptr;
    QLineEdit *limit = nullptr, *low = nullptr, *high = nullptr, *rate = nullptr, *window = nullptr, *delay = nullptr,
              *deadband = nullptr;
    QCheckBox *mustAcknowledge = nullptr;
    QLineEdit *noReplyDelay = nullptr, *portLostDelay = nullptr, *brokerDelay = nullptr, *diskLow = nullptr;
    QGroupBox *command = nullptr; // checkable: the command notice on or off
    QLineEdit *program = nullptr, *arguments = nullptr, *timeout = nullptr;
    QPushButton *testButton = nullptr, *saveButton = nullptr, *cancelButton = nullptr;

public slots:
    void AddRuleClick();
    void RemoveRuleClick();
    void TakeInstrumentAlarm(int which); // 1 or 2
    void TestClick();
    void SaveClick();

signals:
    void saved();

private:
    // A rule as typed: texts until Save reads them.
    struct Draft
    {
        QString id;
        humidity::QuantityId quantity = humidity::QuantityId::DewPoint;
        AlarmCondition condition = AlarmCondition::Above;
        QString limit, low, high, rate, window = QStringLiteral("600"), delay = QStringLiteral("0"), deadband = QStringLiteral("0");
        AlarmLevel level = AlarmLevel::Warning;
        bool mustAcknowledge = true;
    };
    Draft draftOf(const AlarmRule &r) const;
    void storeForm();
    void showForm(int row);
    void enableFields();
    void addDraft(const Draft &d);
    QString number(double v) const;
    std::optional<CommandNotice> collectCommand(QString *error);

    QString m_path;
    QLocale m_locale;
    std::optional<InstrumentSettings> m_instrument;
    QList<Draft> m_drafts;
    int m_current = -1;
    bool m_showing = false;
};

} // namespace qvt
