#include "AlarmRules.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QSet>
#include <cmath>

namespace qvt {

namespace {

struct Section
{
    enum Kind { Rule, System, Notice } kind = Rule;
    QString name;
    int line = 0;
    QList<std::pair<QString, std::pair<QString, int>>> keys; // key -> value, line
};

// A number with a point as its decimal mark, whatever the locale: the file
// travels between computers.
std::optional<double> number(const QString &text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

class Parser
{
public:
    Parser(QString fileName, QString *error) : m_file(std::move(fileName)), m_error(error) {}

    bool fail(int line, const QString &what)
    {
        *m_error = QStringLiteral("%1, line %2: %3").arg(m_file).arg(line).arg(what);
        return false;
    }

    bool sections(const QByteArray &text, QList<Section> *out)
    {
        const QList<QByteArray> lines = text.split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            const int line = i + 1;
            QString l = QString::fromUtf8(lines[i]).trimmed();
            if (l.isEmpty() || l.startsWith(u'#') || l.startsWith(u';'))
                continue;
            if (l.startsWith(u'[')) {
                if (!l.endsWith(u']'))
                    return fail(line, QStringLiteral("a section is written [rule NAME], [system NAME] or [notice command]"));
                const QStringList parts = l.mid(1, l.size() - 2).simplified().split(u' ');
                Section s;
                s.line = line;
                if (parts.size() != 2)
                    return fail(line, QStringLiteral("a section is written [rule NAME], [system NAME] or [notice command]"));
                if (parts[0] == QLatin1String("rule"))
                    s.kind = Section::Rule;
                else if (parts[0] == QLatin1String("system"))
                    s.kind = Section::System;
                else if (parts[0] == QLatin1String("notice"))
                    s.kind = Section::Notice;
                else
                    return fail(line, QStringLiteral("'%1' is not a kind of section; use rule, system or notice").arg(parts[0]));
                s.name = parts[1];
                for (const Section &o : std::as_const(*out))
                    if (o.kind == s.kind && o.name == s.name)
                        return fail(line, QStringLiteral("[%1] is given twice (first on line %2)").arg(l.mid(1, l.size() - 2)).arg(o.line));
                out->append(s);
                continue;
            }
            const qsizetype eq = l.indexOf(u'=');
            if (eq <= 0)
                return fail(line, QStringLiteral("a setting is written key = value"));
            if (out->isEmpty())
                return fail(line, QStringLiteral("a setting before any [section]"));
            QString value = l.mid(eq + 1).trimmed();
            if (const qsizetype c = value.indexOf(QLatin1String(" #")); c >= 0)
                value = value.left(c).trimmed();
            const QString key = l.left(eq).trimmed();
            for (const auto &k : std::as_const(out->last().keys))
                if (k.first == key)
                    return fail(line, QStringLiteral("'%1' is given twice in this section (first on line %2)").arg(key).arg(k.second.second));
            out->last().keys.append({key, {value, line}});
        }
        return true;
    }

    // Takes key's number (a bound when given); absent leaves *into as it was.
    bool take(const Section &s, const QString &key, double *into, double min = -1e300, bool required = false)
    {
        for (const auto &k : s.keys) {
            if (k.first != key)
                continue;
            const auto v = number(k.second.first);
            if (!v)
                return fail(k.second.second, QStringLiteral("%1: '%2' is not a number; write e.g. 23.5").arg(key, k.second.first));
            if (*v < min)
                return fail(k.second.second, QStringLiteral("%1: %2 is below %3").arg(key, k.second.first).arg(min));
            *into = *v;
            return true;
        }
        if (required)
            return fail(s.line, QStringLiteral("[%1 %2] needs %3").arg(s.kind == Section::Rule ? QStringLiteral("rule") : QStringLiteral("system"), s.name, key));
        return true;
    }

    const QString *text(const Section &s, const QString &key, int *line = nullptr)
    {
        for (const auto &k : s.keys)
            if (k.first == key) {
                if (line)
                    *line = k.second.second;
                return &k.second.first;
            }
        return nullptr;
    }

    bool onlyKnown(const Section &s, const QStringList &known)
    {
        for (const auto &k : s.keys)
            if (!known.contains(k.first))
                return fail(k.second.second, QStringLiteral("'%1' is not a setting here; use %2").arg(k.first, known.join(QStringLiteral(", "))));
        return true;
    }

    bool rule(const Section &s, AlarmRule *r)
    {
        r->id = s.name;
        r->line = s.line;
        if (!onlyKnown(s, {QStringLiteral("quantity"), QStringLiteral("condition"), QStringLiteral("limit"), QStringLiteral("low"),
                           QStringLiteral("high"), QStringLiteral("rate"), QStringLiteral("window"), QStringLiteral("deadband"),
                           QStringLiteral("delay"), QStringLiteral("level"), QStringLiteral("acknowledge")}))
            return false;
        int line = s.line;
        const QString *q = text(s, QStringLiteral("quantity"), &line);
        if (!q)
            return fail(s.line, QStringLiteral("[rule %1] needs quantity (e.g. dew_point_c)").arg(s.name));
        bool found = false;
        for (const humidity::QuantityInfo &info : humidity::quantityTable())
            if (QLatin1String(info.key.data(), qsizetype(info.key.size())) == *q) {
                r->quantity = info.id;
                found = true;
            }
        if (!found)
            return fail(line, QStringLiteral("quantity: '%1' is not a quantity; use a key of the reading message, e.g. dew_point_c, "
                                             "ambient_temperature_c, relative_humidity_pct").arg(*q));
        const QString *c = text(s, QStringLiteral("condition"), &line);
        static const QList<std::pair<QString, AlarmCondition>> conditions{
            {QStringLiteral("above"), AlarmCondition::Above}, {QStringLiteral("below"), AlarmCondition::Below},
            {QStringLiteral("inside"), AlarmCondition::Inside}, {QStringLiteral("outside"), AlarmCondition::Outside},
            {QStringLiteral("rate"), AlarmCondition::Rate}};
        if (!c)
            return fail(s.line, QStringLiteral("[rule %1] needs condition (above, below, inside, outside or rate)").arg(s.name));
        found = false;
        for (const auto &[name, cond] : conditions)
            if (*c == name) {
                r->condition = cond;
                found = true;
            }
        if (!found)
            return fail(line, QStringLiteral("condition: '%1' is not a condition; use above, below, inside, outside or rate").arg(*c));
        switch (r->condition) {
        case AlarmCondition::Above:
        case AlarmCondition::Below:
            if (!take(s, QStringLiteral("limit"), &r->limit, -1e300, true))
                return false;
            break;
        case AlarmCondition::Inside:
        case AlarmCondition::Outside:
            if (!take(s, QStringLiteral("low"), &r->low, -1e300, true) || !take(s, QStringLiteral("high"), &r->high, -1e300, true))
                return false;
            if (r->low > r->high)
                return fail(s.line, QStringLiteral("[rule %1]: low (%2) is above high (%3)").arg(s.name).arg(r->low).arg(r->high));
            break;
        case AlarmCondition::Rate:
            if (!take(s, QStringLiteral("rate"), &r->ratePerHour, 0, true) || !take(s, QStringLiteral("window"), &r->windowSeconds, 1))
                return false;
            break;
        }
        if (!take(s, QStringLiteral("deadband"), &r->deadband, 0) || !take(s, QStringLiteral("delay"), &r->delaySeconds, 0))
            return false;
        if (const QString *l = text(s, QStringLiteral("level"), &line)) {
            if (*l == QLatin1String("warning"))
                r->level = AlarmLevel::Warning;
            else if (*l == QLatin1String("alarm"))
                r->level = AlarmLevel::Alarm;
            else
                return fail(line, QStringLiteral("level: '%1' is not a level; use warning or alarm").arg(*l));
        }
        if (const QString *a = text(s, QStringLiteral("acknowledge"), &line)) {
            if (*a == QLatin1String("required"))
                r->mustAcknowledge = true;
            else if (*a == QLatin1String("optional"))
                r->mustAcknowledge = false;
            else
                return fail(line, QStringLiteral("acknowledge: '%1'; use required or optional").arg(*a));
        }
        return true;
    }

    bool system(const Section &s, SystemAlarmSettings *sys)
    {
        if (s.name == QLatin1String("no-reply"))
            return onlyKnown(s, {QStringLiteral("delay")}) && take(s, QStringLiteral("delay"), &sys->noReplySeconds, 0);
        if (s.name == QLatin1String("port-lost"))
            return onlyKnown(s, {QStringLiteral("delay")}) && take(s, QStringLiteral("delay"), &sys->portLostSeconds, 0);
        if (s.name == QLatin1String("broker"))
            return onlyKnown(s, {QStringLiteral("delay")}) && take(s, QStringLiteral("delay"), &sys->brokerSeconds, 0);
        if (s.name == QLatin1String("record"))
            return onlyKnown(s, {QStringLiteral("disk-low-mb")}) && take(s, QStringLiteral("disk-low-mb"), &sys->diskLowMegabytes, 0);
        return fail(s.line, QStringLiteral("'%1' is not a system alarm with settings; use no-reply, port-lost, broker or record").arg(s.name));
    }

    bool notice(const Section &s, CommandNotice *n)
    {
        if (s.name != QLatin1String("command"))
            return fail(s.line, QStringLiteral("'%1' is not a notice this file sets; use [notice command]").arg(s.name));
        if (!onlyKnown(s, {QStringLiteral("program"), QStringLiteral("arguments"), QStringLiteral("timeout")}))
            return false;
        int line = s.line;
        const QString *p = text(s, QStringLiteral("program"), &line);
        if (!p || !QFileInfo(*p).isAbsolute())
            return fail(line, QStringLiteral("program: give the absolute path of the program to run"));
        n->program = *p;
        if (const QString *a = text(s, QStringLiteral("arguments")))
            n->arguments = a->split(u' ', Qt::SkipEmptyParts);
        double t = n->timeoutSeconds;
        if (!take(s, QStringLiteral("timeout"), &t, 1))
            return false;
        n->timeoutSeconds = int(t);
        return true;
    }

private:
    QString m_file;
    QString *m_error;
};

} // namespace

std::optional<AlarmRuleSet> parseAlarmRules(const QByteArray &text, const QString &fileName, QString *error)
{
    Parser p(fileName, error);
    QList<Section> sections;
    if (!p.sections(text, &sections))
        return std::nullopt;
    AlarmRuleSet set;
    for (const Section &s : std::as_const(sections)) {
        bool ok = true;
        if (s.kind == Section::Rule) {
            AlarmRule r;
            ok = p.rule(s, &r);
            set.rules.append(r);
        } else if (s.kind == Section::System) {
            ok = p.system(s, &set.system);
        } else {
            CommandNotice n;
            ok = p.notice(s, &n);
            set.command = n;
        }
        if (!ok)
            return std::nullopt;
    }
    return set;
}

std::optional<AlarmRuleSet> readAlarmRules(const QString &path, QString *error)
{
    QFile f(path);
    // A FIFO or a device would hold the start for ever.
    if (QFileInfo::exists(path) && !QFileInfo(path).isFile()) {
        *error = QStringLiteral("%1: not a regular file").arg(path);
        return std::nullopt;
    }
    if (QFileInfo(path).size() > 1024 * 1024) {
        *error = QStringLiteral("%1: larger than a rule file can be (1 MiB)").arg(path);
        return std::nullopt;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return std::nullopt;
    }
    return parseAlarmRules(f.read(1024 * 1024), path, error);
}

namespace {

// The shortest text that reads back as the same double, with a point.
QString fileNumber(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// The sections alarmRulesText makes; any other is kept as it was written.
bool madeByWriter(const QString &header)
{
    const QStringList parts = header.simplified().split(u' ');
    if (parts.size() != 2)
        return false;
    if (parts[0] == QLatin1String("rule"))
        return true;
    if (parts[0] == QLatin1String("system"))
        return QStringList{QStringLiteral("no-reply"), QStringLiteral("port-lost"), QStringLiteral("broker"), QStringLiteral("record")}
            .contains(parts[1]);
    return parts[0] == QLatin1String("notice") && parts[1] == QLatin1String("command");
}

} // namespace

QString conditionName(AlarmCondition condition)
{
    switch (condition) {
    case AlarmCondition::Above: return QStringLiteral("above");
    case AlarmCondition::Below: return QStringLiteral("below");
    case AlarmCondition::Inside: return QStringLiteral("inside");
    case AlarmCondition::Outside: return QStringLiteral("outside");
    case AlarmCondition::Rate: return QStringLiteral("rate");
    }
    return {};
}

QByteArray alarmRulesText(const AlarmRuleSet &set, const QByteArray &previous)
{
    QString out;
    auto key = [&out](const char *name, const QString &value) { out += QStringLiteral("%1 = %2\n").arg(QLatin1String(name), value); };
    for (const AlarmRule &r : set.rules) {
        out += QStringLiteral("[rule %1]\n").arg(r.id);
        const humidity::QuantityInfo &q = humidity::quantityInfo(r.quantity);
        key("quantity", QString::fromLatin1(q.key.data(), qsizetype(q.key.size())));
        key("condition", conditionName(r.condition));
        switch (r.condition) {
        case AlarmCondition::Above:
        case AlarmCondition::Below:
            key("limit", fileNumber(r.limit));
            break;
        case AlarmCondition::Inside:
        case AlarmCondition::Outside:
            key("low", fileNumber(r.low));
            key("high", fileNumber(r.high));
            break;
        case AlarmCondition::Rate:
            key("rate", fileNumber(r.ratePerHour));
            key("window", fileNumber(r.windowSeconds));
            break;
        }
        key("delay", fileNumber(r.delaySeconds));
        key("deadband", fileNumber(r.deadband));
        key("level", levelName(r.level));
        key("acknowledge", r.mustAcknowledge ? QStringLiteral("required") : QStringLiteral("optional"));
        out += u'\n';
    }
    out += QStringLiteral("[system no-reply]\n");
    key("delay", fileNumber(set.system.noReplySeconds));
    out += QStringLiteral("[system port-lost]\n");
    key("delay", fileNumber(set.system.portLostSeconds));
    out += QStringLiteral("[system broker]\n");
    key("delay", fileNumber(set.system.brokerSeconds));
    out += QStringLiteral("[system record]\n");
    key("disk-low-mb", fileNumber(set.system.diskLowMegabytes));
    if (set.command) {
        out += QStringLiteral("\n[notice command]\n");
        key("program", set.command->program);
        if (!set.command->arguments.isEmpty())
            key("arguments", set.command->arguments.join(u' '));
        key("timeout", QString::number(set.command->timeoutSeconds));
    }
    QByteArray bytes = out.toUtf8();
    // Sections this writer does not make, as they were.
    bool keeping = false;
    for (const QByteArray &raw : previous.split('\n')) {
        const QString l = QString::fromUtf8(raw).trimmed();
        if (l.startsWith(u'[') && l.endsWith(u']')) {
            keeping = !madeByWriter(l.mid(1, l.size() - 2));
            if (keeping)
                bytes += '\n';
        }
        if (keeping)
            bytes += raw + '\n';
    }
    return bytes;
}

bool writeAlarmRules(const QString &path, const AlarmRuleSet &set, QString *error)
{
    QByteArray previous;
    if (QFileInfo(path).isFile()) {
        QFile old(path);
        if (!old.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("%1: %2").arg(path, old.errorString());
            return false; // what it holds could not be kept
        }
        previous = old.read(1024 * 1024);
    }
    // Written whole or not at all: the old file stays until the new one is complete.
    QSaveFile f(path);
    const QByteArray bytes = alarmRulesText(set, previous);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

QString levelName(AlarmLevel level)
{
    return level == AlarmLevel::Alarm ? QStringLiteral("alarm") : QStringLiteral("warning");
}

QString systemAlarmId(SystemAlarm alarm)
{
    switch (alarm) {
    case SystemAlarm::NoReply: return QStringLiteral("system:no-reply");
    case SystemAlarm::PortLost: return QStringLiteral("system:port-lost");
    case SystemAlarm::RecordInDanger: return QStringLiteral("system:record");
    case SystemAlarm::BrokerUnreachable: return QStringLiteral("system:broker");
    case SystemAlarm::ClockStepped: return QStringLiteral("system:clock");
    }
    return {};
}

} // namespace qvt
