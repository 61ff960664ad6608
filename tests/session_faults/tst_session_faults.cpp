// The session against the emulator where a user would meet a fault: a second
// instrument during recovery, an adapter back under another name, a cut-off
// settings reply, a dump whose first record comes late.

#include "FileLines.h"
#include "SerialPort.h"
#include "Session.h"
#include "SimProcess.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace qvt;
using qvt::test::fileLines;
using qvt::test::SimProcess;

namespace {

std::unique_ptr<Session> makeSession(const QStringList &ports, const QString &dataDir, int recoveryIntervalMs = 2000,
                                     int searchAfterMs = 10000)
{
    SessionOptions o;
    o.ports = ports;
    o.dataDir = dataDir;
    o.locale = QLocale::c();
    o.recoveryIntervalMs = recoveryIntervalMs;
    o.searchAfterMs = searchAfterMs;
    o.companionCsv = false;
    return std::make_unique<Session>(o);
}

bool measure(Session &s)
{
    QSignalSpy started(&s, &Session::measuringStarted);
    s.connectInstrument();
    return started.wait(15000);
}

bool traced(const SimProcess &sim, const QByteArray &frame)
{
    for (const QByteArray &f : qvt::test::frames(sim.trace()))
        if (f == frame)
            return true;
    return false;
}

} // namespace

class TestSessionFaults : public QObject
{
    Q_OBJECT

private slots:
    // Two instruments attached: while the first is gone, recovery asks the
    // other one who it is, passes it by, lets its port go at once (another
    // program may open it) and takes the first back when it returns.
    void otherInstrumentPassedByDuringRecovery()
    {
        QTemporaryDir data;
        const QString link = data.filePath("ttyFirst");
        auto first = std::make_unique<SimProcess>(QStringList{"--link", link, "--serial", "77"});
        SimProcess other({"--serial", "88"});
        auto s = makeSession({link, other.device()}, data.path(), 4000, 0);
        QVERIFY(measure(*s));
        QVERIFY(!traced(other, "01i?end")); // the search stopped at the first

        QSignalSpy lost(s.get(), &Session::portLost);
        QSignalSpy refused(s.get(), &Session::recoveryRefused);
        QSignalSpy back(s.get(), &Session::recovered);
        first.reset();
        QVERIFY(lost.wait(3000));
        QTRY_VERIFY_WITH_TIMEOUT(traced(other, "01v?end"), 5000);
        QTest::qWait(300); // the version's pause, then the port closes
        QCOMPARE(s->state(), SessionState::Lost);
        QVERIFY(refused.isEmpty());
        {
            SerialPort port;
            QVERIFY2(port.open(other.device()), "the other instrument's port was left open");
        }

        first = std::make_unique<SimProcess>(QStringList{"--link", link, "--serial", "77"});
        QVERIFY(back.wait(10000));
        QCOMPARE(back.at(0).at(0).toString(), link);
        QCOMPARE(s->state(), SessionState::Measuring);
        QVERIFY(refused.isEmpty());
    }

    // The adapter comes back under another name: once the search widens, the
    // same instrument is found there and measuring goes on in the same log.
    void adapterBackUnderAnotherName()
    {
        QTemporaryDir data;
        const QString before = data.filePath("ttyUSB0");
        const QString after = data.filePath("ttyUSB1");
        auto sim = std::make_unique<SimProcess>(QStringList{"--link", before, "--serial", "77"});
        auto s = makeSession({before, after}, data.path(), 300, 1500);
        QVERIFY(measure(*s));
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(s->logPath()).size() >= 2, 5000);

        QSignalSpy lost(s.get(), &Session::portLost);
        QSignalSpy attempts(s.get(), &Session::recoveryAttempt);
        QSignalSpy back(s.get(), &Session::recovered);
        QElapsedTimer sinceLoss;
        sim.reset();
        QVERIFY(lost.wait(3000));
        sinceLoss.start();
        sim = std::make_unique<SimProcess>(QStringList{"--link", after, "--serial", "77"});
        QVERIFY(back.wait(10000));
        QVERIFY2(sinceLoss.elapsed() >= 1500 - 100, "searched the other ports too early");
        QCOMPARE(back.at(0).at(0).toString(), after);
        QCOMPARE(attempts.first().at(0).toString(), before);
        QCOMPARE(s->state(), SessionState::Measuring);
        const int lines = int(fileLines(s->logPath()).size());
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(s->logPath()).size() >= lines + 2, 5000);
        const QList<QByteArray> log = fileLines(s->logPath());
        for (int i = 0; i < log.size(); ++i)
            QCOMPARE(log[i].split('\t').first().toInt(), i + 1);
    }

    // A settings reply cut off by the read: not taken, so no zeros reach the
    // record (a later save would write them) or the pressure.
    void cutOffSettingsReplyNotTaken()
    {
        QTemporaryDir data;
        SimProcess sim({"--split", "1500", "--faults-for", "s"}); // the rest long after the read
        auto s = makeSession({sim.device()}, data.path());
        QSignalSpy read(s.get(), &Session::settingsRead);
        QVERIFY(measure(*s));
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.at(0).at(0).toBool(), false);
        QVERIFY(s->humidity().pressureSource() != PressureSource::Instrument);

        s->readSettings();
        QVERIFY(read.wait(5000));
        QCOMPARE(read.at(1).at(0).toBool(), false);
        QVERIFY(s->humidity().pressureSource() != PressureSource::Instrument);
    }

    // The first record's reply comes too late for its read: its line is held
    // until a reply is in hand, and the count reported is what the file holds.
    void dumpCountsEveryLineItWrote()
    {
        QTemporaryDir data;
        SimProcess sim({"--late", "130", "--faults-for", "r"});
        auto s = makeSession({sim.device()}, data.path());
        QVERIFY(measure(*s));
        const QString path = data.filePath("logged.txt");
        QSignalSpy progress(s.get(), &Session::dumpProgress);
        QSignalSpy finished(s.get(), &Session::dumpFinished);
        QVERIFY(s->startDump(path));
        QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(0).toInt() >= 6, 10000);
        s->stopDump();
        QVERIFY(finished.wait(5000) || !finished.isEmpty());
        QCOMPARE(finished.at(0).at(0).value<DumpEnd>(), DumpEnd::Stopped);
        const int written = finished.at(0).at(1).toInt();
        QVERIFY(written >= 6);
        QCOMPARE(int(fileLines(path).size()), written);
    }
};

QTEST_GUILESS_MAIN(TestSessionFaults)
#include "tst_session_faults.moc"
