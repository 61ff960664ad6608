/*
 * Turns alarm transitions into e-mail. MailSchedule decides which mails go out and to whom. It
 * keeps one open entry per rule from the raise until an acknowledgement, or until a clear that
 * needs none, and tick adds reminders and a single escalation from those entries. mailFacts,
 * alarmMailSubject and alarmMailBody word a job in Polish, English or both, using the rule's
 * quantity, unit and decimals. alarmMailMessage then wraps subject and body into an RFC 5322
 * message with an RFC 2047 subject and a quoted-printable body. The schedule only plans the mails;
 * it sends nothing itself.
 */
#include "AlarmMail.h"

#include "EventLog.h"
#include "QuantityTable.h"

namespace qvt {

// ---- when ------------------------------------------------------------------

MailSchedule::MailSchedule(MailNotice settings) : m_settings(std::move(settings)) {}

// The first list always goes in; the escalation list is added only once the open entry has
// escalated, so a null entry (no open alarm) gets the first list alone.
QStringList MailSchedule::recipients(const Open *o) const
{
    QStringList to = m_settings.to;
    if (o && o->escalated)
        to += m_settings.escalateTo;
    return to;
}

std::vector<MailJob> MailSchedule::transition(const AlarmTransition &t, bool awaitsAcknowledgement, qint64 monoMs)
{
    // A level the settings do not mail yields no jobs and opens no entry, so such an alarm never
    // gets reminders or escalation either.
    if (!m_settings.mails(t.level))
        return {};
    auto it = m_open.find(t.rule);
    Open *o = it == m_open.end() ? nullptr : &it->second;
    std::vector<MailJob> jobs;
    switch (t.kind) {
    case AlarmTransition::Raised:
        // Raised again before anyone acknowledged: the escalation's clock keeps running.
        if (!o) {
            o = &m_open[t.rule];
            o->since = monoMs;
        }
        // Each raise replaces the stored transition and restarts the reminder interval, while
        // since and the reminder count carry on from the first raise of the stretch.
        o->raise = t;
        o->lastMail = monoMs;
        o->raisedAt = monoMs;
        jobs.push_back({MailReason::Raised, t, recipients(o), 0, 0});
        break;
    case AlarmTransition::Cleared:
        // A clear in the instant of its raise (the clock's step) is told by the raise's mail.
        if (!o || o->raisedAt != monoMs)
            jobs.push_back({MailReason::Cleared, t, recipients(o), 0, 0});
        // With no acknowledgement to wait for, the entry goes and the reminders stop with it;
        // otherwise it stays, so tick keeps reminding until the Acknowledged transition arrives.
        if (o && !awaitsAcknowledgement)
            m_open.erase(it);
        break;
    case AlarmTransition::Acknowledged:
        // Sent even when no entry is open, for an alarm that needed no acknowledgement or was
        // already erased by its clear; then recipients(nullptr) gives the first list only.
        jobs.push_back({MailReason::Acknowledged, t, recipients(o), 0, 0});
        if (o)
            m_open.erase(it);
        break;
    }
    return jobs;
}

std::vector<MailJob> MailSchedule::tick(qint64 monoMs)
{
    std::vector<MailJob> jobs;
    // Settings are in seconds and are compared here in milliseconds; zero or less turns reminders
    // or escalation off. With repeat 600 s, escalate 1800 s and a tick at each due time: reminders
    // 1 and 2 go to the first list at 600 and 1200 s. At 1800 s the escalation goes to the second
    // list and reminder 3 to the first list only. At 2400 s reminder 4 goes to both lists.
    const qint64 repeat = qint64(m_settings.repeatSeconds * 1000);
    const qint64 escalate = qint64(m_settings.escalateAfterSeconds * 1000);
    for (auto &[rule, o] : m_open) {
        bool escalatedNow = false;
        // Escalation fires once per open entry and is measured from since, the first raise, so a
        // repeated raise does not push it back.
        if (escalate > 0 && !o.escalated && monoMs - o.since >= escalate) {
            o.escalated = escalatedNow = true;
            // The escalation goes to the second list only, carrying the stored raise and the time
            // unacknowledged since the first raise.
            jobs.push_back({MailReason::Escalation, o.raise, m_settings.escalateTo, 0, monoMs - o.since});
        }
        if (repeat > 0 && monoMs - o.lastMail >= repeat) {
            o.lastMail = monoMs;
            ++o.reminders;
            // The second list has just had its own mail.
            jobs.push_back({MailReason::Reminder, o.raise, escalatedNow ? m_settings.to : recipients(&o), o.reminders, monoMs - o.since});
        }
    }
    return jobs;
}

// ---- what ------------------------------------------------------------------

namespace {

QString num(double v)
{
    // Six significant digits in the C locale, e.g. 23.456789 becomes 23.4568.
    return QString::number(v, 'g', 6);
}

QString value(double v, const MailFacts &f)
{
    // Uses the quantity's own decimals when known; rate rules and system alarms have -1 and fall
    // back to num.
    return f.decimals >= 0 ? QString::number(v, 'f', f.decimals) : num(v);
}

QString duration(qint64 ms)
{
    // Rounded to the nearest second, and from 120 s on to the nearest minute: 119499 ms reads 119
    // s, and 150000 ms reads 3 min.
    const qint64 s = (ms + 500) / 1000;
    return s < 120 ? QStringLiteral("%1 s").arg(s) : QStringLiteral("%1 min").arg((s + 30) / 60);
}

// The words of one language for one level. Polish participles agree with the noun, so alarm picks
// the masculine form for alarm and the neuter form for ostrzeżenie.
struct Words
{
    bool polish;
    bool alarm; // the level: Polish words agree with "alarm" (he) or "ostrzeżenie" (it)

    QString level() const
    {
        if (polish)
            return alarm ? QStringLiteral("ALARM") : QStringLiteral("OSTRZEŻENIE");
        return alarm ? QStringLiteral("ALARM") : QStringLiteral("WARNING");
    }
    QString levelWord() const
    {
        if (polish)
            return alarm ? QStringLiteral("alarm") : QStringLiteral("ostrzeżenie");
        return alarm ? QStringLiteral("alarm") : QStringLiteral("warning");
    }
    QString cleared() const { return polish ? (alarm ? QStringLiteral("ustąpił") : QStringLiteral("ustąpiło")) : QStringLiteral("cleared"); }
    QString raised() const { return polish ? (alarm ? QStringLiteral("wzbudzony") : QStringLiteral("wzbudzone")) : QStringLiteral("raised"); }
    QString acknowledged() const
    {
        return polish ? (alarm ? QStringLiteral("potwierdzony") : QStringLiteral("potwierdzone")) : QStringLiteral("acknowledged");
    }
    QString unacknowledged() const { return polish ? QStringLiteral("bez potwierdzenia") : QStringLiteral("not acknowledged"); }
    // The subject's bracket tag. Raises, reminders and escalations get the level alone; a clear or
    // an acknowledgement adds the change in capitals, e.g. WARNING CLEARED.
    QString tag(MailReason r) const
    {
        if (r == MailReason::Cleared)
            return level() + QLatin1Char(' ') + cleared().toUpper();
        if (r == MailReason::Acknowledged)
            return level() + QLatin1Char(' ') + acknowledged().toUpper();
        return level();
    }
    QString serial() const { return polish ? QStringLiteral("nr seryjny") : QStringLiteral("serial"); }
    QString reminder(int n) const { return (polish ? QStringLiteral("przypomnienie %1") : QStringLiteral("reminder %1")).arg(n); }
    QString unacknowledgedFor(qint64 ms) const
    {
        return (polish ? QStringLiteral("bez potwierdzenia od %1") : QStringLiteral("not acknowledged for %1")).arg(duration(ms));
    }
    QString state(const MailJob &job, const MailFacts &f) const
    {
        // Reminders and escalations can outlive the condition, so f.active chooses between raised
        // and cleared, and both add unacknowledged.
        switch (job.reason) {
        case MailReason::Raised: return raised() + QStringLiteral(", ") + unacknowledged();
        case MailReason::Reminder:
        case MailReason::Escalation: return (f.active ? raised() : cleared()) + QStringLiteral(", ") + unacknowledged();
        case MailReason::Cleared: return cleared();
        case MailReason::Acknowledged: return acknowledged();
        }
        return {};
    }
};

// One text, or the Polish and English ones joined where they differ.
template<typename F>
QString both(MailLanguage language, bool alarm, F text, const QString &joint = QStringLiteral(" / "))
{
    // Both texts are always made, so a text that is the same in both languages, such as an alarm's
    // ALARM tag, is written once even for Both, while a warning's tag becomes OSTRZEŻENIE /
    // WARNING.
    const QString pl = text(Words{true, alarm});
    const QString en = text(Words{false, alarm});
    if (language == MailLanguage::Polish)
        return pl;
    if (language == MailLanguage::English || pl == en)
        return en;
    return pl + joint + en;
}

// Maps a system alarm id to its sentence; any other id, rules included, gets an empty string,
// which the body then leaves out.
QString systemDescription(const QString &rule, bool polish)
{
    struct D { SystemAlarm a; const char *pl; const char *en; };
    static const D table[] = {
        {SystemAlarm::NoReply, "Przyrząd nie odpowiada", "The instrument does not answer"},
        {SystemAlarm::PortLost, "Port przyrządu zniknął i nie wrócił", "The instrument's port is gone and not back"},
        {SystemAlarm::RecordInDanger, "Zapis pomiarów zagrożony", "The record of the readings is in danger"},
        {SystemAlarm::BrokerUnreachable, "Broker MQTT nieosiągalny", "The MQTT broker is unreachable"},
        {SystemAlarm::ClockStepped, "Zegar komputera przestawiony", "The computer's clock was set"},
    };
    for (const D &d : table)
        if (systemAlarmId(d.a) == rule)
            return QString::fromUtf8(polish ? d.pl : d.en);
    return {};
}

} // namespace

// Fills only the quantity fields; serial, data folder, host and active stay at their defaults for
// the caller to set. A system id matches no rule and leaves quantityKey empty, which subject and
// body treat as a system alarm. A rate rule's unit gains /h, or is /h alone, and its fixed
// decimals give way to six significant digits.
MailFacts mailFacts(const AlarmRuleSet &rules, const QString &rule)
{
    MailFacts f;
    for (const AlarmRule &r : rules.rules) {
        if (r.id != rule)
            continue;
        const humidity::QuantityInfo &info = humidity::quantityInfo(r.quantity);
        f.quantityKey = QString::fromUtf8(info.key.data(), qsizetype(info.key.size()));
        f.quantityPolish = QString::fromUtf8(info.polish.data(), qsizetype(info.polish.size()));
        f.quantityEnglish = QString::fromUtf8(info.english.data(), qsizetype(info.english.size()));
        f.unit = QString::fromUtf8(info.unit.data(), qsizetype(info.unit.size()));
        f.decimals = info.decimals;
        if (r.condition == AlarmCondition::Rate) {
            f.decimals = -1;
            f.unit = f.unit.isEmpty() ? QStringLiteral("/h") : f.unit + QStringLiteral("/h");
        }
    }
    return f;
}

QString alarmMailSubject(const MailJob &job, const MailFacts &f, MailLanguage language)
{
    const AlarmTransition &t = job.transition;
    const bool alarm = t.level == AlarmLevel::Alarm;
    // Built as [QVT10 tag] [TEST ]rule: and then either the acknowledging user or the quantity
    // key, value and limit, e.g. [QVT10 ALARM] dp: dew_point_c 12.4 > 12.0 in English.
    QString s = QStringLiteral("[QVT10 ") + both(language, alarm, [&](const Words &w) { return w.tag(job.reason); }) + QStringLiteral("] ")
                + (t.test ? QStringLiteral("TEST ") : QString()) + t.rule + QStringLiteral(":");
    if (job.reason == MailReason::Acknowledged) {
        s += QLatin1Char(' ') + t.who;
    } else {
        if (!f.quantityKey.isEmpty())
            s += QLatin1Char(' ') + f.quantityKey;
        if (t.value)
            s += QLatin1Char(' ') + value(*t.value, f);
        // The clear tells the value it came back to; the limit was in the raise.
        if (job.reason != MailReason::Cleared && !t.limit.isEmpty())
            s += QLatin1Char(' ') + t.limit;
    }
    // A serial of 0 means not read yet, so it is left out.
    if (f.serial)
        s += QStringLiteral(" (") + both(language, alarm, [](const Words &w) { return w.serial(); }) + QStringLiteral(" %1)").arg(f.serial);
    if (job.reason == MailReason::Reminder)
        s += QStringLiteral(" - ") + both(language, alarm, [&](const Words &w) { return w.reminder(job.reminder) + QStringLiteral(", ") + w.unacknowledged(); });
    else if (job.reason == MailReason::Escalation)
        s += QStringLiteral(" - ") + both(language, alarm, [&](const Words &w) { return w.unacknowledgedFor(job.unacknowledgedMs); });
    return s;
}

namespace {

// Builds one language's body: a fixed first line, a blank line, then label: value lines. line()
// drops any line whose value is empty, so unset facts and an empty limit, user or comment leave no
// trace.
QString bodyIn(bool polish, const MailJob &job, const MailFacts &f)
{
    const AlarmTransition &t = job.transition;
    const Words w{polish, t.level == AlarmLevel::Alarm};
    QStringList lines;
    auto line = [&](const char *pl, const char *en, const QString &value) {
        if (!value.isEmpty())
            lines << QString::fromUtf8(polish ? pl : en) + QStringLiteral(": ") + value;
    };
    lines << (polish ? QStringLiteral("QVT10: alarm programu (nie przekaźnik przyrządu)")
                     : QStringLiteral("QVT10: the program's alarm (not the instrument's relay)"));
    lines << QString();
    line("Reguła", "Rule", t.rule);
    line("Poziom", "Level", w.levelWord());
    line("Stan", "State", w.state(job, f));
    // Rules name their quantity in the body's language with the key after it; system alarms, with
    // no quantity key, get their description instead.
    if (!f.quantityKey.isEmpty())
        line("Wielkość", "Quantity", QStringLiteral("%1 (%2)").arg(polish ? f.quantityPolish : f.quantityEnglish, f.quantityKey));
    else
        line("Opis", "What", systemDescription(t.rule, polish));
    if (t.value)
        line("Wartość", "Value", value(*t.value, f) + (f.unit.isEmpty() ? QString() : QLatin1Char(' ') + f.unit));
    line("Granica", "Limit", t.limit);
    line("Czas", "Time", eventTimeText(t.time));
    if (job.reason == MailReason::Acknowledged) {
        line("Potwierdził(a)", "Acknowledged by", t.who);
        line("Komentarz", "Comment", t.comment);
    }
    if (job.reason == MailReason::Reminder)
        line("Przypomnienie", "Reminder", QStringLiteral("%1, %2").arg(job.reminder).arg(w.unacknowledgedFor(job.unacknowledgedMs)));
    if (job.reason == MailReason::Escalation)
        line("Eskalacja", "Escalation", w.unacknowledgedFor(job.unacknowledgedMs));
    line("Przyrząd", "Instrument", f.serial ? QStringLiteral("%1 %2").arg(w.serial()).arg(f.serial) : QString());
    line("Folder danych", "Data folder", f.dataFolder);
    line("Komputer", "Computer", f.host);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace

QString alarmMailBody(const MailJob &job, const MailFacts &facts, MailLanguage language)
{
    if (language == MailLanguage::Polish)
        return bodyIn(true, job, facts);
    if (language == MailLanguage::English)
        return bodyIn(false, job, facts);
    // For both languages, the Polish body comes first, then a blank line, then the English one.
    return bodyIn(true, job, facts) + QStringLiteral("\n") + bodyIn(false, job, facts);
}

// ---- how: RFC 5322, 2045, 2047 ---------------------------------------------

QByteArray rfc5322Date(const QDateTime &time)
{
    // dayOfWeek runs from 1 (Monday) to 7 and month from 1 to 12, hence the minus ones.
    static const char *days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int offset = time.offsetFromUtc();
    const QDateTime t = time.toOffsetFromUtc(offset);
    const QDate d = t.date();
    const QTime c = t.time();
    // The offset in minutes, with the sign kept apart: 3600 s gives +0100, and -16200 s gives
    // -0430.
    const int m = std::abs(offset) / 60;
    return QByteArray(days[d.dayOfWeek() - 1]) + ", " + QByteArray::number(d.day()) + ' ' + months[d.month() - 1] + ' '
           + QByteArray::number(d.year()) + ' ' + QString::asprintf("%02d:%02d:%02d", c.hour(), c.minute(), c.second()).toLatin1() + ' '
           + (offset < 0 ? '-' : '+') + QString::asprintf("%02d%02d", m / 60, m % 60).toLatin1();
}

QByteArray encodedHeader(const QByteArray &name, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    // The header is left as is only if the whole line fits in 78 characters and every byte is
    // printable ASCII; a tab, a control byte or any UTF-8 multibyte sequence forces encoding.
    bool plain = name.size() + 2 + utf8.size() <= 78;
    for (const char c : utf8)
        plain = plain && c >= 0x20 && c < 0x7f;
    if (plain)
        return name + ": " + utf8;
    // Encoded words of at most 39 bytes (52 in base64), never cutting a character in two.
    QByteArray out = name + ':';
    qsizetype i = 0;
    while (i < utf8.size()) {
        qsizetype end = std::min(i + 39, utf8.size());
        // Steps back over continuation bytes (10xxxxxx) so a chunk ends before a character starts.
        // A two-byte character at bytes 38 and 39 makes the first chunk 38 bytes, and the next
        // chunk starts with that character.
        while (end < utf8.size() && end > i + 1 && (uchar(utf8[end]) & 0xC0) == 0x80)
            --end;
        // Each further encoded word goes on a folded continuation line.
        if (i > 0)
            out += "\r\n";
        out += " =?UTF-8?B?" + utf8.mid(i, end - i).toBase64() + "?=";
        i = end;
    }
    return out;
}

QByteArray quotedPrintable(const QByteArray &utf8)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    // Lines are cut at LF, any CR is dropped, and they are rejoined with CRLF; a final newline
    // leaves an empty last piece, so the output then also ends in CRLF.
    const QList<QByteArray> lines = utf8.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QByteArray line = lines[n];
        if (line.endsWith('\r'))
            line.chop(1);
        qsizetype width = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const uchar c = uchar(line[i]);
            const bool last = i + 1 == line.size();
            // A leading dot or "From " is mangled by some servers; trailing blanks are dropped by others.
            const bool literal = (c >= 33 && c <= 126 && c != '=' && !(i == 0 && (c == '.' || line.startsWith("From "))))
                                 || ((c == ' ' || c == '\t') && !last);
            // Anything else becomes =XX in upper-case hex; '=' itself, for instance, becomes =3D.
            const QByteArray token = literal ? QByteArray(1, char(c)) : QByteArray(1, '=') + hex[c >> 4] + hex[c & 15];
            // A soft break goes before any token that would pass 75 characters, so no encoded
            // line, with its trailing =, exceeds 76; a token is never split.
            if (width + token.size() > 75) {
                out += "=\r\n";
                width = 0;
            }
            out += token;
            width += token.size();
        }
        if (n + 1 < lines.size())
            out += "\r\n";
    }
    return out;
}

QByteArray alarmMailMessage(const MailNotice &settings, const MailJob &job, const MailFacts &facts, const QDateTime &date,
                            const QString &messageId)
{
    QByteArray m;
    m += "Date: " + rfc5322Date(date) + "\r\n";
    m += "From: " + settings.from.toUtf8() + "\r\n";
    // Each further recipient goes on a folded continuation line.
    m += "To: " + job.to.join(QStringLiteral(",\r\n ")).toUtf8() + "\r\n";
    m += encodedHeader("Subject", alarmMailSubject(job, facts, settings.language)) + "\r\n";
    m += "Message-ID: <" + messageId.toUtf8() + ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\n";
    m += "Content-Transfer-Encoding: quoted-printable\r\n";
    // Vacation responders keep quiet (RFC 3834).
    m += "Auto-Submitted: auto-generated\r\n";
    m += "\r\n";
    m += quotedPrintable(alarmMailBody(job, facts, settings.language).toUtf8());
    return m;
}

} // namespace qvt
