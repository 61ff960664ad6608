// The session controller with no window, against in-process instruments on
// virtual time: connecting, the poll cadence, a lost port coming back, the
// logger dump, the record of events, stopping.

#include "Session.h"
#include "PublishedReading.h"
#include "FaultyFiles.h"
#include "FileLines.h"
#include "LoggerRecord.h"
#include "VirtualSession.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <memory>

using namespace qvt;
using qvt::test::fileLines;
using qvt::test::FaultyFiles;
using qvt::test::VirtualFrame;
using qvt::test::VirtualInstrument;
using qvt::test::VirtualRig;

namespace {

QList<qint64> pollTimes(const QList<VirtualFrame> &trace)
{
    QList<qint64> t;
    for (const VirtualFrame &l : trace)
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

qvtsim::Options simOptions(int serial = 4660, std::optional<std::uint32_t> seed = {})
{
    qvtsim::Options o;
    o.serial = serial;
    o.seed = seed;
    return o;
}

// The log's lines once the writer has written what it was given.
QList<QByteArray> logLines(Session &s)
{
    s.unwrittenLogLines();
    return fileLines(s.logPath());
}

} // namespace

class TestSession : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    static std::unique_ptr<Session> makeSession(VirtualRig &rig, const QStringList &ports, const QString &dataDir,
                                                std::shared_ptr<LogFileLayer> files = systemLogFiles())
    {
        SessionOptions o;
        o.ports = ports;
        o.dataDir = dataDir;
        o.locale = QLocale::c();
        o.files = std::move(files);
        o.recoveryIntervalMs = 20;
        return rig.session(o);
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
        VirtualRig rig;
        auto sim = rig.plug("ttyA", simOptions(4660));
        QTemporaryDir data;
        auto s = makeSession(rig, {"/dev/no-such-port", "ttyA"}, data.path());
        QSignalSpy version(s.get(), &Session::versionRead);
        QVERIFY(rig.measure(*s));
        QCOMPARE(s->state(), SessionState::Measuring);
        QCOMPARE(s->device(), QString("ttyA"));
        QCOMPARE(version.size(), 1);
        QCOMPARE(version.at(0).at(1).value<DeviceVersion>().SerialNumber, quint16(4660));
        QCOMPARE(s->logPath(), QDir(data.path()).absoluteFilePath("jrt1.txt"));

        QVERIFY(rig.runUntil(*s, [&] { return pollTimes(sim->trace()).size() >= 8; }, 12000));
        const QList<VirtualFrame> trace = sim->trace();
        QCOMPARE(trace.value(0).bytes, QByteArray("01i?end"));
        QCOMPARE(trace.value(1).bytes, QByteArray("01v?end"));
        QCOMPARE(trace.value(2).bytes, QByteArray("01s?end"));
        const QList<qint64> t = pollTimes(trace);
        // Deadlines that add up would drift by the cycle's own length.
        for (int i = 1; i < t.size(); ++i) {
            const qint64 gap = t[i] - t[i - 1];
            QVERIFY2(gap >= 995 && gap <= 1005, qPrintable(QString("poll gap %1 ms").arg(gap)));
        }
        QVERIFY2(qAbs(t.last() - t.first() - 1000 * (t.size() - 1)) <= 5, "the polls drift off the second");
        // On the wall clock's second: the request leaves just after it starts.
        for (qint64 ms : t) {
            const qint64 wall = (VirtualRig::StartWallMs + ms) % 1000;
            QVERIFY2(wall < 100, qPrintable(QString("poll at .%1 s").arg(wall)));
        }
        const QList<QByteArray> log = logLines(*s);
        QVERIFY(log.size() >= 7);
        for (int i = 0; i < log.size(); ++i)
            QCOMPARE(lineNumber(log[i]), i + 1);
    }

    // Unplugged and plugged back at the same path: measuring goes on by
    // itself in the same log, numbered without a break, nothing twice.
    void lostPortComesBack()
    {
        QTemporaryDir data;
        VirtualRig rig;
        rig.plug("ttyQVT", simOptions(77));
        auto s = makeSession(rig, {"ttyQVT"}, data.path());
        QVERIFY(rig.measure(*s));
        QVERIFY(rig.runUntil(*s, [&] { return logLines(*s).size() >= 3; }, 8000));

        QSignalSpy lost(s.get(), &Session::portLost);
        QSignalSpy back(s.get(), &Session::recovered);
        rig.devices.unplug("ttyQVT"); // the line goes away
        const qint64 gone = rig.elapsed(*s);
        QVERIFY(rig.runUntil(*s, [&] { return !lost.isEmpty(); }, 3000));
        QVERIFY2(rig.elapsed(*s) - gone <= 2000, "the loss was not noticed within 2 s");
        QCOMPARE(s->state(), SessionState::Lost);
        const int before = int(logLines(*s).size());
        rig.run(*s, 3000);
        QCOMPARE(int(logLines(*s).size()), before);

        auto sim = rig.plug("ttyQVT", simOptions(77));
        QVERIFY(rig.runUntil(*s, [&] { return !back.isEmpty(); }, 8000));
        QCOMPARE(s->state(), SessionState::Measuring);
        QVERIFY(rig.runUntil(*s, [&] { return logLines(*s).size() >= before + 3; }, 8000));
        const QList<QByteArray> log = logLines(*s);
        for (int i = 0; i < log.size(); ++i)
            QCOMPARE(lineNumber(log[i]), i + 1);
        // The instrument was asked who it is again (more than once when a reply came too
        // late for its exchange), its version read, and then it was only polled.
        const QList<QByteArray> f = sim->frames();
        qsizetype identifies = 0;
        while (identifies < f.size() && f[identifies] == "01i?end")
            ++identifies;
        QVERIFY(identifies >= 1);
        QCOMPARE(f.value(identifies), QByteArray("01v?end"));
        QVERIFY(std::all_of(f.begin() + identifies + 1, f.end(), [](const QByteArray &b) { return b == "01t?end"; }));
    }

    // The line drops inside a poll's pause, after its reply came in, and
    // comes back at the same path: every reply sent before it went is
    // logged, none twice, the numbering goes on. Each reply carries a
    // running count.
    void vanishAndReturnKeepsEveryReply()
    {
        QTemporaryDir data;
        VirtualRig rig;
        qvtsim::Options o;
        o.stamp = true;
        auto sim = rig.plug("ttyQVT", o);
        sim->dropAfterPoll(5, 200);
        auto s = makeSession(rig, {"ttyQVT"}, data.path());
        QList<int> stamps;
        QList<int> counts;
        connect(s.get(), &Session::reading, this, [&](const ReadingPtr &r) {
            stamps << r->telemetry.ServiceValue4;
            counts << r->sampleCount;
        });
        QSignalSpy lost(s.get(), &Session::portLost);
        QSignalSpy back(s.get(), &Session::recovered);
        QVERIFY(rig.measure(*s));
        QVERIFY(rig.runUntil(*s, [&] { return !lost.isEmpty(); }, 20000));
        const int lastBefore = int(sim->lastStamp());
        QCOMPARE(lastBefore, 5);
        rig.run(*s, 1000);
        rig.devices.plug("ttyQVT", sim);
        QVERIFY(rig.runUntil(*s, [&] { return !back.isEmpty(); }, 20000));
        QVERIFY(rig.runUntil(*s, [&] { return counts.size() >= 12; }, 10000));

        // Replies before the outage: all of them, in order, once.
        for (int i = 0; i < lastBefore; ++i)
            QCOMPARE(stamps.value(i), i + 1);
        for (int i = 1; i < stamps.size(); ++i)
            QVERIFY2(stamps[i] > stamps[i - 1], "a reply was logged twice or out of order");
        for (int i = 0; i < counts.size(); ++i)
            QCOMPARE(counts[i], i + 1);
        const QList<QByteArray> log = logLines(*s);
        QVERIFY(log.size() >= counts.size() - 1);
        for (int i = 0; i < log.size(); ++i)
            QCOMPARE(lineNumber(log[i]), i + 1);
    }

    // Another instrument on the returning port is not logged as this one.
    void otherSerialIsRefused()
    {
        QTemporaryDir data;
        VirtualRig rig;
        rig.plug("ttyQVT", simOptions(77));
        auto s = makeSession(rig, {"ttyQVT"}, data.path());
        QVERIFY(rig.measure(*s));
        QVERIFY(rig.runUntil(*s, [&] { return logLines(*s).size() >= 2; }, 8000));
        QSignalSpy lost(s.get(), &Session::portLost);
        QSignalSpy refused(s.get(), &Session::recoveryRefused);
        rig.devices.unplug("ttyQVT");
        QVERIFY(rig.runUntil(*s, [&] { return !lost.isEmpty(); }, 3000));
        const int before = int(logLines(*s).size());
        auto sim = rig.plug("ttyQVT", simOptions(78));
        QVERIFY(rig.runUntil(*s, [&] { return !refused.isEmpty(); }, 8000));
        QCOMPARE(refused.at(0).at(1).value<quint16>(), quint16(77));
        QCOMPARE(refused.at(0).at(2).value<quint16>(), quint16(78));
        QCOMPARE(s->state(), SessionState::NotConnected);
        rig.run(*s, 2500);
        QCOMPARE(int(logLines(*s).size()), before);
        QCOMPARE(pollTimes(sim->trace()).size(), 0);

        // Measuring the other instrument keeps the first one's log.
        const QList<QByteArray> first = logLines(*s);
        QVERIFY(rig.measure(*s));
        const QStringList kept = QDir(data.path()).entryList({"jrt1.*.txt"});
        QCOMPARE(kept.size(), 1);
        QCOMPARE(fileLines(data.filePath(kept.first())), first);
    }

    // The dump goes between polls without moving them; stopped half-way it
    // keeps the records read so far.
    void dumpKeepsTheCadenceAndStops()
    {
        VirtualRig rig;
        auto sim = rig.plug("ttyA", simOptions(4660, 5));
        QTemporaryDir data;
        auto s = makeSession(rig, {"ttyA"}, data.path());
        QVERIFY(rig.measure(*s));
        const QString path = QDir(data.path()).absoluteFilePath("logged.txt");
        QSignalSpy progress(s.get(), &Session::dumpProgress);
        QSignalSpy finished(s.get(), &Session::dumpFinished);
        QVERIFY(s->startDump(path));
        QVERIFY(!s->startDump(path)); // one at a time
        QVERIFY(rig.runUntil(*s, [&] { return progress.size() >= 40; }, 30000));
        s->stopDump();
        QVERIFY(rig.runUntil(*s, [&] { return !finished.isEmpty(); }, 3000));
        QCOMPARE(finished.at(0).at(0).value<DumpEnd>(), DumpEnd::Stopped);
        const int written = finished.at(0).at(1).toInt();
        const QList<QByteArray> lines = fileLines(path);
        QCOMPARE(int(lines.size()), written);
        QVERIFY(written >= 40 && written < 256);
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY(lines[i].startsWith(QByteArray::number(i) + '\t'));

        // Between the first and the last record the polls keep their second.
        const QList<VirtualFrame> trace = sim->trace();
        qint64 first = -1, last = -1;
        for (const VirtualFrame &l : trace)
            if (l.bytes.startsWith("01r")) {
                if (first < 0)
                    first = l.ms;
                last = l.ms;
            }
        QList<qint64> polls;
        for (qint64 t : pollTimes(trace))
            if (t >= first - 1000 && t <= last + 1000)
                polls << t;
        QVERIFY2(polls.size() >= (last - first) / 1000,
                 qPrintable(QString("%1 polls over %2 ms of records").arg(polls.size()).arg(last - first)));
        // A record put before a poll would push it by 100 ms or more.
        for (int i = 1; i < polls.size(); ++i)
            QVERIFY2(polls[i] - polls[i - 1] <= 1005,
                     qPrintable(QString("poll gap %1 ms during the dump").arg(polls[i] - polls[i - 1])));
    }

    // An instrument that stops answering ends the dump and leaves an
    // existing file as it was when not one record came.
    void silentDumpLeavesTheFile()
    {
        VirtualRig rig;
        qvtsim::Options o;
        o.silentFor = "r";
        rig.plug("ttyA", o);
        QTemporaryDir data;
        auto s = makeSession(rig, {"ttyA"}, data.path());
        QVERIFY(rig.measure(*s));
        const QString path = QDir(data.path()).absoluteFilePath("logged.txt");
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("earlier dump\r\n");
        }
        QSignalSpy finished(s.get(), &Session::dumpFinished);
        QVERIFY(s->startDump(path));
        QVERIFY(rig.runUntil(*s, [&] { return !finished.isEmpty(); }, 10000));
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
        VirtualRig rig;
        auto sim = rig.plug("ttyA");
        QTemporaryDir data;
        auto s = makeSession(rig, {"ttyA"}, data.path());
        QStringList events;
        connect(s.get(), &Session::eventRecorded, this,
                [&](const QDateTime &, const QString &name, const QString &) { events << name; });
        QSignalSpy silence(s.get(), &Session::silenceChanged);
        QSignalSpy noReply(s.get(), &Session::noReply);
        QVERIFY(rig.measure(*s));
        QVERIFY(rig.runUntil(*s, [&] { return logLines(*s).size() >= 2; }, 8000));

        sim->setMuted(true);
        QVERIFY(rig.runUntil(*s, [&] { return !silence.isEmpty(); }, 8000));
        QCOMPARE(silence.at(0).at(0).toBool(), true);
        QCOMPARE(noReply.size(), Session::SilenceLimit);
        QVERIFY(s->silent());
        QCOMPARE(events.count("no-reply"), 1);
        rig.run(*s, 1500); // more silent polls tell nothing new
        QCOMPARE(events.count("no-reply"), 1);
        QCOMPARE(silence.size(), 1);
        QCOMPARE(s->state(), SessionState::Measuring);

        sim->setMuted(false);
        QVERIFY(rig.runUntil(*s, [&] { return silence.size() == 2; }, 5000));
        QCOMPARE(silence.at(1).at(0).toBool(), false);
        QVERIFY(!s->silent());
        QCOMPARE(events.count("replies-again"), 1);
        QVERIFY(rig.runUntil(*s, [&] { return logLines(*s).size() >= 4; }, 5000));
        const QList<QByteArray> log = logLines(*s);
        for (int i = 0; i < log.size(); ++i)
            QCOMPARE(lineNumber(log[i]), i + 1);
    }

    // Garbled replies of the right length: the log keeps every line, the
    // CSV marks each row, the humidity quantities and stability never see
    // them, and the run is told when it starts and, with its count, when it ends.
    void implausibleRepliesAreMarked()
    {
        VirtualRig rig;
        qvtsim::Options o;
        o.garbage = true;
        o.faultsFor = "t";
        rig.plug("ttyA", o);
        QTemporaryDir data;
        auto s = makeSession(rig, {"ttyA"}, data.path());
        QList<QPair<QString, QString>> events;
        connect(s.get(), &Session::eventRecorded, this,
                [&](const QDateTime &, const QString &name, const QString &details) {
                    if (name == "implausible-reading" || name == "plausible-again")
                        events.append({name, details});
                });
        QSignalSpy humidity(s.get(), &Session::humidityReading);
        QVERIFY(rig.measure(*s));
        QVERIFY(rig.runUntil(*s, [&] { return logLines(*s).size() >= 3; }, 8000));
        QCOMPARE(events.size(), 1); // told at its first reply, while it goes on
        QCOMPARE(events[0].first, QStringLiteral("implausible-reading"));
        QVERIFY2(events[0].second.contains(QStringLiteral(" line=1:")), qPrintable(events[0].second));
        s->stop();
        const QList<QByteArray> log = fileLines(s->logPath());
        const QList<QByteArray> csv = fileLines(s->companionPath());
        QCOMPARE(csv.size(), log.size() + 1);
        for (int i = 1; i < csv.size(); ++i)
            QVERIFY2(csv[i].endsWith(",implausible\r"), csv[i].constData());
        QCOMPARE(humidity.size(), 0);
        QVERIFY(!s->humidity().hasReading());
        QCOMPARE(events.size(), 2);
        QCOMPARE(events[1].first, QStringLiteral("plausible-again"));
        QVERIFY2(events[1].second.startsWith(QStringLiteral("count=%1 ").arg(log.size())), qPrintable(events[1].second));
    }

    // The wall clock is set back an hour and forward again while measuring:
    // each step is told once with its size and direction, the readings carry
    // it, and the polls keep their second.
    void clockStepsAreTold()
    {
        VirtualRig rig;
        auto sim = rig.plug("ttyA");
        QTemporaryDir data;
        auto offset = std::make_shared<std::atomic<qint64>>(0);
        SessionOptions o;
        o.ports = {"ttyA"};
        o.dataDir = data.path();
        o.locale = QLocale::c();
        qvt::test::ManualClock *manual = &rig.clock;
        o.wallClockMs = [manual, offset] { return manual->wallMs() + offset->load(); };
        auto session = rig.session(o);
        Session &s = *session;
        QStringList details;
        connect(&s, &Session::eventRecorded, this, [&](const QDateTime &, const QString &name, const QString &d) {
            if (name == "clock-stepped")
                details << d;
        });
        QSignalSpy stepped(&s, &Session::clockStepped);
        QList<Reading> readings;
        connect(&s, &Session::reading, this, [&](const ReadingPtr &r) { readings << *r; });
        QVERIFY(rig.measure(s));
        QVERIFY(rig.runUntil(s, [&] { return readings.size() >= 2; }, 8000));
        offset->store(-3'600'000);
        QVERIFY(rig.runUntil(s, [&] { return stepped.size() == 1; }, 4000));
        QVERIFY(rig.runUntil(s, [&] { return readings.last().clockStepMs != 0; }, 3000));
        const int back = int(readings.size()) - 1;
        offset->store(0);
        QVERIFY(rig.runUntil(s, [&] { return stepped.size() == 2; }, 4000));
        QVERIFY(rig.runUntil(s, [&] { return readings.last().clockStepMs > 0; }, 3000));
        QCOMPARE(details.size(), 2);
        QCOMPARE(details[0], QStringLiteral("back 3600.0 s"));
        QCOMPARE(details[1], QStringLiteral("forward 3600.0 s"));
        QVERIFY(qAbs(readings[back].clockStepMs + 3'600'000) < 200);
        QVERIFY(readings[back].time < readings[back - 1].time);
        for (int i = 1; i < readings.size(); ++i)
            if (i != back && readings[i].clockStepMs == 0)
                QVERIFY(readings[i].time > readings[i - 1].time);
        const QList<qint64> t = pollTimes(sim->trace());
        for (int i = 1; i < t.size(); ++i)
            QVERIFY2(t[i] - t[i - 1] >= 995 && t[i] - t[i - 1] <= 1005,
                     qPrintable(QString("poll gap %1 ms").arg(t[i] - t[i - 1])));
    }

    // The port goes during a dump and comes back: the dump waits, then goes
    // on at the record it was at, into the same file, and ends complete with
    // every record of the instrument's logger.
    void dumpSurvivesALostPort()
    {
        QTemporaryDir data;
        VirtualRig rig;
        auto sim = rig.plug("ttyQVT", simOptions(4660, 9));
        auto s = makeSession(rig, {"ttyQVT"}, data.path());
        QStringList events;
        connect(s.get(), &Session::eventRecorded, this,
                [&](const QDateTime &, const QString &name, const QString &) { events << name; });
        QVERIFY(rig.measure(*s));
        const QString path = QDir(data.path()).absoluteFilePath("logged.txt");
        QSignalSpy progress(s.get(), &Session::dumpProgress);
        QSignalSpy paused(s.get(), &Session::dumpPaused);
        QSignalSpy resumed(s.get(), &Session::dumpResumed);
        QSignalSpy finished(s.get(), &Session::dumpFinished);
        QVERIFY(s->startDump(path));
        QVERIFY(rig.runUntil(*s, [&] { return progress.size() >= 30; }, 30000));
        rig.devices.unplug("ttyQVT");
        QVERIFY(rig.runUntil(*s, [&] { return !paused.isEmpty(); }, 5000));
        const int at = paused.at(0).at(0).toInt();
        QVERIFY(s->dumpRunning());
        QVERIFY(s->dumpIsPaused());
        rig.run(*s, 1500);
        QCOMPARE(finished.size(), 0);
        rig.devices.plug("ttyQVT", sim);
        QVERIFY(rig.runUntil(*s, [&] { return !resumed.isEmpty(); }, 10000));
        QCOMPARE(resumed.at(0).at(0).toInt(), at);
        // 256 records of 100 ms between the polls: half a minute at best.
        QVERIFY(rig.runUntil(*s, [&] { return !finished.isEmpty(); }, 120000));
        QCOMPARE(finished.at(0).at(0).value<DumpEnd>(), DumpEnd::Complete);
        QCOMPARE(events.count("dump-paused"), 1);
        QCOMPARE(events.count("dump-resumed"), 1);

        QList<QByteArray> expected;
        for (int i = 0; i < Session::DumpRecords; ++i) {
            const QByteArray bytes = sim->record(i);
            const LoggerRecord rec = decodeLoggerRecord(reinterpret_cast<const std::uint8_t *>(bytes.constData()));
            expected << dumpLine(i, rec, decodeTimestamp(rec.DateWord, rec.TimeWord)).chopped(1);
        }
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
        VirtualRig rig;
        qvtsim::Options o;
        o.identity = "QVT-10\r";
        rig.plug("ttyA", o);
        auto s = makeSession(rig, {"ttyA"}, m_dir.path());
        QSignalSpy done(s.get(), &Session::searchFinished);
        s->connectInstrument();
        QVERIFY(rig.runUntil(*s, [&] { return !done.isEmpty(); }, 10000));
        QCOMPARE(done.at(0).at(0).toBool(), false);
        const auto problems = done.at(0).at(1).value<QList<SearchProblem>>();
        QCOMPARE(problems.size(), 1);
        QCOMPARE(problems[0].device, QString("ttyA"));
        QCOMPARE(problems[0].reply, QByteArray("QVT-10\r"));
        QCOMPARE(s->state(), SessionState::NotConnected);
    }

    // The log cannot be made: the message names the file in quotes, and the
    // port is let go so that Connect can be pressed again.
    void logCannotBeCreated()
    {
        VirtualRig rig;
        rig.plug("ttyA");
        auto s = makeSession(rig, {"ttyA"}, m_dir.filePath("no/such/folder"));
        QSignalSpy failed(s.get(), &Session::connectFailed);
        s->connectInstrument();
        QVERIFY(rig.runUntil(*s, [&] { return !failed.isEmpty(); }, 10000));
        QCOMPARE(failed.at(0).at(0).value<ConnectFailure>(), ConnectFailure::FilesRefused);
        // No lock can be made there: refused before the search, naming the folder.
        const QString message = failed.at(0).at(1).toString();
        QVERIFY2(message.startsWith(QStringLiteral("Nie można założyć blokady w folderze danych %1.")
                                        .arg(QDir::toNativeSeparators(m_dir.filePath("no/such/folder")))),
                 qPrintable(message));
        QCOMPARE(s->state(), SessionState::NotConnected);
        QDir().mkpath(m_dir.filePath("no/such/folder"));
        QVERIFY(rig.measure(*s, 10000));
    }

    // The instrument answers the search, then its adapter is pulled before
    // the version is asked: a lost port, not a file the folder refused (the
    // headless exit code and the window's message follow the reason).
    void portGoesDuringConnect()
    {
        VirtualRig rig;
        rig.plug("ttyA");
        // A folder of its own: another test's log in the shared one would hide a log made here.
        const QString folder = m_dir.filePath("pulled-mid-connect");
        QVERIFY(QDir().mkpath(folder));
        auto s = makeSession(rig, {"ttyA"}, folder);
        QSignalSpy failed(s.get(), &Session::connectFailed);
        // Connecting is told before the version job is posted.
        connect(s.get(), &Session::stateChanged, this, [&](SessionState st) {
            if (st == SessionState::Connecting)
                rig.devices.unplug("ttyA");
        });
        s->connectInstrument();
        QVERIFY(rig.runUntil(*s, [&] { return !failed.isEmpty(); }, 10000));
        QCOMPARE(failed.at(0).at(0).value<ConnectFailure>(), ConnectFailure::PortLost);
        QCOMPARE(s->state(), SessionState::NotConnected);
        QVERIFY(!QFile::exists(folder + "/jrt1.txt"));
    }

    // A new run on the same folder (a restart, the service coming back)
    // keeps the last measurement byte for byte under dated names; events.csv
    // holds the events of both runs.
    void restartKeepsTheLastMeasurement()
    {
        VirtualRig rig;
        rig.plug("ttyA", simOptions(4661));
        QTemporaryDir data;
        const QDir dir(data.path());
        QByteArray firstLog, firstCsv;
        {
            auto first = makeSession(rig, {"ttyA"}, data.path());
            QVERIFY(rig.measure(*first));
            QVERIFY(rig.runUntil(*first, [&] { return logLines(*first).size() >= 3; }, 8000));
            first->stop();
            firstLog = readAll(dir.filePath("jrt1.txt"));
            firstCsv = readAll(dir.filePath("jrt1.csv"));
        }
        auto second = makeSession(rig, {"ttyA"}, data.path());
        QVERIFY(rig.measure(*second));
        const QStringList keptLog = dir.entryList({"jrt1.2*.txt"});
        const QStringList keptCsv = dir.entryList({"jrt1.2*.csv"});
        QCOMPARE(keptLog.size(), 1);
        QCOMPARE(keptCsv.size(), 1);
        QCOMPARE(readAll(dir.filePath(keptLog.first())), firstLog);
        QCOMPARE(readAll(dir.filePath(keptCsv.first())), firstCsv);
        QVERIFY(rig.runUntil(*second, [&] { return logLines(*second).size() >= 1; }, 8000));
        QCOMPARE(lineNumber(logLines(*second).first()), 1);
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
        VirtualRig rig;
        rig.plug("ttyA", simOptions(4660, 5));
        QTemporaryDir data;
        const QDir dir(data.path());
        auto s = makeSession(rig, {"ttyA"}, data.path());
        QVERIFY(rig.measure(*s));
        const QString path = dir.absoluteFilePath("logged.txt");
        QByteArray firstDump;
        for (int round = 0; round < 2; ++round) {
            QSignalSpy progress(s.get(), &Session::dumpProgress);
            QSignalSpy finished(s.get(), &Session::dumpFinished);
            QVERIFY(s->startDump(path));
            QVERIFY(rig.runUntil(*s, [&] { return progress.size() >= 4 + round; }, 15000));
            s->stopDump();
            QVERIFY(rig.runUntil(*s, [&] { return !finished.isEmpty(); }, 3000));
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
        VirtualRig rig;
        rig.plug("ttyA");
        QTemporaryDir data;
        const QDir dir(data.path());
        auto first = makeSession(rig, {"ttyA"}, data.path());
        QVERIFY(rig.measure(*first));
        QVERIFY(rig.runUntil(*first, [&] { return logLines(*first).size() >= 2; }, 8000));

        // Its link never polls while the first one's does: one clock serves both.
        auto second = makeSession(rig, {"ttyA"}, data.path());
        QSignalSpy busy(second.get(), &Session::folderInUse);
        QSignalSpy searching(second.get(), &Session::searchProgress);
        second->connectInstrument();
        QCOMPARE(busy.size(), 1);
        const QString message = busy.at(0).at(0).toString();
        QVERIFY2(message.contains(QDir::toNativeSeparators(dir.absolutePath())), qPrintable(message));
        QVERIFY2(message.contains(QString::number(QCoreApplication::applicationPid())), qPrintable(message));
        QCOMPARE(second->state(), SessionState::NotConnected);
        QCOMPARE(searching.size(), 0);

        const int before = int(logLines(*first).size());
        QVERIFY(rig.runUntil(*first, [&] { return logLines(*first).size() >= before + 2; }, 8000));
        const QList<QByteArray> log = logLines(*first);
        for (int i = 0; i < log.size(); ++i)
            QCOMPARE(lineNumber(log[i]), i + 1);
        QVERIFY(dir.entryList({"jrt1.2*"}).isEmpty());
        // The refused program wrote nothing into the other's record.
        QCOMPARE(eventRows(data.path(), "folder-in-use"), 0);

        first->stop();
        first.reset();
        QVERIFY(rig.measure(*second));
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
        VirtualRig rig;
        rig.plug("ttyA");
        QTemporaryDir data;
        const QDir dir(data.path());
        auto files = std::make_shared<FaultyFiles>();
        auto s = makeSession(rig, {"ttyA"}, data.path(), files);
        QVERIFY(rig.measure(*s));
        QVERIFY(rig.runUntil(*s, [&] { return logLines(*s).size() >= 2; }, 8000));
        {
            const auto held = files->lock();
            if (diskFull) {
                files->room = 0;
            } else {
                files->openError = EACCES;
                files->openErrorPath = dir.absoluteFilePath("jrt1.csv");
            }
        }
        QVERIFY(rig.runUntil(*s, [&] { return s->unwrittenCsvRows() >= 3; }, 10000));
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
        VirtualRig rig;
        rig.plug("ttyA", simOptions(4662));
        QTemporaryDir data;
        auto s = makeSession(rig, {"ttyA"}, data.path());
        QVERIFY(rig.measure(*s));
        InstrumentSettings edited = s->settings();
        QCOMPARE(edited.Buzzer, std::uint8_t(3)); // the emulator's block
        QCOMPARE(edited.Pressure, std::int16_t(100));
        edited.Buzzer = 0;
        edited.Pressure = 113;
        QSignalSpy saved(s.get(), &Session::saveFinished);
        s->saveSettings(edited);
        QVERIFY(rig.runUntil(*s, [&] { return !saved.isEmpty(); }, 5000));
        QCOMPARE(saved.at(0).at(0).toBool(), true);
        const QList<QByteArray> events = fileLines(QDir(data.path()).filePath("events.csv"));
        // In the operator's units, not the block's hundredths.
        QVERIFY(std::any_of(events.begin(), events.end(), [](const QByteArray &l) {
            return l.endsWith(",settings-saved,4662,Buzzer 3 -> 0; Pressure 1.00 -> 1.13 bar\r");
        }));
    }

    // The pressure in use follows every settings record the program holds,
    // and the line after each change carries it the same way to the page,
    // the CSV row and the broker's message.
    void pressureInUseAfterEachEvent_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<double>("hPa");        // in use for the next line
        QTest::addColumn<QString>("source");    // the CSV's pressure source
        // The emulator's block holds 1.00 bar; saves ask for 1.13 bar.
        QTest::newRow("settings read") << "read" << 1000.0 << "instrument";
        QTest::newRow("save acknowledged") << "save" << 1130.0 << "instrument";
        QTest::newRow("save refused") << "save-refused" << 1000.0 << "instrument";
        QTest::newRow("save unanswered") << "save-unanswered" << 1000.0 << "instrument";
        QTest::newRow("operator types a value") << "operator" << 1013.25 << "operator";
        QTest::newRow("operator clears it") << "operator-cleared" << 1000.0 << "instrument";
    }

    void pressureInUseAfterEachEvent()
    {
        QFETCH(QString, event);
        QFETCH(double, hPa);
        QFETCH(QString, source);
        VirtualRig rig;
        qvtsim::Options o = simOptions(4663);
        if (event == "save-refused") {
            o.garbage = true; // the save's reply is not "OK"
            o.faultsFor = "m";
        } else if (event == "save-unanswered") {
            o.silentFor = "m";
        }
        rig.plug("ttyA", o);
        QTemporaryDir data;
        auto s = makeSession(rig, {"ttyA"}, data.path());
        s->humidity().clearOperatorPressure();
        QList<ReadingPtr> readings;
        QList<HumidityReading> page;
        connect(s.get(), &Session::reading, this, [&](const ReadingPtr &r) { readings << r; });
        connect(s.get(), &Session::humidityReading, this, [&](const HumidityReading &h) { page << h; });
        QVERIFY(rig.measure(*s));
        QVERIFY(rig.runUntil(*s, [&] { return readings.size() >= 2; }, 5000));

        if (event == "read") {
            QSignalSpy read(s.get(), &Session::settingsRead);
            s->readSettings();
            QVERIFY(rig.runUntil(*s, [&] { return !read.isEmpty(); }, 5000));
        } else if (event.startsWith("save")) {
            InstrumentSettings edited = s->settings();
            edited.Pressure = 113;
            QSignalSpy saved(s.get(), &Session::saveFinished);
            s->saveSettings(edited);
            QVERIFY(rig.runUntil(*s, [&] { return !saved.isEmpty(); }, 5000));
            QCOMPARE(saved.at(0).at(0).toBool(), event == "save");
        } else if (event == "operator") {
            QVERIFY(s->humidity().setOperatorPressureHpa(1013.25));
        } else {
            QVERIFY(s->humidity().setOperatorPressureHpa(1013.25));
            s->humidity().clearOperatorPressure();
        }
        const int after = readings.last()->sampleCount;
        QVERIFY(rig.runUntil(*s, [&] { return readings.last()->sampleCount > after; }, 5000));
        const Reading next = **std::find_if(readings.begin(), readings.end(),
                                           [&](const ReadingPtr &r) { return r->sampleCount == after + 1; });
        QCOMPARE(next.pressureHpa, hPa);
        QVERIFY(next.quantities.ok());

        // The page: the humidity reading of that line.
        const auto shown = std::find_if(page.begin(), page.end(), [&](const HumidityReading &h) { return h.sampleCount == after + 1; });
        QVERIFY(shown != page.end());
        QCOMPARE(shown->pressureHpa, hPa);
        QCOMPARE(shown->quantities.mixingRatioGkg, next.quantities.mixingRatioGkg);

        // The CSV row of that line.
        s->unwrittenLogLines();
        const QList<QByteArray> csv = fileLines(QDir(data.path()).filePath("jrt1.csv"));
        const QList<QByteArray> head = csv.first().trimmed().split(',');
        const int pressureColumn = int(head.indexOf("Pressure [hPa]"));
        const int mixingColumn = int(head.indexOf("Mixing ratio [g/kg]"));
        QVERIFY2(pressureColumn > 0 && mixingColumn > 0, csv.first().constData());
        const auto row = std::find_if(csv.begin(), csv.end(), [&](const QByteArray &l) { return l.split(',').value(1).toInt() == after + 1; });
        QVERIFY(row != csv.end());
        const QList<QByteArray> cells = row->trimmed().split(',');
        QCOMPARE(cells.value(pressureColumn).toDouble(), hPa);
        QCOMPARE(QString::fromLatin1(cells.value(pressureColumn + 1)), source);
        QVERIFY(qAbs(cells.value(mixingColumn).toDouble() / next.quantities.mixingRatioGkg - 1) < 1e-5);

        // The broker's message of that line.
        const QJsonObject message = QJsonDocument::fromJson(readingJson(publishedReading(next))).object();
        QCOMPARE(message.value("line").toInt(), after + 1);
        QCOMPARE(message.value("pressure_hpa").toDouble(), hPa);
        QVERIFY(qAbs(message.value("mixing_ratio_g_kg").toDouble() / next.quantities.mixingRatioGkg - 1) < 1e-4);
        s->humidity().clearOperatorPressure();
    }
};

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
