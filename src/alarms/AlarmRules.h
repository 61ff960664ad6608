#pragma once

#include "QuantityTable.h"

#include <QList>
#include <QStringList>
#include <QString>
#include <optional>

namespace qvt {

enum class AlarmLevel { Warning, Alarm };

// What a rule watches its quantity for.
enum class AlarmCondition {
    Above,   // value > limit; clears below limit - deadband
    Below,   // value < limit; clears above limit + deadband
    Inside,  // low <= value <= high; clears outside the band widened by the deadband
    Outside, // value < low or value > high; clears inside the band narrowed by the deadband
    Rate,    // |change per hour over the window| > rate; clears below rate - deadband
};

// The program's own alarms, evaluated on the readings it receives (not the
// instrument's relays). One rule of the rule file.
struct AlarmRule
{
    QString id;                  // the section's name: "room-too-humid"
    int line = 0;                // where its section starts in the file
    humidity::QuantityId quantity = humidity::QuantityId::DewPoint;
    AlarmCondition condition = AlarmCondition::Above;
    double limit = 0, low = 0, high = 0;
    double ratePerHour = 0;
    double windowSeconds = 600;  // Rate: the span the change is measured over
    double deadband = 0;
    double delaySeconds = 0;     // the condition holds this long before the alarm is raised
    AlarmLevel level = AlarmLevel::Warning;
    bool mustAcknowledge = true; // cleared unacknowledged, it stays listed until acknowledged

    bool operator==(const AlarmRule &) const = default;
};

// The alarms that are always on; the file may change their delays.
enum class SystemAlarm { NoReply, PortLost, RecordInDanger, BrokerUnreachable, ClockStepped };

struct SystemAlarmSettings
{
    double noReplySeconds = 60;
    double portLostSeconds = 60;
    double brokerSeconds = 600;
    double diskLowMegabytes = 500;

    bool operator==(const SystemAlarmSettings &) const = default;
};

// A program run with an alarm's facts in its environment at every change of
// state: never through a shell, bounded in time.
struct CommandNotice
{
    QString program;             // absolute path
    QStringList arguments;
    int timeoutSeconds = 10;

    bool operator==(const CommandNotice &) const = default;
};

enum class MailLanguage { Polish, English, Both };

// E-mail through an SMTP server at each change of state, repeated while
// unacknowledged and escalated to a second list. The password is never in
// the rule file: readAlarmRules takes it from password-file or from the
// service's credential smtp-password.
struct MailNotice
{
    int line = 0;                // where [notice mail] starts
    QString server;              // smtp://host:587 (STARTTLS) or smtps://host:465
    bool starttls = true;        // off only for a test server on loopback
    QString caFile;              // a lab's own CA in place of the system's
    QString user;                // empty: no login
    QString passwordFile;
    int passwordFileLine = 0;
    QByteArray password;         // filled by readAlarmRules only
    QString from;
    QStringList to;
    double repeatSeconds = 0;    // 0: never
    double escalateAfterSeconds = 0; // 0: never
    QStringList escalateTo;
    MailLanguage language = MailLanguage::Both;
    bool mailsWarnings = true;
    bool mailsAlarms = true;

    bool mails(AlarmLevel level) const { return level == AlarmLevel::Alarm ? mailsAlarms : mailsWarnings; }

    bool operator==(const MailNotice &) const = default;
};

struct AlarmRuleSet
{
    QList<AlarmRule> rules;
    SystemAlarmSettings system;
    std::optional<CommandNotice> command;
    std::optional<MailNotice> mail;

    bool operator==(const AlarmRuleSet &) const = default;
};

// Reads the rule file (documented in src/alarms/README.md). A file that
// cannot be read whole is refused: error says the file, the line and what
// to write instead, and nothing of it is used.
std::optional<AlarmRuleSet> parseAlarmRules(const QByteArray &text, const QString &fileName, QString *error);
// Also reads the mail password: the file must be its owner's alone.
std::optional<AlarmRuleSet> readAlarmRules(const QString &path, QString *error);
// The mail notice's password, from password-file or from the service's
// credential ($CREDENTIALS_DIRECTORY/smtp-password); error names the rule
// file's line. Nothing when the notice has no user.
bool loadMailPassword(MailNotice &mail, const QString &fileName, QString *error);

// The rule file that parseAlarmRules reads back as the same set (comments are
// not kept). The sections of previous this writer does not make (another
// kind of notice, say) follow verbatim, so an edit never loses them.
QByteArray alarmRulesText(const AlarmRuleSet &set, const QByteArray &previous = {});
// Writes path whole or not at all, keeping the sections of the file there
// that alarmRulesText does not make; error says the file and why.
bool writeAlarmRules(const QString &path, const AlarmRuleSet &set, QString *error);

QString conditionName(AlarmCondition condition); // "above", ... as the file writes it

QString levelName(AlarmLevel level);      // "warning", "alarm"
QString systemAlarmId(SystemAlarm alarm); // "system:no-reply", ...

} // namespace qvt
