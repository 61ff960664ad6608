// The session where a user would meet a fault: a second instrument during
// recovery, an adapter back under another name, a cut-off settings reply, a
// dump whose first record comes late. In-process instruments on virtual time.

#include "FileLines.h"
#include "Session.h"
#include "VirtualSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace qvt;
using qvt::test::fileLines;
using qvt::test::VirtualRig;

namespace {

qvtsim::Options serial(int n)
{
    qvtsim::Options o;
    o.serial = n;
    return o;
}

std::unique_ptr<Session> makeSession(VirtualRig &rig, const QStringList &ports, const QString &dataDir,
                                     int recoveryIntervalMs = 20, int searchAfterMs = 10000)
{
    SessionOptions o;
    o.ports = ports;
    o.dataDir = dataDir;
    o.locale = QLocale::c();
    o.recoveryIntervalMs = recoveryIntervalMs;
    o.searchAfterMs = searchAfterMs;
    o.companionCsv = false;
    return rig.session(o);
}

// The log's lines once the writer has written what it was given.
QList<QByteArray> logLines(Session &s)
{
    s.unwrittenLogLines();
    return fileLines(s.logPath());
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
        VirtualRig rig;
        auto first = rig.plug("ttyFirst", serial(77));
        auto other = rig.plug("ttyOther", serial(88));
        auto s = makeSession(rig, {"ttyFirst", "ttyOther"}, data.path(), 20, 0);
        QVERIFY(rig.measure(*s));
        QVERIFY(!other->traced("01i?end")); // the search stopped at the first

        QSignalSpy lost(s.get(), &Session::portLost);
        QSignalSpy refused(s.get(), &Session::recoveryRefused);
        QSignalSpy back(s.get(), &Session::recovered);
        rig.devices.unplug("ttyFirst");
        QVERIFY(rig.runUntil(*s, [&] { return !lost.isEmpty(); }, 3000));
        QVERIFY(rig.runUntil(*s, [&] { return other->traced("01v?end"); }, 5000));
        QCOMPARE(s->state(), SessionState::Lost);
        QVERIFY(refused.isEmpty());
        int opens = -1;
        s->link().runAndWait([&](LinkContext &) { opens = other->openCount(); });
        QVERIFY2(opens == 0, "the other instrument's port was left open");

        rig.devices.plug("ttyFirst", first);
        QVERIFY(rig.runUntil(*s, [&] { return !back.isEmpty(); }, 10000));
        QCOMPARE(back.at(0).at(0).toString(), QString("ttyFirst"));
        QCOMPARE(s->state(), SessionState::Measuring);
        QVERIFY(refused.isEmpty());
        const qsizetype polls = first->frames().count("01t?end");
        rig.run(*s, 3000);
        QVERIFY(first->frames().count("01t?end") >= polls + 2);
    }

    // The adapter comes back under another name: once the search widens, the
    // same instrument is found there and measuring goes on in the same log.
    void adapterBackUnderAnotherName()
    {
        QTemporaryDir data;
        VirtualRig rig;
        auto sim = rig.plug("ttyUSB0", serial(77));
        auto s = makeSession(rig, {"ttyUSB0", "ttyUSB1"}, data.path(), 20, 300);
        QVERIFY(rig.measure(*s));
        QVERIFY(rig.runUntil(*s, [&] { return logLines(*s).size() >= 2; }, 5000));

        QSignalSpy lost(s.get(), &Session::portLost);
        QSignalSpy attempts(s.get(), &Session::recoveryAttempt);
        QSignalSpy back(s.get(), &Session::recovered);
        rig.devices.unplug("ttyUSB0");
        QVERIFY(rig.runUntil(*s, [&] { return !lost.isEmpty(); }, 3000));
        QElapsedTimer sinceLoss;
        sinceLoss.start();
        rig.devices.plug("ttyUSB1", sim);
        QVERIFY(rig.runUntil(*s, [&] { return !back.isEmpty(); }, 60000));
        QVERIFY2(sinceLoss.elapsed() >= 300 - 50, "searched the other ports too early");
        QCOMPARE(back.at(0).at(0).toString(), QString("ttyUSB1"));
        QCOMPARE(attempts.first().at(0).toString(), QString("ttyUSB0"));
        QCOMPARE(s->state(), SessionState::Measuring);
        const int lines = int(logLines(*s).size());
        QVERIFY(rig.runUntil(*s, [&] { return logLines(*s).size() >= lines + 2; }, 5000));
        const QList<QByteArray> log = logLines(*s);
        for (int i = 0; i < log.size(); ++i)
            QCOMPARE(log[i].split('\t').first().toInt(), i + 1);
    }

    // A settings reply cut off by the read: not taken, so no zeros reach the
    // record (a later save would write them) or the pressure.
    void cutOffSettingsReplyNotTaken()
    {
        QTemporaryDir data;
        VirtualRig rig;
        qvtsim::Options o;
        o.splitMs = 1500; // the rest long after the read
        o.faultsFor = "s";
        rig.plug("tty0", o);
        auto s = makeSession(rig, {"tty0"}, data.path());
        QSignalSpy read(s.get(), &Session::settingsRead);
        QVERIFY(rig.measure(*s));
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.at(0).at(0).toBool(), false);
        QVERIFY(s->humidity().pressureSource() != PressureSource::Instrument);

        s->readSettings();
        QVERIFY(rig.runUntil(*s, [&] { return read.size() == 2; }, 5000));
        QCOMPARE(read.at(1).at(0).toBool(), false);
        QVERIFY(s->humidity().pressureSource() != PressureSource::Instrument);
    }

    // One garbled version reply while the port comes back is asked again:
    // it does not end measuring as "another instrument".
    void garbledVersionReplyIsAskedAgain()
    {
        QTemporaryDir data;
        VirtualRig rig;
        auto sim = rig.plug("tty0", serial(77));
        auto s = makeSession(rig, {"tty0"}, data.path());
        QStringList events;
        connect(s.get(), &Session::eventRecorded, this, [&](const QDateTime &, const QString &name, const QString &) { events << name; });
        QVERIFY(rig.measure(*s));

        QSignalSpy lost(s.get(), &Session::portLost);
        QSignalSpy back(s.get(), &Session::recovered);
        QSignalSpy refused(s.get(), &Session::recoveryRefused);
        rig.devices.unplug("tty0");
        QVERIFY(rig.runUntil(*s, [&] { return !lost.isEmpty(); }, 3000));
        sim->garbleNext('v', 1);
        rig.devices.plug("tty0", sim);
        QVERIFY(rig.runUntil(*s, [&] { return !back.isEmpty(); }, 8000));
        QVERIFY(refused.isEmpty());
        QCOMPARE(s->state(), SessionState::Measuring);
        QVERIFY(!events.contains("other-instrument"));
    }

    // The adapter pulled at each exchange of the connect: the version (the
    // connect fails, the port let go) or the settings (measuring starts
    // without them and reads them once the port is back, before its first
    // poll: no row of jrt1.csv goes without the instrument's pressure).
    void pulledDuringTheConnect_data()
    {
        QTest::addColumn<QString>("exchange");
        QTest::newRow("identify") << "identify";
        QTest::newRow("version") << "version";
        QTest::newRow("settings") << "settings";
    }

    void pulledDuringTheConnect()
    {
        QFETCH(QString, exchange);
        QTemporaryDir data;
        VirtualRig rig;
        auto sim = rig.plug("tty0", serial(77));
        SessionOptions o;
        o.ports = {"tty0"};
        o.dataDir = data.path();
        o.locale = QLocale::c();
        o.recoveryIntervalMs = 20;
        auto s = rig.session(o);
        s->humidity().clearOperatorPressure();
        QSignalSpy failed(s.get(), &Session::connectFailed);
        QSignalSpy notFound(s.get(), &Session::searchFinished);
        QSignalSpy started(s.get(), &Session::measuringStarted);
        QSignalSpy back(s.get(), &Session::recovered);
        if (exchange == "identify")
            connect(s.get(), &Session::searchProgress, this, [&] { rig.devices.unplug("tty0"); });
        else if (exchange == "version")
            connect(s.get(), &Session::stateChanged, this, [&](SessionState st) {
                if (st == SessionState::Connecting)
                    rig.devices.unplug("tty0");
            });
        else // told before the settings job is posted
            connect(s.get(), &Session::versionRead, this, [&] { rig.devices.unplug("tty0"); });
        s->connectInstrument();
        if (exchange != "settings") {
            QVERIFY(rig.runUntil(*s, [&] { return !failed.isEmpty() || (!notFound.isEmpty() && !notFound.last().at(0).toBool()); }, 15000));
            QCOMPARE(s->state(), SessionState::NotConnected);
            QCOMPARE(sim->openCount(), 0);
            return;
        }
        QVERIFY(rig.runUntil(*s, [&] { return !started.isEmpty(); }, 10000));
        QVERIFY(!s->humidity().instrumentPressureHpa());
        rig.devices.plug("tty0", sim);
        QVERIFY(rig.runUntil(*s, [&] { return !back.isEmpty(); }, 8000));
        QVERIFY(rig.runUntil(*s, [&] { return logLines(*s).size() >= 3; }, 8000));
        QCOMPARE(s->humidity().instrumentPressureHpa(), std::optional<double>(1000.0));
        s->stop();
        const QList<QByteArray> csv = fileLines(QDir(data.path()).filePath("jrt1.csv"));
        QVERIFY(csv.size() >= 4);
        for (int i = 1; i < csv.size(); ++i)
            QVERIFY2(csv[i].contains(",1000,instrument,"), csv[i].constData());
    }

    // The first record's reply comes too late for its read: its line is held
    // until a reply is in hand, and the count reported is what the file holds.
    void dumpCountsEveryLineItWrote()
    {
        QTemporaryDir data;
        VirtualRig rig;
        qvtsim::Options o;
        o.lateMs = 130;
        o.faultsFor = "r";
        rig.plug("tty0", o);
        auto s = makeSession(rig, {"tty0"}, data.path());
        QVERIFY(rig.measure(*s));
        const QString path = data.filePath("logged.txt");
        QSignalSpy progress(s.get(), &Session::dumpProgress);
        QSignalSpy finished(s.get(), &Session::dumpFinished);
        QVERIFY(s->startDump(path));
        QVERIFY(rig.runUntil(*s, [&] { return !progress.isEmpty() && progress.last().at(0).toInt() >= 6; }, 10000));
        s->stopDump();
        QVERIFY(rig.runUntil(*s, [&] { return !finished.isEmpty(); }, 5000));
        QCOMPARE(finished.at(0).at(0).value<DumpEnd>(), DumpEnd::Stopped);
        const int written = finished.at(0).at(1).toInt();
        QVERIFY(written >= 6);
        QCOMPARE(int(fileLines(path).size()), written);
    }
};

QTEST_GUILESS_MAIN(TestSessionFaults)
#include "tst_session_faults.moc"
