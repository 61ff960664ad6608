// The mail notice without a server: the [notice mail] section (refused
// naming its line, the password's file its owner's alone), when the mails
// go out (reminders, escalation, acknowledgement) on an injected clock, and
// what a message holds (subject in both languages, headers, encodings).
#include "AlarmMail.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace qvt;

namespace {

// Fixed wall time with a +01:00 offset (3600 s); the message test checks its Date header and body
// time line against it.
const QDateTime Wall(QDate(2026, 12, 13), QTime(23, 50, 12), Qt::OffsetFromUTC, 3600);

MailNotice mailSettings(const QByteArray &section)
{
    QString error;
    const auto set = parseAlarmRules("[notice mail]\nserver = smtps://mail.lab.test:465\nfrom = qvt10@lab.test\n" + section,
                                     QStringLiteral("alarms.ini"), &error);
    if (!set)
        qFatal("%s", qPrintable(error));
    return *set->mail;
}

// The fixed value 63.2 and limit "> 60" are what the subject rows expect to see as "63.2 > 60".
AlarmTransition change(AlarmTransition::Kind kind, const QString &rule = QStringLiteral("room-humid"),
                       AlarmLevel level = AlarmLevel::Alarm)
{
    AlarmTransition t;
    t.kind = kind;
    t.rule = rule;
    t.level = level;
    t.value = 63.2;
    t.limit = QStringLiteral("> 60");
    t.time = Wall;
    return t;
}

// Renders a job as "SECOND REASON[ N] to=A,B", N only for reminders, with milliseconds cut to
// whole seconds. The reason's integer value indexes the names, so their order must follow
// MailReason's.
QString jobText(qint64 atMs, const MailJob &j)
{
    static const char *reasons[] = {"raised", "reminder", "escalation", "cleared", "acknowledged"};
    return QStringLiteral("%1 %2%3 to=%4")
        .arg(atMs / 1000)
        .arg(QLatin1String(reasons[int(j.reason)]))
        .arg(j.reason == MailReason::Reminder ? QStringLiteral(" %1").arg(j.reminder) : QString())
        .arg(j.to.join(u','));
}

} // namespace

class TestAlarmMail : public QObject
{
    Q_OBJECT

private slots:
    // A script of changes, seconds after the start, played against a tick
    // every second: "0 raise; 420 clear-waiting; 1000 ack". Every mail of
    // the first hour is listed with its second and its addresses.
    void schedule_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("mails");
        // repeat and escalate-after are minutes: reminders every 600 s, escalation 1800 s after
        // the raise.
        const QByteArray escalating = "to = lab@lab.test\nrepeat = 10\nescalate-after = 30\nescalate-to = boss@lab.test\n";
        // At 1800 s the escalation goes to the escalation list alone and reminder 3 still to the
        // first list; the acknowledgement afterwards reaches both.
        QTest::newRow("reminders, escalation once, then the reminders to both, until acknowledged")
            << escalating << "0 raise; 2100 ack"
            << QStringList{"0 raised to=lab@lab.test", "600 reminder 1 to=lab@lab.test", "1200 reminder 2 to=lab@lab.test",
                           "1800 escalation to=boss@lab.test", "1800 reminder 3 to=lab@lab.test",
                           "2100 acknowledged to=lab@lab.test,boss@lab.test"};
        QTest::newRow("acknowledged before the escalation")
            << escalating << "0 raise; 900 ack; 1000 clear"
            << QStringList{"0 raised to=lab@lab.test", "600 reminder 1 to=lab@lab.test", "900 acknowledged to=lab@lab.test",
                           "1000 cleared to=lab@lab.test"};
        // A clear that awaits acknowledgement keeps the 300 s reminders running (600, 900) until
        // the acknowledgement at 1000.
        QTest::newRow("cleared but waiting for an acknowledgement: the reminders go on")
            << QByteArray("to = lab@lab.test\nrepeat = 5\n") << "0 raise; 420 clear-waiting; 1000 ack"
            << QStringList{"0 raised to=lab@lab.test", "300 reminder 1 to=lab@lab.test", "420 cleared to=lab@lab.test",
                           "600 reminder 2 to=lab@lab.test", "900 reminder 3 to=lab@lab.test", "1000 acknowledged to=lab@lab.test"};
        QTest::newRow("cleared, nothing to acknowledge: no reminder after it")
            << QByteArray("to = lab@lab.test\nrepeat = 5\n") << "0 raise; 420 clear"
            << QStringList{"0 raised to=lab@lab.test", "300 reminder 1 to=lab@lab.test", "420 cleared to=lab@lab.test"};
        QTest::newRow("no repeat, no escalation")
            << QByteArray("to = lab@lab.test\n") << "0 raise; 60 clear-waiting"
            << QStringList{"0 raised to=lab@lab.test", "60 cleared to=lab@lab.test"};
        // Reminders restart from the second raise (300 + 600 = 900, then 1500, ...) while the
        // escalation stays at 0 + 1800; reminders after it reach both lists.
        QTest::newRow("raised again unacknowledged: the escalation counts from the first raise")
            << escalating << "0 raise; 120 clear-waiting; 300 raise"
            << QStringList{"0 raised to=lab@lab.test", "120 cleared to=lab@lab.test", "300 raised to=lab@lab.test",
                           "900 reminder 1 to=lab@lab.test", "1500 reminder 2 to=lab@lab.test", "1800 escalation to=boss@lab.test",
                           "2100 reminder 3 to=lab@lab.test,boss@lab.test", "2700 reminder 4 to=lab@lab.test,boss@lab.test",
                           "3300 reminder 5 to=lab@lab.test,boss@lab.test"};
        // A clear in the same second as its raise gives no cleared mail of its own.
        QTest::newRow("a clear in the instant of its raise is told by the raise")
            << QByteArray("to = lab@lab.test\n") << "10 raise; 10 clear-waiting; 50 ack"
            << QStringList{"10 raised to=lab@lab.test", "50 acknowledged to=lab@lab.test"};
        // 0.05 minutes is 3 s: reminders at 3, 6 and 9, then the acknowledgement at 10 ends them.
        QTest::newRow("fractional minutes: a reminder every 3 s")
            << QByteArray("to = lab@lab.test\nrepeat = 0.05\n") << "0 raise; 10 ack"
            << QStringList{"0 raised to=lab@lab.test", "3 reminder 1 to=lab@lab.test", "6 reminder 2 to=lab@lab.test",
                           "9 reminder 3 to=lab@lab.test", "10 acknowledged to=lab@lab.test"};
        // With levels = alarm, warning transitions give no mail at all, even with reminders set.
        QTest::newRow("warnings not mailed") << QByteArray("to = lab@lab.test\nrepeat = 1\nlevels = alarm\n")
                                             << "0 raise-warning; 600 ack-warning" << QStringList{};
    }

    void schedule()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, script);
        QFETCH(QStringList, mails);
        MailSchedule s(mailSettings(settings));
        QStringList got;
        QMap<int, QStringList> at;
        // Each step is "SECOND VERB"; steps of the same second keep their script order.
        for (const QString &step : script.split(u';')) {
            const QStringList parts = step.simplified().split(u' ');
            at[parts[0].toInt()] << parts[1];
        }
        // One tick per second from 0 to 3600 inclusive; a second's transitions are fed before its
        // tick, so the mails they cause are listed before that second's tick mails.
        for (int sec = 0; sec <= 3600; ++sec) {
            const qint64 ms = qint64(sec) * 1000;
            for (const QString &what : at.value(sec)) {
                const AlarmLevel level = what.endsWith(QLatin1String("-warning")) ? AlarmLevel::Warning : AlarmLevel::Alarm;
                // The verb is the part before '-': "clear-waiting" and "clear" are both Cleared,
                // and any verb other than raise or clear, such as "ack-warning", is Acknowledged.
                const QString verb = what.section(u'-', 0, 0);
                const auto kind = verb == QLatin1String("raise") ? AlarmTransition::Raised
                                  : verb == QLatin1String("clear") ? AlarmTransition::Cleared
                                                                   : AlarmTransition::Acknowledged;
                // The second argument is true only for "clear-waiting", the clear that still
                // awaits acknowledgement.
                for (const MailJob &j : s.transition(change(kind, QStringLiteral("room-humid"), level), what == QLatin1String("clear-waiting"), ms))
                    got << jobText(ms, j);
            }
            for (const MailJob &j : s.tick(ms))
                got << jobText(ms, j);
        }
        QCOMPARE(got, mails);
    }

    void subjects_data()
    {
        // Enum values travel as int columns and are cast back in subjects().
        QTest::addColumn<int>("reason");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("subject");
        const int A = int(AlarmLevel::Alarm), W = int(AlarmLevel::Warning);
        const int pl = int(MailLanguage::Polish), en = int(MailLanguage::English), both = int(MailLanguage::Both);
        QTest::newRow("alarm, en") << int(MailReason::Raised) << A << en
                                   << "[QVT10 ALARM] room-humid: relative_humidity_pct 63.2 > 60 (serial 12345)";
        QTest::newRow("alarm, pl") << int(MailReason::Raised) << A << pl
                                   << "[QVT10 ALARM] room-humid: relative_humidity_pct 63.2 > 60 (nr seryjny 12345)";
        QTest::newRow("warning, pl") << int(MailReason::Raised) << W << pl
                                     << "[QVT10 OSTRZEŻENIE] room-humid: relative_humidity_pct 63.2 > 60 (nr seryjny 12345)";
        QTest::newRow("warning, both") << int(MailReason::Raised) << W << both
                                       << "[QVT10 OSTRZEŻENIE / WARNING] room-humid: relative_humidity_pct 63.2 > 60 (nr seryjny / serial 12345)";
        // The 2 is the job's reminder count set in subjects().
        QTest::newRow("reminder, both") << int(MailReason::Reminder) << A << both
                                        << "[QVT10 ALARM] room-humid: relative_humidity_pct 63.2 > 60 (nr seryjny / serial 12345) - "
                                           "przypomnienie 2, bez potwierdzenia / reminder 2, not acknowledged";
        // The 60 minutes come from the job's unacknowledgedMs of 3,600,000 set in subjects().
        QTest::newRow("escalation, en") << int(MailReason::Escalation) << A << en
                                        << "[QVT10 ALARM] room-humid: relative_humidity_pct 63.2 > 60 (serial 12345) - not acknowledged for 60 min";
        QTest::newRow("cleared warning, both") << int(MailReason::Cleared) << W << both
                                               << "[QVT10 OSTRZEŻENIE USTĄPIŁO / WARNING CLEARED] room-humid: relative_humidity_pct 63.2 (nr seryjny / serial 12345)";
        // The acknowledged subject names who acknowledged, from transition.who, in place of value
        // and limit.
        QTest::newRow("acknowledged alarm, pl") << int(MailReason::Acknowledged) << A << pl
                                                << "[QVT10 ALARM POTWIERDZONY] room-humid: anna (nr seryjny 12345)";
    }

    void subjects()
    {
        QFETCH(int, reason);
        QFETCH(int, level);
        QFETCH(int, language);
        QFETCH(QString, subject);
        MailJob job;
        job.reason = MailReason(reason);
        // Only the acknowledged row gets an Acknowledged transition; the others, cleared included,
        // use a Raised one, so the wording follows job.reason.
        job.transition = change(reason == int(MailReason::Acknowledged) ? AlarmTransition::Acknowledged : AlarmTransition::Raised,
                                QStringLiteral("room-humid"), AlarmLevel(level));
        job.transition.who = QStringLiteral("anna");
        job.reminder = 2;
        job.unacknowledgedMs = 3'600'000;
        // Hand-made facts: the value prints as 63.2 here, where the message test, with facts from
        // mailFacts, expects 63.20.
        MailFacts f;
        f.serial = 12345;
        f.quantityKey = QStringLiteral("relative_humidity_pct");
        QCOMPARE(alarmMailSubject(job, f, MailLanguage(language)), subject);
    }

    // The whole message as a mail reader takes it apart.
    void message()
    {
        MailNotice n = mailSettings("to = lab@lab.test, qa@lab.test\nuser = qvt\n");
        // Set after parsing so the checks below can look for it in the message, raw and
        // base64-encoded.
        n.password = "s3cr3t-Pa55";
        AlarmRuleSet rules;
        QString error;
        rules = *parseAlarmRules("[rule room-humid]\nquantity = relative_humidity_pct\ncondition = above\nlimit = 60\n", "a.ini", &error);
        MailFacts f = mailFacts(rules, QStringLiteral("room-humid"));
        QCOMPARE(f.quantityKey, QStringLiteral("relative_humidity_pct"));
        f.serial = 12345;
        f.dataFolder = QStringLiteral("/var/lib/qvt10/ttyUSB0");
        f.host = QStringLiteral("lab-box");
        MailJob job{MailReason::Raised, change(AlarmTransition::Raised, QStringLiteral("room-humid"), AlarmLevel::Warning), n.to, 0, 0};
        const QByteArray m = alarmMailMessage(n, job, f, Wall, QStringLiteral("1234@lab.test"));

        QVERIFY(!m.contains(n.password));
        QVERIFY(!m.contains(n.password.toBase64()));
        // Every line feed must follow a CR, as mail lines end in CR LF.
        QVERIFY2(!QRegularExpression(QStringLiteral("[^\r]\n")).match(QString::fromLatin1(m)).hasMatch(), "a bare LF");
        // The first empty line ends the headers; split is where that blank line starts.
        const qsizetype split = m.indexOf("\r\n\r\n");
        QVERIFY(split > 0);
        const QList<QByteArray> head = m.left(split).split('\n');
        for (const QByteArray &l : head)
            QVERIFY2(l.size() <= 79, l.constData()); // 78 and the CR
        // Keeping the CR LF of the last header lets every header be matched with a trailing CR LF.
        const QByteArray headers = m.left(split + 2);
        // The Date header must come first and carry Wall's +0100 offset.
        QVERIFY(headers.startsWith("Date: Sun, 13 Dec 2026 23:50:12 +0100\r\n"));
        QVERIFY(headers.contains("\r\nFrom: qvt10@lab.test\r\n"));
        // Two recipients fold onto a continuation line starting with a space.
        QVERIFY(headers.contains("\r\nTo: lab@lab.test,\r\n qa@lab.test\r\n"));
        QVERIFY(headers.contains("\r\nMessage-ID: <1234@lab.test>\r\n"));
        QVERIFY(headers.contains("\r\nMIME-Version: 1.0\r\n"));
        QVERIFY(headers.contains("\r\nContent-Type: text/plain; charset=UTF-8\r\n"));
        QVERIFY(headers.contains("\r\nContent-Transfer-Encoding: quoted-printable\r\n"));
        // The subject: encoded words, taken apart by hand (RFC 2047).
        const QRegularExpressionMatch subject =
            QRegularExpression(QStringLiteral("\r\nSubject:((?: =\\?UTF-8\\?B\\?[A-Za-z0-9+/=]+\\?=(?:\r\n)?)+)")).match(QString::fromLatin1(headers));
        // The capture holds one or more UTF-8 B encoded words, each after a space and maybe
        // followed by a fold.
        QVERIFY(subject.hasMatch());
        QByteArray decoded;
        for (const QString &word : subject.captured(1).split(QStringLiteral("\r\n"))) {
            // RFC 2047 caps an encoded word at 75 characters; mid(10, size - 12) strips the
            // 10-character "=?UTF-8?B?" and the 2-character "?=" before base64 decoding.
            QVERIFY(word.trimmed().size() <= 75);
            // Each word whole characters on its own, as readers decode them one by one.
            const QByteArray piece = QByteArray::fromBase64(word.trimmed().mid(10, word.trimmed().size() - 12).toLatin1());
            // A fresh decoder per word reports an error when a letter's bytes were split between
            // two words.
            QStringDecoder utf8(QStringDecoder::Utf8);
            const QString text = utf8(piece);
            QVERIFY2(!utf8.hasError(), piece.toHex().constData());
            decoded += piece;
        }
        QCOMPARE(QString::fromUtf8(decoded),
                 QStringLiteral("[QVT10 OSTRZEŻENIE / WARNING] room-humid: relative_humidity_pct 63.20 > 60 (nr seryjny / serial 12345)"));
        // The body: Polish first, then English; non-ASCII as =XX, no line over 76.
        const QByteArray body = m.mid(split + 4);
        // 77 counts the CR left by splitting at LF.
        for (const QByteArray &l : body.split('\n'))
            QVERIFY2(l.size() <= 77, l.constData());
        // Non-ASCII letters appear as their UTF-8 bytes in =XX form.
        QVERIFY(body.contains("Regu=C5=82a: room-humid\r\n"));
        QVERIFY(body.contains("Warto=C5=9B=C4=87: 63.20 %\r\n"));
        QVERIFY(body.contains("Czas: 2026-12-13T23:50:12+01:00\r\n"));
        QVERIFY(body.contains("Stan: wzbudzone, bez potwierdzenia\r\n"));
        QVERIFY(body.contains("Rule: room-humid\r\n"));
        QVERIFY(body.contains("Value: 63.20 %\r\n"));
        QVERIFY(body.contains("Instrument: serial 12345\r\n"));
        QVERIFY(body.contains("Data folder: /var/lib/qvt10/ttyUSB0\r\n"));
        // The Polish part must come before the English one.
        QVERIFY(body.indexOf("Regu=C5=82a:") < body.indexOf("Rule:"));
    }

    // Every word of an encoded header decodes on its own, wherever a
    // two-byte letter falls; together they give the text back.
    void encodedWordsAreWholeCharacters()
    {
        // Leads of 30 to 45 letters move the two-byte letters to different positions relative to
        // where one encoded word ends and the next begins.
        for (int lead = 30; lead <= 45; ++lead) {
            const QString text = QString(lead, u'a') + QStringLiteral("żółć gęślą jaźń ") + QString(lead, u'b');
            const QByteArray header = encodedHeader("Subject", text);
            QVERIFY(header.startsWith("Subject: =?UTF-8?B?"));
            QByteArray whole;
            // mid(8) drops "Subject:"; trimming removes each fold's leading space and the CR left
            // by splitting at LF.
            for (QByteArray line : header.mid(8).split('\n')) {
                line = line.trimmed();
                QVERIFY2(line.startsWith("=?UTF-8?B?") && line.endsWith("?=") && line.size() <= 75, line.constData());
                const QByteArray piece = QByteArray::fromBase64(line.mid(10, line.size() - 12));
                QStringDecoder utf8(QStringDecoder::Utf8);
                const QString part = utf8(piece);
                QVERIFY2(!utf8.hasError(), qPrintable(QStringLiteral("lead %1: %2").arg(lead).arg(QString::fromLatin1(piece.toHex()))));
                whole += piece;
            }
            QCOMPARE(QString::fromUtf8(whole), text);
        }
    }

    void quotedPrintableEdges_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("encoded");
        // '=' is the escape character itself, so it is always encoded.
        QTest::newRow("equals sign") << QByteArray("a=b") << QByteArray("a=3Db");
        // A blank before a line break is encoded, and the line break becomes CR LF.
        QTest::newRow("trailing blank") << QByteArray("end \nnext") << QByteArray("end=20\r\nnext");
        // A dot at a line's start is encoded, since SMTP takes a line holding only a dot as the
        // end of the message.
        QTest::newRow("leading dot") << QByteArray(".\nx") << QByteArray("=2E\r\nx");
        // A line starting "From " is encoded, since mailbox formats mark a message's start with
        // it.
        QTest::newRow("leading From") << QByteArray("From here") << QByteArray("=46rom here");
        // 75 characters and the soft-break '=' make the 76-character limit.
        QTest::newRow("long line, soft break at 75")
            << QByteArray(80, 'x') << QByteArray(75, 'x') + "=\r\n" + QByteArray(5, 'x');
        // 74 characters plus the 6-character encoded letter would pass 76, so the break comes
        // before the whole code, never inside it.
        QTest::newRow("never a code cut by a break")
            << QByteArray(74, 'x') + "ż" << QByteArray(74, 'x') + "=\r\n=C5=BC";
    }

    void quotedPrintableEdges()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, encoded);
        QCOMPARE(quotedPrintable(text), encoded);
    }

    void badMailSectionsAreRefusedNamingTheLine_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        // Three lines, so lines added after it are numbered from 4.
        const QByteArray head = "[notice mail]\nserver = smtp://mail.lab.test:587\nfrom = qvt10@lab.test\n";
        // The error names the line, not the value; the test also checks the value never appears in
        // the error.
        QTest::newRow("a password in the file, never repeated")
            << head + "to = a@lab.test\npassword = hunter2\n"
            << "alarms.ini, line 5: the password is never written in the rule file; use password-file = /path (a file only its "
               "owner can read) or, under systemd, LoadCredential=smtp-password:FILE";
        QTest::newRow("not a mail server") << QByteArray("[notice mail]\nserver = http://mail.lab.test\n")
                                           << "alarms.ini, line 2: server: 'http://mail.lab.test' is not a mail server; write "
                                              "smtp://host:587 (STARTTLS) or smtps://host:465";
        QTest::newRow("a user in the address") << QByteArray("[notice mail]\nserver = smtp://qvt:pw@mail.lab.test\n")
                                               << "alarms.ini, line 2: server: give no user or password in the address; use user = and password-file =";
        QTest::newRow("clear text beyond this computer")
            << head + "starttls = off\n"
            << "alarms.ini, line 4: starttls = off is only for smtp:// to a test server on this computer (localhost, 127.0.0.1, ::1)";
        QTest::newRow("not an address") << head + "to = a@lab.test, bob\n"
                                        << "alarms.ini, line 4: to: 'bob' is not an e-mail address; write e.g. lab@example.org, several with commas";
        QTest::newRow("a header smuggled in an address") << head + "to = a@lab.test>\n"
                                                         << "alarms.ini, line 4: to: 'a@lab.test>' is not an e-mail address; write e.g. lab@example.org, several with commas";
        // Errors about the section as a whole, such as missing keys, name the section header's
        // line, 1.
        QTest::newRow("no to") << head << "alarms.ini, line 1: [notice mail] needs to (addresses, separated by commas)";
        QTest::newRow("escalation without a list") << head + "to = a@lab.test\nescalate-after = 30\n"
                                                   << "alarms.ini, line 1: [notice mail]: escalate-after needs escalate-to";
        QTest::newRow("a list without escalation") << head + "to = a@lab.test\nescalate-to = b@lab.test\n"
                                                   << "alarms.ini, line 5: escalate-to needs escalate-after (minutes unacknowledged, more than 0)";
        QTest::newRow("repeat not a number") << head + "to = a@lab.test\nrepeat = 0,5\n"
                                             << "alarms.ini, line 5: repeat: '0,5' is not a number; write e.g. 23.5";
        QTest::newRow("language") << head + "to = a@lab.test\nlanguage = de\n" << "alarms.ini, line 5: language: 'de'; use pl, en or both";
        QTest::newRow("levels") << head + "to = a@lab.test\nlevels = warning, fire\n"
                                << "alarms.ini, line 5: levels: 'fire' is not a level; use warning, alarm or both with a comma";
        QTest::newRow("password file without a user") << head + "to = a@lab.test\npassword-file = /etc/qvt10/smtp-password\n"
                                                       << "alarms.ini, line 5: password-file needs user";
        QTest::newRow("another notice") << QByteArray("[notice pager]\n")
                                        << "alarms.ini, line 1: 'pager' is not a notice this file sets; use [notice command] or [notice mail]";
    }

    void badMailSectionsAreRefusedNamingTheLine()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QString got;
        // A refused text gives an empty result, with the message written through the error
        // pointer.
        QVERIFY(!parseAlarmRules(text, QStringLiteral("alarms.ini"), &got));
        QCOMPARE(got, error);
        QVERIFY(!got.contains(QLatin1String("hunter2")));
    }

    void aWholeMailSectionIsRead()
    {
        // repeat and escalate-after are minutes: 15 gives 900 s and 0.5 gives 30 s.
        const MailNotice n = mailSettings("user = qvt\nto = a@lab.test,b@lab.test\nrepeat = 15\nescalate-after = 0.5\n"
                                          "escalate-to = boss@lab.test\nlanguage = en\nlevels = alarm\n");
        QCOMPARE(n.server, QStringLiteral("smtps://mail.lab.test:465"));
        QCOMPARE(n.to, (QStringList{"a@lab.test", "b@lab.test"}));
        QCOMPARE(n.repeatSeconds, 900.0);
        QCOMPARE(n.escalateAfterSeconds, 30.0);
        QCOMPARE(n.escalateTo, QStringList{"boss@lab.test"});
        QCOMPARE(n.language, MailLanguage::English);
        QVERIFY(n.mails(AlarmLevel::Alarm));
        QVERIFY(!n.mails(AlarmLevel::Warning));
        // parseAlarmRules accepts user with no password source; only readAlarmRules, reading the
        // file from disk, refuses that, as thePasswordsFile shows.
        QVERIFY(n.password.isEmpty());
        QString error;
        QVERIFY2(parseAlarmRules("[notice mail]\nserver = smtp://127.0.0.1:2525\nstarttls = off\nfrom = a@b.c\nto = a@b.c\n", "a.ini", &error),
                 qPrintable(error));
    }

    // The rule file as the README shows it, comments and all, is read.
    void theReadmesExamplesAreRead()
    {
        QFile f(QStringLiteral(ALARMS_README));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString readme = QString::fromUtf8(f.readAll());
        QByteArray examples;
        bool inBlock = false;
        // A block runs from an indented "[" line through indented and empty lines until the next
        // unindented text; the four-space indent is stripped.
        for (const QString &line : readme.split(u'\n')) {
            // The indented blocks that start with a section (not the subjects').
            if (line.startsWith(QLatin1String("    [")) && !line.startsWith(QLatin1String("    [QVT10")))
                inBlock = true;
            else if (!line.startsWith(QLatin1String("    ")) && !line.isEmpty())
                inBlock = false;
            if (inBlock)
                examples += line.mid(4).toUtf8() + '\n';
        }
        QString error;
        const auto set = parseAlarmRules(examples, QStringLiteral("README.md"), &error);
        QVERIFY2(set, qPrintable(error));
        // The examples hold three rules, a command notice and a mail notice whose repeatSeconds is
        // 900, that is 15 minutes.
        QCOMPARE(set->rules.size(), 3);
        QVERIFY(set->command);
        QVERIFY(set->mail);
        QCOMPARE(set->mail->escalateTo, QStringList{"head@lab.example"});
        QCOMPARE(set->mail->repeatSeconds, 900.0);
    }

    // The password: from a file only its owner can read, or from the
    // service's credential; a rule file without either is refused at start.
    void thePasswordsFile()
    {
        QTemporaryDir dir;
        const QString secret = dir.filePath("smtp-password");
        {
            // The inner scope closes the file so its text is written before the rule file points
            // at it.
            QFile f(secret);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("s3cr3t-Pa55\n");
        }
        const QString rules = dir.filePath("alarms.ini");
        auto writeRules = [&](const QByteArray &extra) {
            QFile f(rules);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("[notice mail]\nserver = smtps://mail.lab.test\nfrom = q@lab.test\nto = a@lab.test\nuser = qvt\n" + extra);
        };
        QString error;
        writeRules("password-file = " + secret.toUtf8() + "\n");
        // Mode 0644 lets group and others read it, which the reader refuses.
        QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        QVERIFY(!readAlarmRules(rules, &error));
        QCOMPARE(error, QStringLiteral("%1, line 6: password-file: '%2' can be read or changed by others than its owner (mode 0644); "
                                       "make it the owner's alone: chmod 600 %2").arg(rules, secret));
        // Mode 0600, the owner's alone, is accepted, and the trailing line feed is not kept in the
        // password.
        QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        auto set = readAlarmRules(rules, &error);
        QVERIFY2(set, qPrintable(error));
        QCOMPARE(set->mail->password, QByteArray("s3cr3t-Pa55"));

        // No password-file and no credential directory: refused, naming the section header's line.
        writeRules({});
        qunsetenv("CREDENTIALS_DIRECTORY");
        QVERIFY(!readAlarmRules(rules, &error));
        QCOMPARE(error, QStringLiteral("%1, line 1: [notice mail] has user qvt but no password: write password-file = /path, or run "
                                       "under systemd with LoadCredential=smtp-password:/etc/qvt10/smtp-password").arg(rules));
        // With CREDENTIALS_DIRECTORY pointing at the directory, its smtp-password file serves as
        // the credential; the variable is cleared again so later tests do not see it.
        qputenv("CREDENTIALS_DIRECTORY", dir.path().toUtf8());
        set = readAlarmRules(rules, &error);
        qunsetenv("CREDENTIALS_DIRECTORY");
        QVERIFY2(set, qPrintable(error));
        QCOMPARE(set->mail->password, QByteArray("s3cr3t-Pa55"));
    }
};

// Runs the tests under a core application, without a GUI.
QTEST_GUILESS_MAIN(TestAlarmMail)
#include "tst_alarm_mail.moc"
