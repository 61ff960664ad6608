// The session controller against the instrument emulator, with no window:
// connecting, the poll cadence, a lost port coming back, the logger dump.

#include "Session.h"
#include "FaultyFiles.h"
#include "FileLines.h"
#include "LoggerRecord.h"
#include "SimProcess.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <memory>

using namespace qvt;
using qvt::test::SimProcess;
using qvt::test::fileLines;
using qvt::test::TraceLine;
using qvt::test::FaultyFiles;

namespace {

QList<qint64> pollTimes(const QList<TraceLine> &trace)
{
    QList<qint64> t;
    for (const TraceLine &l : trace)
        if (l.bytes == "01t?end")
            t << l.ms;
    return t;
}

int lineNumber(const QByteArray &line)
{
    return line.split('\t').first().toInt();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Rows of events.csv that hold ",name,serial,".
int eventRows(const QString &folder, const QByteArray &nameAndSerial)
{
    int n = 0;
    for (const QByteArray &l : fileLines(QDir(folder).filePath("events.csv")))
        n += l.contains(',' + nameAndSerial + ',');
    return n;
}

} // namespace

class TestSession : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    std::unique_ptr<Session> makeSession(const QStringList &ports, const QString &dataDir,
                                         std::shared_ptr<LogFileLayer> files = systemLogFiles())
    {
        SessionOptions o;
        o.ports = ports;
        o.dataDir = dataDir;
        o.locale = QLocale::c();
        o.files = std::move(files);
        return std::make_unique<Session>(o);
    }

    static bool measure(Session &s)
    {
        QSignalSpy started(&s, &Session::measuringStarted);
        s.connectInstrument();
        return started.wait(15000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir::setCurrent(m_dir.path()));
    }

    // The whole flow on the line, in order, and the log in the data folder.
    void connectsAndPollsOnTheSecond()
    {
        SimProcess sim({"--serial", "4660"});
        QTemporaryDir data;
        auto s = makeSession({"/dev/no-such-port", sim.device()}, data.path());
        QSignalSpy version(s.get(), &Session::versionRead);
        QVERIFY(measure(*s));
        QCOMPARE(s->state(), SessionState::Measuring);
        QCOMPARE(s->device(), sim.device());
        QCOMPARE(version.size(), 1);
        QCOMPARE(version.at(0).at(1).value<DeviceVersion>().SerialNumber, quint16(4660));
        QCOMPARE(s->logPath(), QDir(data.path()).absoluteFilePath("jrt1.txt"));

        QTRY_VERIFY_WITH_TIMEOUT(pollTimes(sim.trace()).size() >= 8, 12000);
        const QList<TraceLine> trace = sim.trace();
        QCOMPARE(trace.value(0).bytes, QByteArray("01i?end"));
        QCOMPARE(trace.value(1).bytes, QByteArray("01v?end"));
        QCOMPARE(trace.value(2).bytes, QByteArray("01s?end"));
        const QList<qint64> t = pollTimes(trace);
        // Deadlines that add up would drift by the cycle's own length; the
        // bounds leave room for a busy machine's scheduling, not for that.
        for (int i = 1; i < t.size(); ++i) {
            const qint64 gap = t[i] - t[i - 1];
            QVERIFY2(gap >= 950 && gap <= 1050, qPrintable(QString("poll gap %1 ms").arg(gap)));
        }
        QVERIFY2(qAbs(t.last() - t.first() - 1000 * (t.size() - 1)) <= 50, "the polls drift off the second");
        // On the wall clock's second: the request leaves just after it starts.
        for (qint64 ms : t)
            QVERIFY2(ms % 1000 < 100, qPrintable(QString("poll at .%1 s").arg(ms % 1000)));
        const QList<QByteArray> log = fileLines(s->logPath());
        QVERIFY(log.size() >= 7);
        for (int i = 0; i < log.size(); ++i)
            QCOMPARE(lineNumber(log[i]), i + 1);
    }

    // Unplugged and plugged back at the same path: measuring goes on by
    // itself in the same log, numbered without a break, nothing twice.
    void lostPortComesBack()
    {
        QTemporaryDir data;
        const QString link = data.filePath("ttyQVT");
        auto sim = std::make_unique<SimProcess>(QStringList{"--link", link, "--serial", "77"});
        auto s = makeSession({link}, data.path());
        QVERIFY(measure(*s));
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(s->logPath()).size() >= 3, 8000);

        QSignalSpy lost(s.get(), &Session::portLost);
        QSignalSpy back(s.get(), &Session::recovered);
        QElapsedTimer clock;
        sim.reset(); // the line goes away
        clock.start();
        QVERIFY(lost.wait(3000));
        QVERIFY2(clock.elapsed() <= 2000, "the loss was not noticed within 2 s");
        QCOMPARE(s->state(), SessionState::Lost);
        const int before = int(fileLines(s->logPath()).size());
        QTest::qWait(3000);
        QCOMPARE(int(fileLines(s->logPath()).size()), before);

        sim = std::make_unique<SimProcess>(QStringList{"--link", link, "--serial", "77"});
        clock.restart();
        QVERIFY(back.wait(8000));
        QVERIFY2(clock.elapsed() <= 5000, qPrintable(QString("back after %1 ms").arg(clock.elapsed())));
        QCOMPARE(s->state(), SessionState::Measuring);
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(s->logPath()).size() >= before + 3, 8000);
        const QList<QByteArray> log = fileLines(s->logPath());
        for (int i = 0; i < log.size(); ++i)
            QCOMPARE(lineNumber(log[i]), i + 1);
        // The instrument was asked who it is again (more than once when a reply came too
        // late for its exchange), its version read, and then it was only polled.
        const QList<QByteArray> f = frames(sim->trace());
        qsizetype identifies = 0;
        while (identifies < f.size() && f[identifies] == "01i?end")
            ++identifies;
        QVERIFY(identifies >= 1);
        QCOMPARE(f.value(identifies), QByteArray("01v?end"));
        QVERIFY(std::all_of(f.begin() + identifies + 1, f.end(), [](const QByteArray &b) { return b == "01t?end"; }));
    }

    // The line vanishes and comes back at the same path while measuring:
    // every reply sent before it went is logged, none twice, the numbering
    // goes on. The emulator stamps each reply with a running count.
    void vanishAndReturnKeepsEveryReply()
    {
        QTemporaryDir data;
        const QString link = data.filePath("ttyQVT");
        SimProcess sim({"--link", link, "--stamp", "--vanish-after", "5", "--return-after", "6"});
        auto s = makeSession({link}, data.path());
        QList<int> stamps;
        QList<int> counts;
        connect(s.get(), &Session::reading, this, [&](const CycleResult &r) {
            stamps << r.telemetry.ServiceValue4;
            counts << r.sampleCount;
        });
        QSignalSpy back(s.get(), &Session::recovered);
        QVERIFY(measure(*s));
        QVERIFY(back.wait(20000));
        QTRY_VERIFY_WITH_TIMEOUT(counts.size() >= 12, 10000);

        int lastBefore = -1;
        for (const auto &e : sim.events())
            if (e.what.startsWith("vanish last-stamp "))
                lastBefore = e.what.section(' ', 2, 2).toInt();
        QVERIFY(lastBefore >= 3);
        // Replies before the outage: all of them, in order, once.
        for (int i = 0; i < lastBefore; ++i)
            QCOMPARE(stamps.value(i), i + 1);
        for (int i = 1; i < stamps.size(); ++i)
            QVERIFY2(stamps[i] > stamps[i - 1], "a reply was logged twice or out of order");
        for (int i = 0; i < counts.size(); ++i)
            QCOMPARE(counts[i], i + 1);
        const QList<QByteArray> log = fileLines(s->logPath());
        QVERIFY(log.size() >= counts.size() - 1);
        for (int i = 0; i < log.size(); ++i)
            QCOMPARE(lineNumber(log[i]), i + 1);
    }

    // Another instrument on the returning port is not logged as this one.
    void otherSerialIsRefused()
    {
        QTemporaryDir data;
        const QString link = data.filePath("ttyQVT");
        auto sim = std::make_unique<SimProcess>(QStringList{"--link", link, "--serial", "77"});
        auto s = makeSession({link}, data.path());
        QVERIFY(measure(*s));
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(s->logPath()).size() >= 2, 8000);
        QSignalSpy lost(s.get(), &Session::portLost);
        QSignalSpy refused(s.get(), &Session::recoveryRefused);
        sim.reset();
        QVERIFY(lost.wait(3000));
        const int before = int(fileLines(s->logPath()).size());
        sim = std::make_unique<SimProcess>(QStringList{"--link", link, "--serial", "78"});
        QVERIFY(refused.wait(8000));
        QCOMPARE(refused.at(0).at(1).value<quint16>(), quint16(77));
        QCOMPARE(refused.at(0).at(2).value<quint16>(), quint16(78));
        QCOMPARE(s->state(), SessionState::NotConnected);
        QTest::qWait(2500);
        QCOMPARE(int(fileLines(s->logPath()).size()), before);
        QCOMPARE(pollTimes(sim->trace()).size(), 0);

        // Measuring the other instrument keeps the first one's log.
        const QList<QByteArray> first = fileLines(s->logPath());
        QVERIFY(measure(*s));
        const QStringList kept = QDir(data.path()).entryList({"jrt1.*.txt"});
        QCOMPARE(kept.size(), 1);
        QCOMPARE(fileLines(data.filePath(kept.first())), first);
    }

    // The dump goes between polls without moving them; stopped half-way it
    // keeps the records read so far.
    void dumpKeepsTheCadenceAndStops()
    {
        SimProcess sim({"--seed", "5"});
        QTemporaryDir data;
        auto s = makeSession({sim.device()}, data.path());
        QVERIFY(measure(*s));
        const QString path = QDir(data.path()).absoluteFilePath("logged.txt");
        QSignalSpy progress(s.get(), &Session::dumpProgress);
        QSignalSpy finished(s.get(), &Session::dumpFinished);
        QVERIFY(s->startDump(path));
        QVERIFY(!s->startDump(path)); // one at a time
        QTRY_VERIFY_WITH_TIMEOUT(progress.size() >= 40, 30000);
        s->stopDump();
        QVERIFY(finished.wait(3000));
        QCOMPARE(finished.at(0).at(0).value<DumpEnd>(), DumpEnd::Stopped);
        const int written = finished.at(0).at(1).toInt();
        const QList<QByteArray> lines = fileLines(path);
        QCOMPARE(int(lines.size()), written);
        QVERIFY(written >= 40 && written < 256);
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY(lines[i].startsWith(QByteArray::number(i) + '\t'));

        // Between the first and the last record the polls keep their second.
        const QList<TraceLine> trace = sim.trace();
        qint64 first = -1, last = -1;
        for (const TraceLine &l : trace)
            if (l.bytes.startsWith("01r")) {
                if (first < 0)
                    first = l.ms;
                last = l.ms;
            }
        QList<qint64> polls;
        for (qint64 t : pollTimes(trace))
            if (t >= first - 1000 && t <= last + 1000)
                polls << t;
        // One poll a second over the records' span, whatever the phase of
        // the dump's start against the cadence.
        QVERIFY2(polls.size() >= (last - first) / 1000,
                 qPrintable(QString("%1 polls over %2 ms of records").arg(polls.size()).arg(last - first)));
        // A record put before a poll pushes it by 100 ms or more, and does so
        // in most seconds of a dump; a busy machine (or the sanitizers) makes a
        // poll late now and then, and the next one is back on the second.
        QStringList late;
        for (int i = 1; i < polls.size(); ++i)
            if (polls[i] - polls[i - 1] > 1050)
                late << QString::number(polls[i] - polls[i - 1]);
        QVERIFY2(late.size() * 10 <= polls.size(),
                 qPrintable(QString("late poll gaps during the dump (ms): %1 of %2: %3")
                                .arg(late.size()).arg(polls.size() - 1).arg(late.join(' '))));
    }

    // An instrument that stops answering ends the dump and leaves an
    // existing file as it was when not one record came.
    void silentDumpLeavesTheFile()
    {
        SimProcess sim({"--silent-for", "r"});
        QTemporaryDir data;
        auto s = makeSession({sim.device()}, data.path());
        QVERIFY(measure(*s));
        const QString path = QDir(data.path()).absoluteFilePath("logged.txt");
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("earlier dump\r\n");
        }
        QSignalSpy finished(s.get(), &Session::dumpFinished);
        QVERIFY(s->startDump(path));
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.at(0).at(0).value<DumpEnd>(), DumpEnd::Silent);
        QCOMPARE(finished.at(0).at(1).toInt(), 0);
        QCOMPARE(finished.at(0).at(2).toInt(), Session::DumpSilenceLimit - 1);
        QCOMPARE(fileLines(path), QList<QByteArray>{"earlier dump\r"});
        QCOMPARE(s->state(), SessionState::Measuring);
    }

    // The instrument stops answering with the port still open (a cable off
    // at its end): told once after three silent polls, and once when it
    // answers again; measuring goes on in the same log.
    void silenceIsTold()
    {
        SimProcess sim;
        QTemporaryDir data;
        auto s = makeSession({sim.device()}, data.path());
        QStringList events;
        connect(s.get(), &Session::eventRecorded, this,
                [&](const QDateTime &, const QString &name, const QString &) { events << name; });
        QSignalSpy silence(s.get(), &Session::silenceChanged);
        QSignalSpy noReply(s.get(), &Session::noReply);
        QVERIFY(measure(*s));
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(s->logPath()).size() >= 2, 8000);

        sim.toggleMute();
        QVERIFY(silence.wait(8000));
        QCOMPARE(silence.at(0).at(0).toBool(), true);
        QCOMPARE(noReply.size(), Session::SilenceLimit);
        QVERIFY(s->silent());
        QCOMPARE(events.count("no-reply"), 1);
        QTest::qWait(1500); // more silent polls tell nothing new
        QCOMPARE(events.count("no-reply"), 1);
        QCOMPARE(silence.size(), 1);
        QCOMPARE(s->state(), SessionState::Measuring);

        sim.toggleMute();
        QVERIFY(silence.wait(5000));
        QCOMPARE(silence.at(1).at(0).toBool(), false);
        QVERIFY(!s->silent());
        QCOMPARE(events.count("replies-again"), 1);
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(s->logPath()).size() >= 4, 5000);
        const QList<QByteArray> log = fileLines(s->logPath());
        for (int i = 0; i < log.size(); ++i)
            QCOMPARE(lineNumber(log[i]), i + 1);
    }

    // Garbled replies of the right length: the log keeps every line, the
    // CSV marks each row, the humidity quantities and stability never see
    // them, and the run is told once with its count.
    void implausibleRepliesAreMarked()
    {
        SimProcess sim({"--garbage", "--faults-for", "t"});
        QTemporaryDir data;
        auto s = makeSession({sim.device()}, data.path());
        QList<QPair<QString, QString>> events;
        connect(s.get(), &Session::eventRecorded, this,
                [&](const QDateTime &, const QString &name, const QString &details) {
                    if (name == "implausible-reading")
                        events.append({name, details});
                });
        QSignalSpy humidity(s.get(), &Session::humidityReading);
        QVERIFY(measure(*s));
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(s->logPath()).size() >= 3, 8000);
        QCOMPARE(events.size(), 0); // the run goes on: told when it ends
        s->stop();
        const QList<QByteArray> log = fileLines(s->logPath());
        const QList<QByteArray> csv = fileLines(s->companionPath());
        QCOMPARE(csv.size(), log.size() + 1);
        for (int i = 1; i < csv.size(); ++i)
            QVERIFY2(csv[i].endsWith(",implausible\r"), csv[i].constData());
        QCOMPARE(humidity.size(), 0);
        QVERIFY(!s->humidity().hasReading());
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].first, QStringLiteral("implausible-reading"));
        QVERIFY2(events[0].second.startsWith(QStringLiteral("count=%1 ").arg(log.size())), qPrintable(events[0].second));
    }

    // The wall clock is set back an hour and forward again while measuring:
    // each step is told once with its size and direction, the readings carry
    // it, and the polls keep their second.
    void clockStepsAreTold()
    {
        SimProcess sim;
        QTemporaryDir data;
        auto offset = std::make_shared<std::atomic<qint64>>(0);
        SessionOptions o;
        o.ports = {sim.device()};
        o.dataDir = data.path();
        o.locale = QLocale::c();
        o.wallClockMs = [offset] { return QDateTime::currentMSecsSinceEpoch() + offset->load(); };
        Session s(o);
        QStringList details;
        connect(&s, &Session::eventRecorded, this, [&](const QDateTime &, const QString &name, const QString &d) {
            if (name == "clock-stepped")
                details << d;
        });
        QSignalSpy stepped(&s, &Session::clockStepped);
        QList<CycleResult> readings;
        connect(&s, &Session::reading, this, [&](const CycleResult &r) { readings << r; });
        QVERIFY(measure(s));
        QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= 2, 8000);
        offset->store(-3'600'000);
        QVERIFY(stepped.wait(4000));
        QTRY_VERIFY_WITH_TIMEOUT(readings.last().clockStepMs != 0, 3000);
        const int back = int(readings.size()) - 1;
        offset->store(0);
        QVERIFY(stepped.wait(4000));
        QTRY_VERIFY_WITH_TIMEOUT(readings.last().clockStepMs > 0, 3000);
        QCOMPARE(details.size(), 2);
        QCOMPARE(details[0], QStringLiteral("back 3600.0 s"));
        QCOMPARE(details[1], QStringLiteral("forward 3600.0 s"));
        QVERIFY(qAbs(readings[back].clockStepMs + 3'600'000) < 200);
        QVERIFY(readings[back].time < readings[back - 1].time);
        for (int i = 1; i < readings.size(); ++i)
            if (i != back && readings[i].clockStepMs == 0)
                QVERIFY(readings[i].time > readings[i - 1].time);
        const QList<qint64> t = pollTimes(sim.trace());
        for (int i = 1; i < t.size(); ++i)
            QVERIFY2(t[i] - t[i - 1] >= 950 && t[i] - t[i - 1] <= 1050,
                     qPrintable(QString("poll gap %1 ms").arg(t[i] - t[i - 1])));
    }

    // The port goes during a dump and comes back: the dump waits, then goes
    // on at the record it was at, into the same file, and ends complete with
    // every record of the instrument's logger.
    void dumpSurvivesALostPort()
    {
        QTemporaryDir data;
        const QString link = data.filePath("ttyQVT");
        const QString records = data.filePath("records.txt");
        SimProcess sim({"--link", link, "--seed", "9", "--records-out", records});
        auto s = makeSession({link}, data.path());
        QStringList events;
        connect(s.get(), &Session::eventRecorded, this,
                [&](const QDateTime &, const QString &name, const QString &) { events << name; });
        QVERIFY(measure(*s));
        const QString path = QDir(data.path()).absoluteFilePath("logged.txt");
        QSignalSpy progress(s.get(), &Session::dumpProgress);
        QSignalSpy paused(s.get(), &Session::dumpPaused);
        QSignalSpy resumed(s.get(), &Session::dumpResumed);
        QSignalSpy finished(s.get(), &Session::dumpFinished);
        QVERIFY(s->startDump(path));
        QTRY_VERIFY_WITH_TIMEOUT(progress.size() >= 30, 30000);
        sim.toggleLine();
        QVERIFY(paused.wait(5000));
        const int at = paused.at(0).at(0).toInt();
        QVERIFY(s->dumpRunning());
        QVERIFY(s->dumpIsPaused());
        QTest::qWait(1500);
        QCOMPARE(finished.size(), 0);
        sim.toggleLine();
        QVERIFY(resumed.wait(10000));
        QCOMPARE(resumed.at(0).at(0).toInt(), at);
        // 256 records of 100 ms between the polls: half a minute at best.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 120000);
        QCOMPARE(finished.at(0).at(0).value<DumpEnd>(), DumpEnd::Complete);
        QCOMPARE(events.count("dump-paused"), 1);
        QCOMPARE(events.count("dump-resumed"), 1);

        QFile in(records);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QList<QByteArray> expected;
        for (const QByteArray &l : in.readAll().split('\n')) {
            if (l.isEmpty())
                continue;
            const QList<QByteArray> f = l.split('\t');
            const QByteArray bytes = QByteArray::fromHex(QByteArray(f[1]).replace(" ", ""));
            const LoggerRecord rec = decodeLoggerRecord(reinterpret_cast<const std::uint8_t *>(bytes.constData()));
            expected << dumpLine(f[0].toInt(), rec, decodeTimestamp(rec.DateWord, rec.TimeWord)).chopped(1);
        }
        QCOMPARE(expected.size(), Session::DumpRecords);
        const QList<QByteArray> lines = fileLines(path);
        QCOMPARE(lines.size(), Session::DumpRecords);
        for (int i = 0; i < lines.size(); ++i) {
            // A reply on the wire when the line went is lost with it, as on a
            // real cable: that one record may read as no reply.
            if (i == at - 1 && lines[i] == dumpLine(i, {}, decodeTimestamp(0, 0)).chopped(1))
                continue;
            QCOMPARE(lines[i], expected[i]);
        }
    }

    // A device that answers with something else is named in the result.
    void wrongIdentityIsReported()
    {
        SimProcess sim({"--identity", "QVT-10\\r"});
        auto s = makeSession({sim.device()}, m_dir.path());
        QSignalSpy done(s.get(), &Session::searchFinished);
        s->connectInstrument();
        QVERIFY(done.wait(10000));
        QCOMPARE(done.at(0).at(0).toBool(), false);
        const auto problems = done.at(0).at(1).value<QList<SearchProblem>>();
        QCOMPARE(problems.size(), 1);
        QCOMPARE(problems[0].device, sim.device());
        QCOMPARE(problems[0].reply, QByteArray("QVT-10\r"));
        QCOMPARE(s->state(), SessionState::NotConnected);
    }

    // The log cannot be made: the message names the file in quotes, and the
    // port is let go so that Connect can be pressed again.
    void logCannotBeCreated()
    {
        SimProcess sim;
        auto s = makeSession({sim.device()}, m_dir.filePath("no/such/folder"));
        QSignalSpy failed(s.get(), &Session::connectFailed);
        s->connectInstrument();
        QVERIFY(failed.wait(10000));
        const QString message = failed.at(0).at(0).toString();
        QVERIFY2(message.endsWith("/no/such/folder/jrt1.txt\""), qPrintable(message));
        QCOMPARE(s->state(), SessionState::NotConnected);
        QSignalSpy started(s.get(), &Session::measuringStarted);
        QDir().mkpath(m_dir.filePath("no/such/folder"));
        s->connectInstrument();
        QVERIFY(started.wait(10000));
    }

    // A new run on the same folder (a restart, the service coming back)
    // keeps the last measurement byte for byte under dated names; events.csv
    // holds the events of both runs.
    void restartKeepsTheLastMeasurement()
    {
        SimProcess sim({"--serial", "4661"});
        QTemporaryDir data;
        const QDir dir(data.path());
        QByteArray firstLog, firstCsv;
        {
            auto first = makeSession({sim.device()}, data.path());
            QVERIFY(measure(*first));
            QTRY_VERIFY_WITH_TIMEOUT(fileLines(first->logPath()).size() >= 3, 8000);
            first->stop();
            firstLog = readAll(dir.filePath("jrt1.txt"));
            firstCsv = readAll(dir.filePath("jrt1.csv"));
        }
        auto second = makeSession({sim.device()}, data.path());
        QVERIFY(measure(*second));
        const QStringList keptLog = dir.entryList({"jrt1.2*.txt"});
        const QStringList keptCsv = dir.entryList({"jrt1.2*.csv"});
        QCOMPARE(keptLog.size(), 1);
        QCOMPARE(keptCsv.size(), 1);
        QCOMPARE(readAll(dir.filePath(keptLog.first())), firstLog);
        QCOMPARE(readAll(dir.filePath(keptCsv.first())), firstCsv);
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(second->logPath()).size() >= 1, 8000);
        QCOMPARE(lineNumber(fileLines(second->logPath()).first()), 1);
        second->stop();

        QCOMPARE(fileLines(dir.filePath("events.csv")).value(0), QByteArray("time,event,serial,details\r"));
        QCOMPARE(eventRows(data.path(), "connected,4661"), 2);
        QCOMPARE(eventRows(data.path(), "stopped,4661"), 2);
        QCOMPARE(eventRows(data.path(), "file-kept,4661"), 2);
        QCOMPARE(eventRows(data.path(), "settings-read,4661"), 2);
        const QByteArray events = readAll(dir.filePath("events.csv"));
        QVERIFY(events.contains(QDir::toNativeSeparators(dir.filePath(keptLog.first())).toUtf8()));
        QVERIFY(events.contains(" Pressure="));
    }

    // A second dump keeps the first one's file under a dated name.
    void secondDumpKeepsTheFirst()
    {
        SimProcess sim({"--seed", "5"});
        QTemporaryDir data;
        const QDir dir(data.path());
        auto s = makeSession({sim.device()}, data.path());
        QVERIFY(measure(*s));
        const QString path = dir.absoluteFilePath("logged.txt");
        QByteArray firstDump;
        for (int round = 0; round < 2; ++round) {
            QSignalSpy progress(s.get(), &Session::dumpProgress);
            QSignalSpy finished(s.get(), &Session::dumpFinished);
            QVERIFY(s->startDump(path));
            QTRY_VERIFY_WITH_TIMEOUT(progress.size() >= 4 + round, 15000);
            s->stopDump();
            QVERIFY(finished.wait(3000));
            if (round == 0)
                firstDump = readAll(path);
        }
        QVERIFY(firstDump.startsWith("0\t"));
        const QStringList kept = dir.entryList({"logged.2*.txt"});
        QCOMPARE(kept.size(), 1);
        QCOMPARE(readAll(dir.filePath(kept.first())), firstDump);
        QVERIFY(readAll(path).startsWith("0\t"));
        QVERIFY(readAll(path) != firstDump);
        QCOMPARE(eventRows(data.path(), "dump-started"), 2);
        QCOMPARE(eventRows(data.path(), "dump-stopped"), 2);
    }

    // A second program on the folder is refused before it touches anything;
    // the first one's log goes on unbroken. Once the first stops, the folder
    // is free.
    void secondProgramOnTheFolderIsRefused()
    {
        SimProcess sim;
        QTemporaryDir data;
        const QDir dir(data.path());
        auto first = makeSession({sim.device()}, data.path());
        QVERIFY(measure(*first));
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(first->logPath()).size() >= 2, 8000);

        auto second = makeSession({sim.device()}, data.path());
        QSignalSpy busy(second.get(), &Session::folderInUse);
        QSignalSpy searching(second.get(), &Session::searchProgress);
        second->connectInstrument();
        QCOMPARE(busy.size(), 1);
        const QString message = busy.at(0).at(0).toString();
        QVERIFY2(message.contains(QDir::toNativeSeparators(dir.absolutePath())), qPrintable(message));
        QVERIFY2(message.contains(QString::number(QCoreApplication::applicationPid())), qPrintable(message));
        QCOMPARE(second->state(), SessionState::NotConnected);
        QCOMPARE(searching.size(), 0);

        const int before = int(fileLines(first->logPath()).size());
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(first->logPath()).size() >= before + 2, 8000);
        const QList<QByteArray> log = fileLines(first->logPath());
        for (int i = 0; i < log.size(); ++i)
            QCOMPARE(lineNumber(log[i]), i + 1);
        QVERIFY(dir.entryList({"jrt1.2*"}).isEmpty());
        // The refused program wrote nothing into the other's record.
        QCOMPARE(eventRows(data.path(), "folder-in-use"), 0);

        first->stop();
        QVERIFY(measure(*second));
        QCOMPARE(dir.entryList({"jrt1.2*.txt"}).size(), 1);
    }

    // Stopping loses nothing in either log: what the files would not take is
    // saved beside them, or, with the disk full, reported with its count and
    // file, and no empty side file is left.
    void stopLosesNothing_data()
    {
        QTest::addColumn<bool>("diskFull");
        QTest::newRow("disk full") << true;
        QTest::newRow("companion refused") << false;
    }
    void stopLosesNothing()
    {
        QFETCH(bool, diskFull);
        SimProcess sim;
        QTemporaryDir data;
        const QDir dir(data.path());
        auto files = std::make_shared<FaultyFiles>();
        auto s = makeSession({sim.device()}, data.path(), files);
        QVERIFY(measure(*s));
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(s->logPath()).size() >= 2, 8000);
        {
            const auto held = files->lock();
            if (diskFull) {
                files->room = 0;
            } else {
                files->openError = EACCES;
                files->openErrorPath = dir.absoluteFilePath("jrt1.csv");
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(s->unwrittenCsvRows() >= 3, 10000);
        QSignalSpy events(s.get(), &Session::eventRecorded);
        const QList<UnwrittenLines> left = s->stop();
        const int lines = s->sampleCount();
        const int inLog = int(fileLines(dir.filePath("jrt1.txt")).size());
        const int inCsv = int(fileLines(dir.filePath("jrt1.csv")).size()) - 1;

        QStringList lost;
        for (const QList<QVariant> &e : std::as_const(events))
            if (e.at(1).toString() == "log-lost")
                lost << e.at(2).toString();
        if (diskFull) {
            QCOMPARE(left.size(), 2);
            QCOMPARE(int(left[0].count), lines - inLog);
            QCOMPARE(int(left[1].count), lines - inCsv);
            QVERIFY(left[0].savedTo.isEmpty() && left[1].savedTo.isEmpty());
            QCOMPARE(lost.size(), 2);
            QVERIFY2(lost[0].startsWith(QString::number(lines - inLog) + " line(s) of " + QDir::toNativeSeparators(dir.absoluteFilePath("jrt1.txt"))), qPrintable(lost[0]));
            QVERIFY2(lost[1].startsWith(QString::number(lines - inCsv) + " line(s) of " + QDir::toNativeSeparators(dir.absoluteFilePath("jrt1.csv"))), qPrintable(lost[1]));
            QCOMPARE(dir.entryList({"*unwritten*"}), QStringList());
        } else {
            QCOMPARE(left.size(), 1);
            QCOMPARE(left[0].file, dir.absoluteFilePath("jrt1.csv"));
            QVERIFY(lost.isEmpty());
            // Header and every row the file did not take, up to the last reading.
            const QList<QByteArray> aside = fileLines(left[0].savedTo);
            QCOMPARE(int(aside.size()) - 1, lines - inCsv);
            QCOMPARE(aside.first(), fileLines(dir.filePath("jrt1.csv")).first());
            QCOMPARE(aside.last().split(',').value(1).toInt(), lines);
            QCOMPARE(inLog, lines);
        }
    }

    // A save goes to the record with each changed value, old -> new.
    void savedSettingsAreRecorded()
    {
        SimProcess sim({"--serial", "4662"});
        QTemporaryDir data;
        auto s = makeSession({sim.device()}, data.path());
        QVERIFY(measure(*s));
        InstrumentSettings edited = s->settings();
        QCOMPARE(edited.Buzzer, std::uint8_t(3)); // the emulator's block
        QCOMPARE(edited.Pressure, std::int16_t(100));
        edited.Buzzer = 0;
        edited.Pressure = 113;
        QSignalSpy saved(s.get(), &Session::saveFinished);
        s->saveSettings(edited);
        QVERIFY(saved.wait(5000));
        QCOMPARE(saved.at(0).at(0).toBool(), true);
        const QList<QByteArray> events = fileLines(QDir(data.path()).filePath("events.csv"));
        QVERIFY(std::any_of(events.begin(), events.end(), [](const QByteArray &l) {
            return l.endsWith(",settings-saved,4662,Buzzer 3 -> 0; Pressure 100 -> 113\r");
        }));
    }
};

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
