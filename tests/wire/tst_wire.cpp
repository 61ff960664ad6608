// What crosses the line while the real program measures against the emulator: the pause
// of every exchange, the poll period, and the logger dump. One session serves them all, in
// the order of the slots: connect, settings and records, a stretch of the dump with the
// polls between its records, then the timing of it all. The whole dump's 256 records would
// hold the line for a minute; they are read once more from the emulator's instrument in
// memory, no pause waited, after the timing has been taken.

#include "ErrorBox.h"
#include "MainWindow.h"
#include "FakePort.h"
#include "Instrument.h"
#include "Link.h"
#include "Session.h"
#include "SimProcess.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace qvt;
using qvt::test::FakePort;
using qvt::test::SimProcess;
using qvt::test::TraceLine;

namespace {

const QByteArray kPoll("01t?end");

// Milliseconds a frame takes at 4800 bit/s, 10 bits a byte.
int lineMs(qsizetype bytes)
{
    return int((bytes * 10 * 1000 + 4799) / 4800);
}

// Slack for the upper bound on the median: a program that keeps its pauses is this close.
constexpr int kLateSlackMs = 150;
// Slack for a single gap: a wrong pause or a wait for the next cycle goes beyond it, a
// machine that is merely busy does not.
constexpr int kSingleGapSlackMs = 1000;

// How much earlier than the truth a gap between two stamps may look (see wireTiming).
constexpr int kStampNoiseMs = 50;
// Kinds with at least this many gaps have their median held to the full pause.
constexpr qsizetype kMedianFrom = 15;

bool isRecordRequest(const QByteArray &f)
{
    return f == "01r" || (f.size() == 8 && f.startsWith("01r") && f.endsWith("?end") && f[3] != '\0');
}

// The pause that must pass between the end of a frame and the next frame the program sends.
int pauseAfter(const QByteArray &f, bool inDump)
{
    if (f == "01i?end")
        return 200;
    if (f == "01v?end" || f == "01s?end")
        return 300;
    if (f == kPoll)
        return 500;
    if (f.size() == 51 && f.startsWith("01m") && f.endsWith("end"))
        return 100;
    if (isRecordRequest(f))
        return inDump ? 100 : 300;
    return -1;
}

int s16(const QByteArray &b, int at)
{
    return qint16(quint16(quint8(b[at]) << 8 | quint8(b[at + 1])));
}

int u16(const QByteArray &b, int at)
{
    return quint8(b[at]) << 8 | quint8(b[at + 1]);
}

// A dump line from the record's bytes: index, "20" year "-" month "-" day, hour ":" minute
// ":" second, humidity, temperature, object id, status; plain decimal, one TAB between.
QByteArray dumpLine(int index, const QByteArray &r)
{
    const int time = u16(r, 5);
    const int date = u16(r, 7);
    const QStringList fields{
        QString::number(index),
        QStringLiteral("20%1-%2-%3").arg(date >> 9).arg((date & 0x1FF) >> 5).arg(date & 0x1F),
        QStringLiteral("%1:%2:%3").arg(time >> 11).arg((time & 0x7FF) >> 5).arg((time & 0x1F) * 2),
        QString::number(s16(r, 0)),
        QString::number(s16(r, 2)),
        QString::number(quint8(r[9])),
        QString::number(quint8(r[4])),
    };
    return fields.join('\t').toLatin1();
}

} // namespace

class TestWire : public QObject
{
    Q_OBJECT

    // Records of the dump read on the wire, with the polls between them: enough record to
    // record gaps for their median (four fit in a second beside the poll).
    static constexpr int kDumpStretch = 40;
    // Poll gaps the period's median is taken over; wireTiming holds their median too.
    static constexpr int kPollGaps = kMedianFrom;

    QTemporaryDir m_dir;
    QString m_records;
    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<MainWindow> m_window;
    QStringList m_errors;
    QList<QByteArray> m_recordBytes; // the emulator's records, as it wrote them out
    // Trace lines [m_dumpFrom, m_dumpTo) fall within the dump.
    qsizetype m_dumpFrom = -1;
    qsizetype m_dumpTo = -1;

    MainWindow &w() { return *m_window; }

    QList<qint64> polls() const
    {
        QList<qint64> at;
        for (const TraceLine &l : m_sim->trace())
            if (l.bytes == kPoll)
                at << l.ms;
        return at;
    }

    // logged.txt, its lines without their CR LF.
    static QList<QByteArray> dumpFileLines()
    {
        QFile dump(QDir::current().filePath("logged.txt"));
        if (!dump.open(QIODevice::ReadOnly))
            return {};
        const QByteArray text = dump.readAll();
        if (!text.endsWith("\r\n"))
            return {"<no CR LF at the end>"};
        QList<QByteArray> lines = text.split('\n');
        lines.removeLast();
        for (QByteArray &l : lines) {
            if (!l.endsWith('\r'))
                return {"<a line without CR>"};
            l.chop(1);
        }
        return lines;
    }

private slots:
    // One session for every slot: emulator, window, connected, measuring.
    void initTestCase()
    {
        QLocale::setDefault(QLocale::c());
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir::setCurrent(m_dir.path()));
        boxHooks().error = [this](const QString &t) { m_errors << t; };
        boxHooks().info = [](const QString &, const QString &) {};

        m_records = m_dir.filePath("records.txt");
        // Replies start at once: on a busy machine the emulator itself may be late, and a
        // dump record's reply must still be whole within its 100 ms.
        m_sim = std::make_unique<SimProcess>(
            QStringList{"--seed", "20240115", "--delay", "0", "--records-out", m_records});
        m_window = std::make_unique<MainWindow>(StartOptions{{m_sim->device()}});
        w().show();
        QSignalSpy done(&w(), &MainWindow::connectFinished);
        w().ui.Connect->click();
        QVERIFY(done.wait(15000));
        QCOMPARE(done.at(0).at(0).toBool(), true);
        // Measuring has begun on the line before anything else is asked for.
        QTRY_VERIFY_WITH_TIMEOUT(!polls().isEmpty(), 5000);

        QFile records(m_records);
        QVERIFY(records.open(QIODevice::ReadOnly));
        for (const QByteArray &line : records.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            const QList<QByteArray> parts = line.split('\t');
            QCOMPARE(parts.size(), 2);
            QCOMPARE(parts[0].toInt(), m_recordBytes.size());
            m_recordBytes << QByteArray::fromHex(parts[1]);
            QCOMPARE(m_recordBytes.last().size(), 11);
        }
        QCOMPARE(m_recordBytes.size(), 256);
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_sim.reset();
        QVERIFY(QDir::setCurrent(QDir::tempPath()));
    }

    // A settings read and save and single records, so that their pauses are on the wire.
    void settingsSavesAndRecords()
    {
        QVERIFY2(m_window, "no session");
        QSignalSpy read(&w(), &MainWindow::settingsRead);
        w().ui.Button2->click();
        QVERIFY(read.wait(5000));
        QSignalSpy saved(&w(), &MainWindow::saveFinished);
        w().ui.ZapisUstawien->click();
        QVERIFY(saved.wait(5000));
        QCOMPARE(saved.at(0).at(0).toBool(), true);
        // Record 0 goes out as the bare "01r", 255 as the byte FF.
        for (const char *index : {"0", "255", "248"}) {
            w().ui.Edit31->setText(index);
            QSignalSpy shown(&w(), &MainWindow::recordShown);
            w().ui.Button3->click();
            QVERIFY(shown.wait(5000));
        }
        // The last, the worn record 11 94 FF 9C 03 74 BD 12 67 05 2A.
        QCOMPARE(w().ui.Edit30->text(), QStringLiteral("42"));
        QCOMPARE(w().ui.Edit29->text(), QStringLiteral("5"));
        QCOMPARE(w().ui.Edit24->text(), QStringLiteral("4500"));
        QCOMPARE(w().ui.Edit25->text(), QStringLiteral("-100"));
        QCOMPARE(w().ui.Edit27->text(), QStringLiteral("7/3/209"));
        QCOMPARE(w().ui.Edit28->text(), QStringLiteral("14:37:58"));
        QCOMPARE(w().ui.Edit26->text(), QStringLiteral("3"));
        QVERIFY(m_errors.isEmpty());
    }

    // The dump while measuring, stopped after a stretch: every record asked for once, in
    // order, and each line of logged.txt against the emulator's record.
    void loggerDumpOnTheLine()
    {
        QVERIFY2(m_window, "no session");
        m_dumpFrom = m_sim->trace().size();
        auto asked = [this] {
            QList<QByteArray> r;
            for (const QByteArray &f : qvt::test::frames(m_sim->trace().mid(m_dumpFrom)))
                if (isRecordRequest(f))
                    r << f;
            return r;
        };
        QSignalSpy dumped(&w(), &MainWindow::dumpFinished);
        w().ui.Button4->click();
        QTRY_VERIFY_WITH_TIMEOUT(asked().size() >= kDumpStretch || !dumped.isEmpty(), 60000);
        QVERIFY2(dumped.isEmpty(), "the dump ended before it was stopped");
        QVERIFY(!w().stopDumpButton->isHidden() && w().stopDumpButton->isEnabled());
        w().stopDumpButton->click();
        QVERIFY(dumped.wait(5000));
        QCOMPARE(dumped.at(0).at(0).toBool(), false); // stopped, not complete
        m_dumpTo = m_sim->trace().size();
        QVERIFY(m_errors.isEmpty());

        const QList<QByteArray> requests = asked();
        QVERIFY(requests.size() >= kDumpStretch && requests.size() < 256);
        QCOMPARE(requests[0], QByteArray("01r"));
        for (int i = 1; i < requests.size(); ++i)
            QCOMPARE(requests[i], QByteArray("01r?end").insert(3, char(i)));
        // The record in hand when the stop came is written too.
        const QList<QByteArray> lines = dumpFileLines();
        QCOMPARE(lines.size(), requests.size());
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(lines[i], dumpLine(i, m_recordBytes[i]));
    }

    // The median poll period over the session so far, the dump's stretch included, is
    // one second.
    void pollPeriod()
    {
        QVERIFY2(m_window, "no session");
        QTRY_VERIFY_WITH_TIMEOUT(polls().size() > kPollGaps, 30000);
        const QList<qint64> at = polls();
        QList<qint64> gaps;
        for (int i = 1; i < at.size(); ++i)
            gaps << at[i] - at[i - 1];
        std::sort(gaps.begin(), gaps.end());
        const double median = gaps.size() % 2 ? double(gaps[gaps.size() / 2])
                                              : (gaps[gaps.size() / 2 - 1] + gaps[gaps.size() / 2]) / 2.0;
        qInfo("poll period over %lld cycles: median %.1f ms, min %lld, max %lld", gaps.size(), median,
              gaps.first(), gaps.last());
        QVERIFY2(median >= 980 && median <= 1020, qPrintable(QString::number(median)));
        QVERIFY(m_errors.isEmpty());
    }

    // No frame follows another before the pause of the first one's exchange is over. The
    // emulator stamps a frame when it has read it, and a busy machine wakes it (and the
    // kernel's pseudo-terminal work before it) late now and then: a late stamp makes the gap
    // after it look short by as much. Measured with a load of 6 to 10 on two cores, stamps
    // wander by up to about 30 ms, while the program keeps the pauses with 1 ms or so to
    // spare. So every gap is held to the pause less kStampNoiseMs, which still catches an
    // overlap or a wrong pause; and where a kind has kMedianFrom gaps or more (polls, dump
    // records, and the pairs around them), its median gap is held to the full pause, which
    // stamps late now and then cannot pull down but a pause short by a few ms does.
    //
    // The upper bound holds only where the next frame continues the same job at once:
    // identify to version, version to the connect's settings read, one dump record to the
    // next. Elsewhere the next frame may wait for the cycle, or another job may come first.
    // A busy machine may hold any single frame back for as long as it likes, so the tight
    // bound is on the median of the dump's record-to-record gaps, which a pause too long moves and a
    // few late wake-ups do not; the two single gaps of the connect are only held to a
    // bound that catches a wrong pause or an extra cycle.
    void wireTiming()
    {
        QVERIFY2(m_dumpTo > m_dumpFrom && m_dumpFrom > 0, "needs the session of the slots before");
        // The frame after the dump's last, so that its gap is there too.
        QTRY_VERIFY_WITH_TIMEOUT(m_sim->trace().size() > m_dumpTo, 5000);
        const QList<TraceLine> t = m_sim->trace();
        QVERIFY(t.size() >= 4);
        QCOMPARE(qvt::test::frames(t.mid(0, 4)), (QList<QByteArray>{"01i?end", "01v?end", "01s?end", kPoll}));

        auto kindOf = [&](qsizetype i) -> QByteArray {
            const QByteArray &f = t[i].bytes;
            if (isRecordRequest(f))
                return i >= m_dumpFrom && i < m_dumpTo ? "dump record" : "record";
            return f.left(3);
        };
        QMap<QByteArray, QList<qint64>> spare; // gap less pause, by kind and by kind pair
        QList<qint64> dumpExcess; // gap beyond pause and line time, one dump record to the next
        qsizetype dumpRecords = 0;
        for (qsizetype i = 0; i + 1 < t.size(); ++i) {
            const QByteArray &a = t[i].bytes;
            const QByteArray &b = t[i + 1].bytes;
            const bool inDump = i >= m_dumpFrom && i < m_dumpTo;
            dumpRecords += inDump && isRecordRequest(a) ? 1 : 0;
            const int pause = pauseAfter(a, inDump);
            QVERIFY2(pause > 0, qPrintable("unknown frame " + a.toHex(' ')));
            const qint64 gap = t[i + 1].ms - t[i].ms;
            const QString what = QStringLiteral("line %1: %2 then %3, %4 ms apart")
                                     .arg(i + 1)
                                     .arg(QString::fromLatin1(a.toHex(' ')), QString::fromLatin1(b.toHex(' ')))
                                     .arg(gap);
            // The pseudo-terminal delivers a frame at once: the next frame adds no line time.
            QVERIFY2(gap >= pause - kStampNoiseMs, qPrintable(what + QStringLiteral(", pause %1").arg(pause)));
            spare[kindOf(i)] << gap - pause;
            spare[kindOf(i) + " > " + kindOf(i + 1)] << gap - pause;

            const bool connectStep = (i == 0 && b == "01v?end") || (i == 1 && b == "01s?end");
            if (connectStep) {
                const int most = pause + lineMs(b.size()) + kSingleGapSlackMs;
                QVERIFY2(gap <= most, qPrintable(what + QStringLiteral(", longer than %1").arg(most)));
            }
            if (inDump && i + 1 < m_dumpTo && isRecordRequest(a) && isRecordRequest(b))
                dumpExcess << gap - pause - lineMs(b.size());
        }
        std::sort(dumpExcess.begin(), dumpExcess.end());
        QVERIFY(dumpExcess.size() >= kMedianFrom);
        const qint64 medianExcess = dumpExcess.at(dumpExcess.size() / 2);
        QVERIFY2(medianExcess <= kLateSlackMs,
                 qPrintable(QStringLiteral("dump records %1 ms apart beyond their pause (median)").arg(medianExcess)));
        for (auto it = spare.begin(); it != spare.end(); ++it) {
            std::sort(it->begin(), it->end());
            if (it->size() < kMedianFrom)
                continue;
            const qint64 median = it->at((it->size() - 1) / 2); // the lower middle of an even count
            qInfo("%s: median %lld ms beyond the pause over %lld gaps", it.key().constData(), median, it->size());
            QVERIFY2(median >= 0, qPrintable(QStringLiteral("%1: median gap %2 ms short of the pause over %3")
                                                 .arg(QString::fromLatin1(it.key()))
                                                 .arg(-median)
                                                 .arg(it->size())));
        }
        // Every kind of exchange was on the wire, often enough for its median.
        QCOMPARE(spare.value("01i").size(), 1);
        QCOMPARE(spare.value("01v").size(), 1);
        QCOMPARE(spare.value("01s").size(), 2);
        QCOMPARE(spare.value("01m").size(), 1);
        QCOMPARE(spare.value("record").size(), 3);
        QCOMPARE(spare.value("dump record").size(), dumpRecords);
        QVERIFY(dumpRecords >= kDumpStretch);
        QVERIFY(spare.value("dump record > dump record").size() >= kMedianFrom);
        QVERIFY(spare.value("01t").size() >= kMedianFrom);
    }

    // The whole logger, through the window and the session as on the line, from the
    // emulator's instrument in memory with the pauses not waited: all 256 records asked
    // for once, in order, every line of logged.txt against the record, the worn ones by
    // hand. The polls go on between the records as before.
    void wholeDumpInMemory()
    {
        QVERIFY2(m_window, "no session");
        qvtsim::Options options;
        options.seed = 20240115;
        qvtsim::Instrument instrument(options);
        for (int i = 0; i < 256; ++i)
            QCOMPARE(QByteArray::fromStdString(instrument.record(i)), m_recordBytes[i]); // the emulator's own
        FakePort port;
        port.answer = [&instrument](const QByteArray &frame) {
            const std::optional<std::string> reply = instrument.answer(frame.toStdString());
            return reply ? QByteArray::fromStdString(*reply) : QByteArray();
        };
        Link &link = w().session().link();
        link.runAndWait([&port](LinkContext &ctx) {
            ctx.channel.setPort(&port);
            ctx.channel.sleeper = [](int) {};
        });
        // The line's own port again, also when the test ends early.
        const auto putBack = [&link] {
            link.runAndWait([](LinkContext &ctx) {
                ctx.channel.setPort(&ctx.port);
                ctx.channel.sleeper = nullptr;
            });
        };
        auto guard = qScopeGuard(putBack);
        QSignalSpy dumped(&w(), &MainWindow::dumpFinished);
        w().ui.Button4->click();
        QVERIFY(dumped.wait(60000));
        guard.dismiss();
        putBack(); // the port's writes are the test's to read from here on
        QCOMPARE(dumped.at(0).at(0).toBool(), true);
        QVERIFY(m_errors.isEmpty());

        const QList<QByteArray> lines = dumpFileLines();
        QCOMPARE(lines.size(), 256);
        for (int i = 0; i < 256; ++i)
            QCOMPARE(lines[i], dumpLine(i, m_recordBytes[i]));
        // The worn records, written out by hand.
        QCOMPARE(lines[248], QByteArray("248\t209-3-7\t14:37:58\t4500\t-100\t5\t3"));
        QCOMPARE(lines[249], QByteArray("249\t20127-15-31\t31:63:62\t-1\t-32768\t255\t255"));
        QCOMPARE(lines[250], QByteArray("250\t200-0-0\t0:0:0\t0\t0\t0\t0"));
        QCOMPARE(lines[251], QByteArray("251\t200-1-1\t0:0:2\t32767\t1\t0\t128"));
        QCOMPARE(lines[252], QByteArray("252\t2099-12-31\t9:5:10\t-32768\t32767\t128\t1"));

        QList<QByteArray> asked;
        int polled = 0;
        for (const QByteArray &f : port.writes) {
            if (isRecordRequest(f))
                asked << f;
            polled += f == kPoll ? 1 : 0;
        }
        QCOMPARE(asked.size(), 256);
        QCOMPARE(asked[0], QByteArray("01r"));
        for (int i = 1; i < 256; ++i)
            QCOMPARE(asked[i], QByteArray("01r?end").insert(3, char(i)));
        QVERIFY(port.writes.size() == asked.size() + polled); // nothing but records and polls
    }
};

QTEST_MAIN(TestWire)
#include "tst_wire.moc"
