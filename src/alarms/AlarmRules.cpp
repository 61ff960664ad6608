/*
 * Reads, checks and writes the alarm rule file, an INI-like text of [rule NAME], [system NAME] and
 * [notice NAME] sections with key = value lines. Parsing runs in two passes: Parser::sections
 * splits the text into sections, recording each key's line and rejecting structural errors and
 * duplicates. parseAlarmRules then hands each section, in file order, to rule, system, mail or
 * notice, which fill an AlarmRuleSet and stop at the first error with file, line and message in
 * *error. readAlarmRules adds file checks and, for mail with a user, loadMailPassword.
 * alarmRulesText and writeAlarmRules write the set back, copying verbatim the sections they do not
 * make.
 */
#include "AlarmRules.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvt {

namespace {

// One section as read: its kind, name and header line, and its keys in file order, each with its
// raw value and its line, so later checks can point at the exact line.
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

    // Writes file, line and message into *error and returns false, so callers can return fail(...)
    // directly; parsing stops there, so the first error is the one reported.
    bool fail(int line, const QString &what)
    {
        *m_error = QStringLiteral("%1, line %2: %3").arg(m_file).arg(line).arg(what);
        return false;
    }

    bool sections(const QByteArray &text, QList<Section> *out)
    {
        // Lines are numbered from 1 as split at LF; a CR before the LF is removed by trimmed().
        const QList<QByteArray> lines = text.split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            const int line = i + 1;
            QString l = QString::fromUtf8(lines[i]).trimmed();
            // Whole-line comments start with # or ; after any leading blanks.
            if (l.isEmpty() || l.startsWith(u'#') || l.startsWith(u';'))
                continue;
            if (l.startsWith(u'[')) {
                // "[system no-reply]   # the defaults": a comment may follow, as after a value.
                if (const qsizetype c = l.indexOf(QLatin1String(" #")); c >= 0)
                    l = l.left(c).trimmed();
                if (!l.endsWith(u']'))
                    return fail(line, QStringLiteral("a section is written [rule NAME], [system NAME] or [notice command]"));
                // The brackets are removed and the blanks collapsed, so [ rule  dp ] becomes two
                // words; a NAME can never contain a space.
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
                // The same kind and name twice is an error; [rule x] and [system x] may both
                // exist.
                for (const Section &o : std::as_const(*out))
                    if (o.kind == s.kind && o.name == s.name)
                        return fail(line, QStringLiteral("[%1] is given twice (first on line %2)").arg(l.mid(1, l.size() - 2)).arg(o.line));
                out->append(s);
                continue;
            }
            const qsizetype eq = l.indexOf(u'=');
            // eq <= 0 rejects both a line with no = and one with an empty key.
            if (eq <= 0)
                return fail(line, QStringLiteral("a setting is written key = value"));
            // A setting belongs to the last section header seen, so it needs one before it.
            if (out->isEmpty())
                return fail(line, QStringLiteral("a setting before any [section]"));
            QString value = l.mid(eq + 1).trimmed();
            // Only a # after a blank starts a comment, so a value like a#b is kept whole.
            if (const qsizetype c = value.indexOf(QLatin1String(" #")); c >= 0)
                value = value.left(c).trimmed();
            const QString key = l.left(eq).trimmed();
            // Duplicate keys are compared within the current section only.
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
        // Returns at the first key of that name, since sections() already refuses a second one.
        // The bound is inclusive: with min 0, -0.5 fails and 0 passes. A missing required key
        // fails at the section's header line.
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

    // Returns a pointer into s.keys that is valid while s lives, and sets *line only when the key
    // is found, so callers seed line with a fallback.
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
        // Rejects the first key not in known, and the message names all the allowed keys.
        for (const auto &k : s.keys)
            if (!known.contains(k.first))
                return fail(k.second.second, QStringLiteral("'%1' is not a setting here; use %2").arg(k.first, known.join(QStringLiteral(", "))));
        return true;
    }

    // Fills *r from a rule section. It checks the key names first, then quantity and condition and
    // the bounds that condition needs, then the optional deadband, delay, level and acknowledge,
    // each of which keeps r's default when absent.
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
        // The quantity must be exactly one of the reading message's keys in humidity's quantity
        // table.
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
            // A low equal to high is accepted; only a reversed range fails.
            if (r->low > r->high)
                return fail(s.line, QStringLiteral("[rule %1]: low (%2) is above high (%3)").arg(s.name).arg(r->low).arg(r->high));
            break;
        case AlarmCondition::Rate:
            // rate is required and may not be negative; window is optional but must be at least 1
            // second when given.
            if (!take(s, QStringLiteral("rate"), &r->ratePerHour, 0, true) || !take(s, QStringLiteral("window"), &r->windowSeconds, 1))
                return false;
            break;
        }
        if (!take(s, QStringLiteral("deadband"), &r->deadband, 0) || !take(s, QStringLiteral("delay"), &r->delaySeconds, 0))
            return false;
        // level and acknowledge are optional, and an unknown word fails at its own line.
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
        // Only these four system alarms take settings, one key each, and every bound is 0 or more.
        if (s.name == QLatin1String("no-reply"))
            return onlyKnown(s, {QStringLiteral("delay")}) && take(s, QStringLiteral("delay"), &sys->noReplySeconds, 0);
        if (s.name == QLatin1String("port-lost"))
            return onlyKnown(s, {QStringLiteral("delay")}) && take(s, QStringLiteral("delay"), &sys->portLostSeconds, 0);
        if (s.name == QLatin1String("broker"))
            return onlyKnown(s, {QStringLiteral("delay")}) && take(s, QStringLiteral("delay"), &sys->brokerSeconds, 0);
        if (s.name == QLatin1String("record"))
            return onlyKnown(s, {QStringLiteral("disk-low-mb")}) && take(s, QStringLiteral("disk-low-mb"), &sys->diskLowMegabytes, 0);
        // Any other name, including that of a system alarm without settings, is an error.
        return fail(s.line, QStringLiteral("'%1' is not a system alarm with settings; use no-reply, port-lost, broker or record").arg(s.name));
    }

    bool notice(const Section &s, CommandNotice *n)
    {
        // Only [notice command] reaches here; parseAlarmRules sends [notice mail] to mail().
        if (s.name != QLatin1String("command"))
            return fail(s.line, QStringLiteral("'%1' is not a notice this file sets; use [notice command] or [notice mail]").arg(s.name));
        if (!onlyKnown(s, {QStringLiteral("program"), QStringLiteral("arguments"), QStringLiteral("timeout")}))
            return false;
        int line = s.line;
        const QString *p = text(s, QStringLiteral("program"), &line);
        if (!p || !QFileInfo(*p).isAbsolute())
            return fail(line, QStringLiteral("program: give the absolute path of the program to run"));
        n->program = *p;
        if (const QString *a = text(s, QStringLiteral("arguments")))
            n->arguments = a->split(u' ', Qt::SkipEmptyParts);
        // Starts from the current timeout so that an absent key keeps it; a given value of at
        // least 1 is truncated, so 2.9 becomes 2.
        double t = n->timeoutSeconds;
        if (!take(s, QStringLiteral("timeout"), &t, 1))
            return false;
        n->timeoutSeconds = int(t);
        return true;
    }

    // A plain address: no name, no angle brackets, nothing a header could be split at.
    static bool mailAddress(const QString &a)
    {
        static const QRegularExpression re(QStringLiteral("^[^\\s@<>(),;:\"\\[\\]\\\\]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*$"));
        return re.match(a).hasMatch();
    }

    bool addresses(const Section &s, const QString &key, QStringList *into)
    {
        int line = s.line;
        const QString *v = text(s, key, &line);
        if (!v)
            return true;
        // Addresses are comma-separated and trimmed; an empty part, as from a trailing comma,
        // fails the address check.
        for (const QString &part : v->split(u',')) {
            const QString a = part.trimmed();
            if (!mailAddress(a))
                return fail(line, QStringLiteral("%1: '%2' is not an e-mail address; write e.g. lab@example.org, several with commas").arg(key, a));
            into->append(a);
        }
        return true;
    }

    bool minutes(const Section &s, const QString &key, double *seconds)
    {
        // An absent key leaves m at 0, so the seconds become 0 instead of keeping a default.
        // MailSchedule::tick treats 0 as off, so a missing repeat or escalate-after disables
        // reminders or escalation.
        double m = 0;
        if (!take(s, key, &m, 0))
            return false;
        *seconds = m * 60;
        return true;
    }

    bool mail(const Section &s, MailNotice *m)
    {
        // Checks a [notice mail] section in this fixed order, whatever the file's key order, so
        // errors are reported in this order; password-file, for example, is checked after user
        // even when written before it.
        m->line = s.line;
        int line = s.line;
        // Said apart from any other unknown key, and its value never repeated.
        if (text(s, QStringLiteral("password"), &line))
            return fail(line, QStringLiteral("the password is never written in the rule file; use password-file = /path (a file "
                                             "only its owner can read) or, under systemd, LoadCredential=smtp-password:FILE"));
        if (!onlyKnown(s, {QStringLiteral("server"), QStringLiteral("starttls"), QStringLiteral("cafile"), QStringLiteral("user"),
                           QStringLiteral("password-file"), QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("repeat"),
                           QStringLiteral("escalate-after"), QStringLiteral("escalate-to"), QStringLiteral("language"),
                           QStringLiteral("levels")}))
            return false;
        const QString *server = text(s, QStringLiteral("server"), &line);
        if (!server)
            return fail(s.line, QStringLiteral("[notice mail] needs server (smtp://host:587 or smtps://host:465)"));
        // Parsed strictly: only smtp or smtps with a host passes, with no path beyond /, no query
        // or fragment and, below, no user info.
        const QUrl url(*server, QUrl::StrictMode);
        const QString scheme = url.scheme();
        if (!url.isValid() || (scheme != QLatin1String("smtp") && scheme != QLatin1String("smtps")) || url.host().isEmpty()
            || (!url.path().isEmpty() && url.path() != QLatin1String("/")) || url.hasQuery() || url.hasFragment())
            return fail(line, QStringLiteral("server: '%1' is not a mail server; write smtp://host:587 (STARTTLS) or smtps://host:465").arg(*server));
        if (!url.userInfo().isEmpty())
            return fail(line, QStringLiteral("server: give no user or password in the address; use user = and password-file ="));
        m->server = url.toString(QUrl::RemovePath);
        if (const QString *t = text(s, QStringLiteral("starttls"), &line)) {
            if (*t == QLatin1String("on"))
                m->starttls = true;
            else if (*t == QLatin1String("off"))
                m->starttls = false;
            else
                return fail(line, QStringLiteral("starttls: '%1'; use on or off").arg(*t));
            // In clear text the password and the messages cross the network: only for a test server on this computer.
            const QString host = url.host();
            // Loopback means localhost, ::1, or a dotted 127.x.y.z with one to three digits per
            // part; starttls = on is accepted for any server.
            static const QRegularExpression v4(QStringLiteral("^127(\\.[0-9]{1,3}){3}$"));
            const bool loopback = host == QLatin1String("localhost") || host == QLatin1String("::1") || v4.match(host).hasMatch();
            if (!m->starttls && (scheme != QLatin1String("smtp") || !loopback))
                return fail(line, QStringLiteral("starttls = off is only for smtp:// to a test server on this computer (localhost, 127.0.0.1, ::1)"));
        }
        if (const QString *c = text(s, QStringLiteral("cafile"), &line)) {
            if (!QFileInfo(*c).isAbsolute())
                return fail(line, QStringLiteral("cafile: give the absolute path of the certificate authority's file"));
            m->caFile = *c;
        }
        if (const QString *u = text(s, QStringLiteral("user"), &line)) {
            if (u->isEmpty())
                return fail(line, QStringLiteral("user: the user name is empty"));
            m->user = *u;
        }
        // password-file needs a user already set by the user key; its line is kept for an error
        // that loadMailPassword may report later.
        if (const QString *p = text(s, QStringLiteral("password-file"), &line)) {
            if (m->user.isEmpty())
                return fail(line, QStringLiteral("password-file needs user"));
            if (!QFileInfo(*p).isAbsolute())
                return fail(line, QStringLiteral("password-file: give the absolute path of the file"));
            m->passwordFile = *p;
            m->passwordFileLine = line;
        }
        const QString *from = text(s, QStringLiteral("from"), &line);
        if (!from)
            return fail(s.line, QStringLiteral("[notice mail] needs from (the sender's address)"));
        if (!mailAddress(*from))
            return fail(line, QStringLiteral("from: '%1' is not an e-mail address; write e.g. qvt10@example.org").arg(*from));
        m->from = *from;
        if (!text(s, QStringLiteral("to")))
            return fail(s.line, QStringLiteral("[notice mail] needs to (addresses, separated by commas)"));
        if (!addresses(s, QStringLiteral("to"), &m->to) || !addresses(s, QStringLiteral("escalate-to"), &m->escalateTo))
            return false;
        if (!minutes(s, QStringLiteral("repeat"), &m->repeatSeconds) || !minutes(s, QStringLiteral("escalate-after"), &m->escalateAfterSeconds))
            return false;
        // escalate-after and escalate-to must be given together, and an escalate-after of 0 counts
        // as absent.
        if (m->escalateAfterSeconds > 0 && m->escalateTo.isEmpty())
            return fail(s.line, QStringLiteral("[notice mail]: escalate-after needs escalate-to"));
        if (!m->escalateTo.isEmpty() && m->escalateAfterSeconds <= 0) {
            // Called only to point line at the escalate-to setting for the error.
            text(s, QStringLiteral("escalate-to"), &line);
            return fail(line, QStringLiteral("escalate-to needs escalate-after (minutes unacknowledged, more than 0)"));
        }
        if (const QString *l = text(s, QStringLiteral("language"), &line)) {
            if (*l == QLatin1String("pl"))
                m->language = MailLanguage::Polish;
            else if (*l == QLatin1String("en"))
                m->language = MailLanguage::English;
            else if (*l == QLatin1String("both"))
                m->language = MailLanguage::Both;
            else
                return fail(line, QStringLiteral("language: '%1'; use pl, en or both").arg(*l));
        }
        if (const QString *l = text(s, QStringLiteral("levels"), &line)) {
            // Given levels replace both defaults, so levels = alarm stops warning mails.
            m->mailsWarnings = m->mailsAlarms = false;
            for (const QString &part : l->split(u',')) {
                const QString level = part.trimmed();
                if (level == QLatin1String("warning"))
                    m->mailsWarnings = true;
                else if (level == QLatin1String("alarm"))
                    m->mailsAlarms = true;
                else
                    return fail(line, QStringLiteral("levels: '%1' is not a level; use warning, alarm or both with a comma").arg(level));
            }
        }
        return true;
    }

private:
    QString m_file;
    QString *m_error;
};

} // namespace

// Parses in two passes, so every structural error in the file is found before any section's
// settings are checked. Sections are then handled in file order, and the first failing one ends
// the parse with nullopt; a rule is appended before its check, but a failure discards the whole
// set.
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
        } else if (s.name == QLatin1String("mail")) {
            MailNotice m;
            ok = p.mail(s, &m);
            set.mail = m;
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

// A path that exists but is not a regular file, or is over 1 MiB, fails before opening; a missing
// file falls through to open's error. At most 1 MiB is read even if the file has grown since the
// check.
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
    std::optional<AlarmRuleSet> set = parseAlarmRules(f.read(1024 * 1024), path, error);
    // The password is loaded only when the set has mail settings, and its error replaces the set.
    if (set && set->mail && !loadMailPassword(*set->mail, path, error))
        return std::nullopt;
    return set;
}

namespace {

// The limit on the secret file; one byte more is read to detect a larger file.
constexpr qint64 MaxPasswordBytes = 4096;

// A regular file of at most 4 KiB, opened without blocking (a FIFO would
// wait for a writer for ever) and checked on the open file itself. Its
// first line is the password.
bool readSecret(const QString &path, bool ownerOnly, QByteArray *secret, QString *why)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO, O_CLOEXEC keeps the descriptor from child
    // programs, and O_NOCTTY stops a terminal device from becoming the controlling terminal.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *why = QStringLiteral("cannot read '%1': %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Closes fd on every return below.
    struct Closer { int fd; ~Closer() { ::close(fd); } } closer{fd};
    struct stat st{};
    // fstat runs on the opened descriptor, so the file checked is the file read, even if the path
    // is replaced in the meantime.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = QStringLiteral("'%1' is not a regular file; give a file that holds the password alone").arg(path);
        return false;
    }
    // Any group or other permission bit refuses the file: modes 0640 and 0604 fail, while 0600 and
    // 0400 pass; the mode is printed as four octal digits.
    if (ownerOnly && (st.st_mode & (S_IRWXG | S_IRWXO))) {
        *why = QStringLiteral("'%1' can be read or changed by others than its owner (mode %2); make it the owner's alone: chmod 600 %1")
                   .arg(path).arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
        return false;
    }
    QByteArray content(MaxPasswordBytes + 1, Qt::Uninitialized);
    qsizetype got = 0;
    // Reads until end of file or until MaxPasswordBytes + 1 bytes, retrying a read interrupted by
    // a signal.
    while (got < content.size()) {
        const ssize_t n = ::read(fd, content.data() + got, size_t(content.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *why = QStringLiteral("cannot read '%1': %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        if (n == 0)
            break;
        got += n;
    }
    // Reaching the extra byte means the file is over 4096 bytes.
    if (got > MaxPasswordBytes) {
        *why = QStringLiteral("'%1' is larger than %2 bytes; it should hold the password alone").arg(path).arg(MaxPasswordBytes);
        return false;
    }
    content.truncate(got);
    // The password is the first line, without the LF or a trailing CR, and later lines are
    // ignored; a file that begins with a newline counts as empty.
    QByteArray first = content.left(content.indexOf('\n') < 0 ? content.size() : content.indexOf('\n'));
    if (first.endsWith('\r'))
        first.chop(1);
    if (first.isEmpty()) {
        *why = QStringLiteral("'%1' is empty; its first line should be the password").arg(path);
        return false;
    }
    *secret = first;
    return true;
}

} // namespace

bool loadMailPassword(MailNotice &mail, const QString &fileName, QString *error)
{
    // No user means no login, so no password is sought. A password-file must be readable by its
    // owner alone; the systemd credential $CREDENTIALS_DIRECTORY/smtp-password is read without
    // that check. Errors name the rule file and the line of password-file or of the [notice mail]
    // header.
    if (mail.user.isEmpty())
        return true;
    QString why;
    if (!mail.passwordFile.isEmpty()) {
        if (!readSecret(mail.passwordFile, true, &mail.password, &why)) {
            *error = QStringLiteral("%1, line %2: password-file: %3").arg(fileName).arg(mail.passwordFileLine).arg(why);
            return false;
        }
    } else {
        // systemd's LoadCredential=: a file only this service can read.
        const QString dir = qEnvironmentVariable("CREDENTIALS_DIRECTORY");
        const QString credential = dir + QStringLiteral("/smtp-password");
        // A user with neither a password-file nor a credential is an error; the code does not fall
        // back to sending without a password.
        if (dir.isEmpty() || !QFileInfo::exists(credential)) {
            *error = QStringLiteral("%1, line %2: [notice mail] has user %3 but no password: write password-file = /path, or run "
                                    "under systemd with LoadCredential=smtp-password:/etc/qvt10/smtp-password")
                         .arg(fileName).arg(mail.line).arg(mail.user);
            return false;
        }
        if (!readSecret(credential, false, &mail.password, &why)) {
            *error = QStringLiteral("%1, line %2: the credential smtp-password: %3").arg(fileName).arg(mail.line).arg(why);
            return false;
        }
    }
    // Once a password is in memory: no core dump, no ptrace by other programs of the same user.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    return true;
}

namespace {

// The shortest text that reads back as the same double, with a point.
QString fileNumber(double v)
{
    // The C locale's shortest round-trip form, so 23.5 stays 23.5 and reads back as the same
    // double.
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// The sections alarmRulesText makes; any other is kept as it was written.
bool madeByWriter(const QString &header)
{
    // A header counts as made by the writer if it is any rule, one of the four system sections, or
    // notice command. [notice mail] never counts, so the mail settings survive a rewrite exactly
    // as written.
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
    // Spelled as in the parser's condition table, so a written file reads back.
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
    // Writes every rule in set order with only the keys its condition uses, the four system
    // sections always, and the command notice when set. It then appends, after a blank line each,
    // every section of previous that the writer does not make, raw lines and comments included.
    // Lines before the first section and inside the sections it makes are dropped and replaced by
    // the new text.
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
    // The system sections are written even when they hold defaults, so the file always shows them.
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
        // Joined with spaces, matching how notice() splits them.
        if (!set.command->arguments.isEmpty())
            key("arguments", set.command->arguments.join(u' '));
        key("timeout", QString::number(set.command->timeoutSeconds));
    }
    QByteArray bytes = out.toUtf8();
    // Sections this writer does not make, as they were.
    bool keeping = false;
    for (const QByteArray &raw : previous.split('\n')) {
        const QString l = QString::fromUtf8(raw).trimmed();
        // Only a line that is exactly a bracketed header after trimming switches keeping; every
        // other line follows the decision of the last header.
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
    // An existing file that cannot be read stops the write so its other sections are not lost; a
    // missing path starts from nothing.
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
    // QSaveFile writes a temporary file, and commit() puts it in place of path only when every
    // byte was written.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

QString levelName(AlarmLevel level)
{
    // Matches the parser's level words; anything but Alarm is written as warning.
    return level == AlarmLevel::Alarm ? QStringLiteral("alarm") : QStringLiteral("warning");
}

QString systemAlarmId(SystemAlarm alarm)
{
    // These are the rule ids the system alarms carry, and systemDescription matches them to pick
    // each mail's sentence.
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
