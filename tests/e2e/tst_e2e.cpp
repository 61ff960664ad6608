// The program against the instrument emulator: what crossed the line, what
// the window shows and what reached the files.

#include "FaultyFiles.h"
#include "AppTexts.h"
#include "ChartView.h"
#include "CompanionCsv.h"
#include "DayNumber.h"
#include "Language.h"
#include "ProgramTexts.h"
#include "ErrorBox.h"
#include "MainWindow.h"
#include "NumberTexts.h"
#include "SeriesStore.h"
#include "Session.h"
#include "FileLines.h"
#include "SimProcess.h"
#include "VirtualSession.h"

#include <qcustomplot.h>

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProgressBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace qvt;
using qvt::test::FaultyFiles;
using qvt::test::SimProcess;
using qvt::test::fileLines;
using qvt::test::TraceLine;
using qvt::test::frames;
using qvt::test::VirtualRig;

class TestEndToEnd : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QTemporaryDir m_settings;
    QStringList m_errors;
    QStringList m_infos;

    bool connectTo(MainWindow &w)
    {
        QSignalSpy done(&w, &MainWindow::connectFinished);
        w.ui.Connect->click();
        return done.wait(15000) && done.at(0).at(0).toBool();
    }

    // Connect pressed on a window whose session runs on the rig.
    static bool connectOn(VirtualRig &rig, MainWindow &w)
    {
        QSignalSpy done(&w, &MainWindow::connectFinished);
        w.ui.Connect->click();
        return rig.runUntil(w.session(), [&] { return !done.isEmpty(); }, 15000) && done.at(0).at(0).toBool();
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale::c());
        QVERIFY(installProgramTexts()); // the build's caption set, as the program starts with
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir::setCurrent(m_dir.path()));
        boxHooks().error = [this](const QString &t) { m_errors << t; };
        boxHooks().info = [this](const QString &title, const QString &t) { m_infos << title + "|" + t; };
    }
    void init()
    {
        m_errors.clear();
        m_infos.clear();
    }

    // Nothing answers: the failure text is shown, Connect can be pressed
    // again, and the window kept answering during the search.
    void noInstrument()
    {
        SimProcess silent({"--silent"});
        MainWindow w({{silent.device(), "/dev/no-such-port"}});
        w.show();
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(20);
        QSignalSpy found(&w, &MainWindow::searchFinished);
        w.ui.Connect->click();
        QVERIFY(!w.ui.Connect->isEnabled());
        QVERIFY(found.wait(10000));
        QCOMPARE(found.at(0).at(0).toBool(), false);
        QVERIFY2(ticks >= 10, "the window stopped answering during the search");
        QCOMPARE(w.ui.Label9->text(), connectTexts().notFound);
        QVERIFY(!w.ui.Label9->isHidden());
        QVERIFY(w.ui.Connect->isEnabled());
        QCOMPARE(w.ui.Connect->text(), EnglishTexts ? QStringLiteral("Connect") : QStringLiteral("Połącz"));
        // Both passes tried the silent device.
        QCOMPARE(frames(silent.trace()), (QList<QByteArray>{"01i?end", "01i?end"}));
    }

    // An instrument that appears only during the first pass is found in the second.
    void foundInSecondPass()
    {
        SimProcess silent({"--silent"});
        const QString link = m_dir.filePath("late-instrument");
        MainWindow w({{link, silent.device()}});
        w.show();
        QSignalSpy found(&w, &MainWindow::searchFinished);
        w.ui.Connect->click();
        // While the silent port has its turn, the instrument is plugged in.
        QTRY_VERIFY_WITH_TIMEOUT(w.ui.Label59->text().endsWith(silent.device()), 5000);
        QVERIFY(!w.ui.Label16->text().contains("/dev/")); // a status, never a device path
        SimProcess late({"--link", link});
        QVERIFY(found.wait(10000));
        QCOMPARE(found.at(0).at(0).toBool(), true);
        QCOMPARE(frames(silent.trace()), QList<QByteArray>{"01i?end"});
        QCOMPARE(frames(late.trace()).value(0), QByteArray("01i?end"));
    }

    // A restart after an hour of measuring: the chart shows that hour (this
    // instrument's rows only, from a dated companion log the program's own
    // CSV code wrote), a break, then the new points; the history counts in
    // the statistics like live points.
    void historyOnConnect()
    {
        // The days setting at its default, in a scratch place, not the user's.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
        SimProcess sim; // serial number 4660
        QTemporaryDir dir;
        const QDateTime end = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 300);
        QByteArray csv = companionHeader();
        for (int i = 3599; i >= 0; --i) {
            Reading row;
            row.time = end.addSecs(-i);
            row.sampleCount = 3600 - i;
            row.serial = i % 600 == 0 ? 999 : 4660; // a few rows of another instrument
            row.telemetry.DewPoint = -1000;
            csv += companionRow(row);
        }
        QFile old(dir.filePath("jrt1." + end.toString("yyyyMMdd-HHmmss") + ".csv"));
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write(csv) == csv.size());
        old.close();

        StartOptions options({sim.device()});
        options.dataDir = dir.path();
        MainWindow w(options);
        QCOMPARE(w.historyDays(), 1);
        w.show();
        QSignalSpy history(&w, &MainWindow::historyLoaded);
        QVERIFY(connectTo(w));
        QVERIFY(history.wait(20000));
        QCOMPARE(history.at(0).at(0).toInt(), 3594);
        QCOMPARE(history.at(0).at(1).toString(), QString());
        const SeriesStore &dew = w.ui.Chart1->series(0);
        QTRY_VERIFY_WITH_TIMEOUT(dew.size() >= 3594 + 2, 5000);
        const double lastOld = dayNumber(end);
        QCOMPARE(dew.x(0), dayNumber(end.addSecs(-3599)));
        QCOMPARE(dew.y(0), -10.0);
        const std::size_t firstNew = dew.upperBound(lastOld);
        QCOMPARE(firstNew, std::size_t(3594));
        QVERIFY(dew.y(firstNew) != -10.0);
        // The break: no value between the old hour and the new points.
        const auto &gaps = w.ui.Chart1->gaps();
        QVERIFY(std::any_of(gaps.begin(), gaps.end(), [&](double g) { return g > lastOld && g <= dew.x(firstNew); }));
        QVERIFY(!w.ui.Chart1->readoutAt(lastOld + 100 / 86400.0).values.front().valid);
        const auto st = w.ui.Chart1->statistics(dew.x(0), dew.x(dew.size() - 1));
        QCOMPARE(st.series.front().count, dew.size());
        QCOMPARE(st.series.front().min, -10.0);
        // The span shown runs from the old hour to the newest point.
        w.ui.Chart1->replotNow();
        QCOMPARE(w.ui.Chart1->plot()->xAxis->range().lower, dew.x(0));
        // The days setting: offered in the chart's menu, 0 to 31, remembered.
        QVERIFY(w.findChild<QAction *>(QStringLiteral("HistoryDaysAction")));
        w.setHistoryDays(45);
        QCOMPARE(MainWindow().historyDays(), 31);
        w.setHistoryDays(0);
        QCOMPARE(MainWindow().historyDays(), 0);
        QVERIFY(QDir::setCurrent(m_dir.path()));
    }

    // The log cannot be written for a while: one box naming the file, a status
    // line while it lasts, measuring goes on, and no reading is lost.
    void logTroubleKeepsMeasuring()
    {
        VirtualRig rig;
        rig.plug("ttyA");
        QTemporaryDir dir;
        QVERIFY(QDir::setCurrent(dir.path()));
        StartOptions o({"ttyA"});
        auto files = std::make_shared<FaultyFiles>();
        o.files = files;
        MainWindow w(o);
        rig.attach(w.session());
        auto until = [&](const std::function<bool()> &done, qint64 ms) { return rig.runUntil(w.session(), done, ms); };
        w.show();
        QVERIFY(connectOn(rig, w));
        QVERIFY(until([] { return fileLines("jrt1.txt").size() >= 1; }, 5000));
        {
            const auto held = files->lock();
            files->openError = ENOSPC; // the disk is full for the log alone
            files->openErrorPath = dir.filePath("jrt1.txt");
        }
        QVERIFY(until([&] { return !w.ui.Label59->isHidden(); }, 5000));
        rig.run(w.session(), 2500);
        QCOMPARE(m_errors.size(), 1);
        QVERIFY(m_errors[0].contains(dir.filePath("jrt1.txt")));
        // The cause in the operator's words.
        const QString diskFull = EnglishTexts ? QStringLiteral("the disk is full") : QStringLiteral("dysk jest pełny");
        QVERIFY(m_errors[0].contains(diskFull));
        QVERIFY(w.ui.Label59->text().contains(diskFull));
        QVERIFY(w.ui.Label59->width() > 300); // the whole message, not a sliver
        {
            const auto held = files->lock();
            files->openError = 0; // room again
        }
        QVERIFY(until([&] { return w.ui.Label59->isHidden(); }, 5000));
        // Every reply, those of the trouble too, is there, numbered without a gap.
        const QList<QByteArray> lines = fileLines("jrt1.txt");
        QVERIFY(lines.size() >= 3);
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(lines[i].split('\t').first().toInt(), i + 1);
        QVERIFY(until([&] { return fileLines("jrt1.txt").last().split('\t').first().toInt() == w.measureLoopSampleCount(); }, 5000));
        QVERIFY(QDir::setCurrent(m_dir.path()));
    }

    // Replies cut in two by a pause, or starting after the read: never a
    // reading made of zeros or of the previous reply's bytes.
    void cutOrLateRepliesGiveNoReading_data()
    {
        QTest::addColumn<QStringList>("simArgs");
        QTest::newRow("split") << QStringList{"--split", "600", "--faults-for", "t"};
        QTest::newRow("late") << QStringList{"--late", "480", "--faults-for", "t"};
    }
    void cutOrLateRepliesGiveNoReading()
    {
        QFETCH(QStringList, simArgs);
        SimProcess sim(simArgs);
        QTemporaryDir dir;
        MainWindow w(StartOptions({sim.device()}));
        QVERIFY(QDir::setCurrent(dir.path()));
        w.show();
        QVERIFY(connectTo(w));
        QTRY_VERIFY_WITH_TIMEOUT(frames(sim.trace()).count("01t?end") >= 3, 10000);
        QCOMPARE(w.ui.Edit20->text(), QStringLiteral("Error"));
        QCOMPARE(fileLines(dir.filePath("jrt1.txt")).size(), 0);
        QCOMPARE(w.ui.Chart1->series(0).size(), std::size_t(0));
        QVERIFY(QDir::setCurrent(m_dir.path()));
    }

    // The save caption tells of the latest attempt only.
    void saveCaptionTellsTheLatestAttempt()
    {
        const QString notConfirmed = EnglishTexts ? QStringLiteral("The instrument did not confirm the save")
                                                  : QStringLiteral("Przyrząd nie potwierdził zapisu ustawień");
        VirtualRig rig;
        qvtsim::Options deafOptions;
        deafOptions.silentFor = "m";
        rig.plug("ttyDeaf", deafOptions);
        rig.plug("ttyA");
        {
            MainWindow w(StartOptions({"ttyDeaf"}));
            rig.attach(w.session());
            w.show();
            QVERIFY(connectOn(rig, w));
            QSignalSpy saved(&w, &MainWindow::saveFinished);
            w.ui.ZapisUstawien->click();
            QVERIFY(rig.runUntil(w.session(), [&] { return !saved.isEmpty(); }, 5000));
            QCOMPARE(saved.at(0).at(0).toBool(), false);
            QCOMPARE(w.ui.Label9->text(), notConfirmed);
            QVERIFY(!w.ui.Label9->isHidden());
        }
        MainWindow w(StartOptions({"ttyA"}));
        rig.attach(w.session());
        w.show();
        QVERIFY(connectOn(rig, w));
        QSignalSpy saved(&w, &MainWindow::saveFinished);
        w.ui.ZapisUstawien->click();
        QVERIFY(rig.runUntil(w.session(), [&] { return !saved.isEmpty(); }, 5000));
        QCOMPARE(w.ui.Label9->text(), QStringLiteral("Zapisano!"));
        rig.devices.unplug("ttyA"); // the port goes: the next save cannot be sent
        QVERIFY(rig.runUntil(w.session(), [&] { return !w.ui.Button2->isEnabled(); }, 5000));
        w.ui.ZapisUstawien->click();
        QVERIFY(rig.runUntil(w.session(), [&] { return saved.size() == 2; }, 5000));
        QCOMPARE(saved.at(1).at(0).toBool(), false);
        QCOMPARE(w.ui.Label9->text(), notConfirmed);
    }

    // Closing with readings the log has not taken asks first; throwing them
    // away has to be chosen, and saving them elsewhere keeps every one.
    void closeAsksAboutUnwrittenReadings()
    {
        VirtualRig rig;
        rig.plug("ttyA");
        QTemporaryDir dir;
        QVERIFY(QDir::setCurrent(dir.path()));
        StartOptions o({"ttyA"});
        auto files = std::make_shared<FaultyFiles>();
        o.files = files;
        auto w = std::make_unique<MainWindow>(o);
        rig.attach(w->session());
        w->show();
        QVERIFY(connectOn(rig, *w));
        QVERIFY(rig.runUntil(w->session(), [] { return fileLines("jrt1.txt").size() >= 2; }, 8000));
        {
            const auto held = files->lock();
            files->openError = ENOSPC; // the disk is full for the log alone
            files->openErrorPath = dir.filePath("jrt1.txt");
        }
        QVERIFY(rig.runUntil(w->session(), [&] { return w->session().unwrittenLogLines() >= 2; }, 8000));

        QStringList asked;
        QList<UnwrittenChoice> answers{UnwrittenChoice::Cancel};
        boxHooks().unwritten = [&](const QString &text) {
            asked << text;
            return answers.isEmpty() ? UnwrittenChoice::Cancel : answers.takeFirst();
        };
        QVERIFY(!w->close()); // cancelled: still open, still measuring
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked[0].contains(dir.filePath("jrt1.txt")));
        QVERIFY(w->isVisible());

        const QString elsewhere = dir.filePath("kept.txt");
        boxHooks().saveFileName = [&] { return elsewhere; };
        answers = {UnwrittenChoice::Retry, UnwrittenChoice::SaveElsewhere};
        rig.settle(w->session());
        const int lastBefore = w->measureLoopSampleCount();
        QVERIFY(w->close());
        QCOMPARE(asked.size(), 3);
        const QList<QByteArray> kept = fileLines(elsewhere);
        QVERIFY(kept.size() >= 2);
        for (int i = 1; i < kept.size(); ++i)
            QCOMPARE(kept[i].split('\t').first().toInt(), kept[i - 1].split('\t').first().toInt() + 1);
        QVERIFY(kept.last().split('\t').first().toInt() >= lastBefore);
        boxHooks().unwritten = nullptr;
        boxHooks().saveFileName = nullptr;
        w.reset();
        QVERIFY(QDir::setCurrent(m_dir.path()));
    }

    // The window while the port is away and after it came back: old values
    // greyed with their time, the status line says what happens, the
    // instrument buttons wait, and all comes back by itself.
    void windowShowsALostPortAndItsReturn()
    {
        VirtualRig rig;
        auto sim = rig.plug("ttyQVT");
        MainWindow w(StartOptions({"ttyQVT"}));
        rig.attach(w.session());
        auto until = [&](const std::function<bool()> &done, qint64 ms) { return rig.runUntil(w.session(), done, ms); };
        w.show();
        QVERIFY(connectOn(rig, w));
        QVERIFY(until([&] { return w.ui.Edit20->text().contains('.'); }, 5000));
        QVERIFY(w.ui.Edit20->isEnabled());

        rig.devices.unplug("ttyQVT");
        QVERIFY(until([&] { return !w.ui.Edit20->isEnabled(); }, 8000));
        const QString lost = w.ui.Label59->text();
        QVERIFY2(lost.contains("ttyQVT") && lost.contains(EnglishTexts ? "lost" : "utracony"), qPrintable(lost));
        QVERIFY(w.ui.Edit20->toolTip().contains(':')); // the time of the last reading
        QVERIFY(!w.ui.Button4->isEnabled());
        QVERIFY(!w.ui.Connect->isEnabled());

        rig.devices.plug("ttyQVT", sim);
        // The window's retries run every 2 s on the real clock.
        QVERIFY(until([&] { return w.ui.Edit20->isEnabled(); }, 600000));
        QVERIFY2(w.ui.Label59->text().contains(EnglishTexts ? "back" : "wróciło"), qPrintable(w.ui.Label59->text()));
        QVERIFY(w.ui.Button4->isEnabled());
        QVERIFY(w.ui.Edit20->toolTip().isEmpty());
        QVERIFY(m_infos.size() == 1); // no identity box on the way back
    }

    // The identity box is shown and left open: the version, the settings,
    // the log and measuring go on behind it.
    void identityBoxLeftOpen()
    {
        VirtualRig rig;
        qvtsim::Options io;
        io.identity = "QVT-30";
        rig.plug("ttyA", io);
        QTemporaryDir data;
        StartOptions o({"ttyA"});
        o.dataDir = data.path();
        const BoxHooks hooks = boxHooks();
        boxHooks().info = nullptr; // the real box, as the operator gets it
        MainWindow w(o);
        rig.attach(w.session());
        w.show();
        // Never a box left waiting for ever, whatever the code does.
        QTimer failSafe;
        failSafe.setSingleShot(true);
        connect(&failSafe, &QTimer::timeout, &w, [&w] {
            for (QMessageBox *b : w.findChildren<QMessageBox *>())
                b->done(QMessageBox::Ok);
        });
        failSafe.start(20000);
        auto openBox = [&w]() -> QMessageBox * {
            for (QMessageBox *b : w.findChildren<QMessageBox *>())
                if (b->isVisible())
                    return b;
            return nullptr;
        };
        w.ui.Connect->click();
        QVERIFY(rig.runUntil(w.session(), [&] { return openBox() != nullptr; }, 10000));
        QCOMPARE(openBox()->windowTitle(), connectTexts().foundTitle);
        QCOMPARE(openBox()->text(), QStringLiteral("QVT-30"));
        const QString log = QDir(data.path()).filePath("jrt1.txt");
        QVERIFY(rig.runUntil(w.session(), [&] { return fileLines(log).size() >= 3; }, 10000));
        QVERIFY2(openBox() != nullptr, "the log grew only once the box was closed");
        QVERIFY(w.ui.Label16->text().startsWith("QVT-10"));
        openBox()->done(QMessageBox::Ok);
        boxHooks() = hooks;
        QTRY_VERIFY(openBox() == nullptr);
    }

    // A silent instrument and a dump through a lost port, as the window
    // shows them: a status line, a bar that says it waits, no box, and a
    // Stop that still ends the paused dump.
    void windowTellsSilenceAndAPausedDump()
    {
        VirtualRig rig;
        auto sim = rig.plug("ttyQVT");
        QTemporaryDir data;
        StartOptions o({"ttyQVT"});
        o.dataDir = data.path();
        MainWindow w(o);
        rig.attach(w.session());
        auto until = [&](const std::function<bool()> &done, qint64 ms) { return rig.runUntil(w.session(), done, ms); };
        w.show();
        QVERIFY(connectOn(rig, w));
        QVERIFY(until([&] { return w.ui.Edit20->text().contains('.'); }, 5000));

        sim->setMuted(true);
        QVERIFY(until([&] { return w.ui.Label59->text().contains("ttyQVT"); }, 8000));
        const QString silent = w.ui.Label59->text();
        sim->setMuted(false);
        QVERIFY(until([&] { return w.ui.Label59->text() != silent; }, 5000));

        QSignalSpy finished(&w, &MainWindow::dumpFinished);
        auto *bar = w.ui.ProgressBar1;
        const QString normal = bar->format();
        w.ui.Button4->click();
        QVERIFY(until([&] { return bar->value() >= 10; }, 20000));
        rig.devices.unplug("ttyQVT");
        QVERIFY(until([&] { return bar->format() != normal; }, 5000));
        QVERIFY(!bar->isHidden());
        QVERIFY(w.stopDumpButton->isEnabled());
        rig.run(w.session(), 500);
        QCOMPARE(finished.size(), 0);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('|')));
        w.stopDumpButton->click();
        QVERIFY(until([&] { return finished.size() == 1; }, 2000));
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QVERIFY(bar->isHidden());
        QCOMPARE(bar->format(), normal);
        QVERIFY(fileLines(QDir(data.path()).filePath("logged.txt")).size() >= 10);
    }

    // The connection texts as the instrument's users know them.
    void connectionTextsAreTheDefinedOnes()
    {
        struct Restore
        {
            ~Restore()
            {
                EnglishTexts = BuiltEnglish;
                installProgramTexts();
            }
        } restore;
        EnglishTexts = false;
        QVERIFY(installProgramTexts());
        const ConnectTexts pl = connectTexts();
        QCOMPARE(pl.foundTitle, QStringLiteral("Identyfikator urzadzenia  :"));
        QCOMPARE(pl.statusFormat.arg(2).arg(7).arg(4660), QStringLiteral("QVT-10 wersja: 2 rewizja: 7 numer seyjny: 4660"));
        QCOMPARE(pl.measuring, QStringLiteral("Pomiar trwa"));
        QCOMPARE(pl.notFound, QStringLiteral("Urządzenie nie odpowiada !"));
        QCOMPARE(pl.saved, QStringLiteral("Zapisano!"));
        EnglishTexts = true;
        QVERIFY(installProgramTexts());
        const ConnectTexts en = connectTexts();
        QCOMPARE(en.foundTitle, QStringLiteral("Found device  :"));
        QCOMPARE(en.statusFormat.arg(2).arg(7).arg(4660), QStringLiteral("QVT-10 version: 2 rev.: 7 serial number: 4660"));
        QCOMPARE(en.measuring, QStringLiteral("Measuring"));
        QCOMPARE(en.notFound, QStringLiteral("Device not found !"));
        QCOMPARE(en.saved, QStringLiteral("Zapisano!")); // the English set keeps it
    }

    // No settings reply: the page keeps its values (a save would otherwise
    // send zeros), the operator is told, and measuring starts all the same.
    void settingsWithoutReply()
    {
        VirtualRig rig;
        qvtsim::Options so;
        so.silentFor = "s";
        rig.plug("ttyA", so);
        MainWindow w({{"ttyA"}});
        rig.attach(w.session());
        w.show();
        w.ui.Edit5->setText("7.5");
        QVERIFY(connectOn(rig, w));
        QCOMPARE(w.ui.Edit5->text(), QStringLiteral("7.5"));
        QCOMPARE(w.ui.ComboBox1->currentText(), QStringLiteral("°Cdp"));
        QCOMPARE(w.ui.Label9->text(), connectTexts().settingsNoReply);
        QVERIFY(!w.ui.Label9->isHidden());
        QSignalSpy read(&w, &MainWindow::settingsRead);
        w.ui.Button2->click();
        QVERIFY(rig.runUntil(w.session(), [&] { return !read.isEmpty(); }, 5000));
        QCOMPARE(m_errors, QStringList{withFullStop(connectTexts().settingsNoReply)});
        QCOMPARE(w.ui.Edit5->text(), QStringLiteral("7.5"));
        QVERIFY(rig.runUntil(w.session(), [&] { return w.ui.Edit20->text().contains('.'); }, 5000));
    }

    // Connect, then everything the instrument offers, while measuring goes on.
    void measureSettingsLogger()
    {
        SimProcess sim({"--identity", "QVT-30", "--version", "2", "--revision", "7", "--serial", "4660"});
        MainWindow w({{"/dev/no-such-port", sim.device()}});
        w.show();
        QVERIFY(connectTo(w));
        QCOMPARE(m_infos, QStringList{connectTexts().foundTitle + "|QVT-30"});
        QCOMPARE(w.ui.Label16->text(), connectTexts().statusFormat.arg(2).arg(7).arg(4660));
        if (!EnglishTexts)
            QCOMPARE(w.ui.Label16->text(), QStringLiteral("QVT-10 wersja: 2 rewizja: 7 numer seyjny: 4660"));
        QVERIFY(!w.ui.Connect->isEnabled());
        QCOMPARE(w.ui.Connect->text(), connectTexts().measuring);
        QVERIFY(w.ui.Label9->isHidden());

        // Readings arrive and reach the log, once a second.
        QTRY_VERIFY_WITH_TIMEOUT(fileLines("jrt1.txt").size() >= 3, 10000);
        const QList<QByteArray> log = fileLines("jrt1.txt");
        QVERIFY(log[0].startsWith("1\t"));
        QVERIFY(log[2].startsWith("3\t"));
        for (const QByteArray &line : log) {
            // The displayed texts are the raw readings the emulator sent.
            const QList<QByteArray> f = line.trimmed().split('\t');
            QCOMPARE(f.size(), 11);
            QVERIFY(line.endsWith('\r'));
            QCOMPARE(QString::fromLatin1(f[5]), fixed2(f[2].toInt(), QLocale::c()));
            QCOMPARE(QString::fromLatin1(f[6]), fixed2(f[3].toInt(), QLocale::c()));
            QCOMPARE(QString::fromLatin1(f[7]), fixed2(f[4].toInt(), QLocale::c()));
            const double rh = f[3].toInt() / 100.0, t = f[4].toInt() / 100.0, dp = f[2].toInt() / 100.0;
            QVERIFY2(rh > 1 && rh < 100 && dp < t && t > 10 && t < 35, line.constData());
        }
        QVERIFY(w.ui.Edit20->text().contains('.'));
        QVERIFY2(w.ui.Label35->text().contains(QRegularExpression("^(\\d+ d )?(\\d+ h )?\\d+ min$")), qPrintable(w.ui.Label35->text()));
        QTRY_VERIFY_WITH_TIMEOUT(w.ui.Chart1->series(0).size() >= 3, 3000);
        // The log line carries the texts the displays showed.
        QTRY_VERIFY_WITH_TIMEOUT(fileLines("jrt1.txt").size() >= 4, 5000);
        const QList<QByteArray> last = fileLines("jrt1.txt").last().trimmed().split('\t');
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromLatin1(fileLines("jrt1.txt").last().trimmed().split('\t').at(5)),
                                  w.ui.Edit20->text(), 3000);

        QList<QByteArray> f = frames(sim.trace());
        QCOMPARE(f.mid(0, 4), (QList<QByteArray>{"01i?end", "01v?end", "01s?end", "01t?end"}));
        QVERIFY(f.mid(3).count("01t?end") == f.size() - 3);

        // Settings: the page shows the emulator's block; a change goes out
        // within about a cycle, is acknowledged, and reads back.
        QVERIFY(!w.ui.Edit5->text().isEmpty());
        w.ui.Edit5->setText("12.5");
        w.ui.Edit16->setText("-3");
        w.ui.Edit33->setText("1.05");
        w.ui.ComboBox12->setCurrentIndex(3);
        w.ui.ComboBox15->setCurrentIndex(7);
        QSignalSpy saved(&w, &MainWindow::saveFinished);
        w.ui.ZapisUstawien->click();
        QVERIFY(m_errors.isEmpty());
        QVERIFY(saved.wait(5000));
        QCOMPARE(saved.at(0).at(0).toBool(), true);
        QCOMPARE(w.ui.Label9->text(), QStringLiteral("Zapisano!"));
        QVERIFY(!w.ui.Label9->isHidden());
        QByteArray frame;
        for (const QByteArray &b : frames(sim.trace()))
            if (b.startsWith("01m"))
                frame = b;
        QCOMPARE(frame.size(), 51);
        QCOMPARE(frame.mid(9, 2), QByteArray::fromHex("007D"));
        QCOMPARE(frame.mid(12, 2), QByteArray::fromHex("FFE2"));
        QCOMPARE(frame.mid(46, 2), QByteArray::fromHex("0069"));
        w.ui.Edit5->setText("0");
        w.ui.ComboBox12->setCurrentIndex(0);
        QSignalSpy read(&w, &MainWindow::settingsRead);
        w.ui.Button2->click();
        QVERIFY(read.wait(5000));
        QCOMPARE(w.ui.Edit5->text(), QStringLiteral("12.5"));
        QCOMPARE(w.ui.Edit16->text(), QStringLiteral("-3"));
        QCOMPARE(w.ui.Edit33->text(), QStringLiteral("1.05"));
        QCOMPARE(w.ui.ComboBox12->currentIndex(), 3);
        QCOMPARE(w.ui.ComboBox15->currentText(), QStringLiteral("1h"));

        // One logger record.
        w.ui.Edit31->setText("42");
        QSignalSpy shown(&w, &MainWindow::recordShown);
        w.ui.Button3->click();
        QVERIFY(shown.wait(5000));
        QCOMPARE(w.ui.Edit30->text(), QStringLiteral("42"));
        QVERIFY(w.ui.Edit27->text().contains("/20"));
        w.ui.Edit31->setText("12abc");
        w.ui.Button3->click();
        QCOMPARE(m_errors, QStringList{"'12abc' is not a valid integer value."});

        // The logger while the readings go on: its first records, then Stop
        // (the whole logger through the window: windowDumpsTheWholeLogger).
        const int traceBefore = int(sim.trace().size());
        QSignalSpy dumped(&w, &MainWindow::dumpFinished);
        w.ui.Button4->click();
        QVERIFY(!w.ui.ProgressBar1->isHidden());
        QVERIFY(!w.ui.Button3->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(w.ui.ProgressBar1->value() >= 4, 10000);
        w.stopDumpButton->click();
        QVERIFY(dumped.wait(5000));
        QCOMPARE(dumped.at(0).at(0).toBool(), false);
        QVERIFY(w.ui.ProgressBar1->isHidden());
        QVERIFY(w.ui.Button3->isEnabled());
        const QList<QByteArray> dump = fileLines("logged.txt");
        QVERIFY(dump.size() >= 4);
        QVERIFY(dump.first().startsWith("0\t"));
        QCOMPARE(dump[3].split('\t').size(), 7);
        const QList<QByteArray> during = frames(sim.trace()).mid(traceBefore);
        const int firstRecord = int(during.indexOf("01r"));
        QVERIFY(firstRecord >= 0);
        QCOMPARE(during.at(firstRecord + 1 + (during.at(firstRecord + 1) == "01t?end" ? 1 : 0)),
                 QByteArray::fromHex("3031720136656E64").replace(4, 1, "?"));
        QVERIFY2(during.count("01t?end") >= 1, "the readings stopped during the dump");

        // A saved log loads back into the chart; the live log keeps to its file.
        QVERIFY(QFile::copy("jrt1.txt", "copy.txt"));
        QSignalSpy loaded(&w, &MainWindow::chartFileLoaded);
        w.loadChartFile(QDir::current().absoluteFilePath("copy.txt"));
        QVERIFY(loaded.wait(5000));
        QCOMPARE(loaded.at(0).at(1).toString(), QString());
        QCOMPARE(qsizetype(w.ui.Chart1->loadedSeries(0).size()), qsizetype(fileLines("copy.txt").size()));
        const qsizetype copySize = QFileInfo("copy.txt").size();
        QTest::qWait(1500);
        QCOMPARE(QFileInfo("copy.txt").size(), copySize);
    }

    // The whole logger through the window. The instrument is the emulator's,
    // in this process, on a line whose pauses take no real time: the records
    // follow one another at once while the polls keep their real second.
    void windowDumpsTheWholeLogger()
    {
        qvt::test::ManualClock lineTime(0);
        qvt::test::VirtualDevices devices(&lineTime);
        devices.plug("ttyVirtual", std::make_shared<qvt::test::VirtualInstrument>());
        QTemporaryDir data;
        StartOptions o({"ttyVirtual"});
        o.dataDir = data.path();
        MainWindow w(o);
        w.session().link().runAndWait([&](LinkContext &ctx) { ctx.port.setDevices(devices.opener()); });
        w.show();
        QVERIFY(connectTo(w));
        QSignalSpy dumped(&w, &MainWindow::dumpFinished);
        w.ui.Button4->click();
        QVERIFY(!w.ui.ProgressBar1->isHidden());
        QVERIFY(dumped.wait(30000));
        QCOMPARE(dumped.at(0).at(0).toBool(), true);
        QVERIFY(w.ui.ProgressBar1->isHidden());
        QVERIFY(w.ui.Button3->isEnabled());
        const QList<QByteArray> dump = fileLines(QDir(data.path()).filePath("logged.txt"));
        QCOMPARE(dump.size(), 256);
        QVERIFY(dump.first().startsWith("0\t"));
        QVERIFY(dump.last().startsWith("255\t"));
        QCOMPARE(dump[42].split('\t').size(), 7);
        w.session().stop();
    }

    // The window twice on one folder: a second window is refused while the
    // first measures; the close prompt counts and saves the rows jrt1.csv
    // would not take; started again, the first run's log is kept whole under
    // a dated name.
    void windowRunsKeepTheRecord()
    {
        VirtualRig rig;
        rig.plug("ttyA");
        QTemporaryDir data;
        const QDir dir(data.path());
        StartOptions o({"ttyA"});
        o.dataDir = data.path();
        auto files = std::make_shared<FaultyFiles>();
        o.files = files;
        QByteArray firstLog;
        {
            auto w = std::make_unique<MainWindow>(o);
            rig.attach(w->session());
            QVERIFY(connectOn(rig, *w));
            QVERIFY(rig.runUntil(w->session(), [&] { return fileLines(dir.filePath("jrt1.txt")).size() >= 2; }, 8000));
            MainWindow other(o); // refused before it searches: its link never polls
            other.ui.Connect->click();
            QCOMPARE(m_errors.size(), 1);
            QVERIFY2(m_errors[0].contains(QDir::toNativeSeparators(dir.absolutePath())), qPrintable(m_errors[0]));
            QVERIFY(other.ui.Connect->isEnabled());

            {
                const auto held = files->lock();
                files->openError = ENOSPC; // the disk is full for the CSV alone
                files->openErrorPath = dir.filePath("jrt1.csv");
            }
            QVERIFY(rig.runUntil(w->session(), [&] { return w->session().unwrittenCsvRows() >= 2; }, 8000));
            QStringList asked;
            boxHooks().unwritten = [&](const QString &text) {
                asked << text;
                return UnwrittenChoice::SaveElsewhere;
            };
            boxHooks().saveFileName = [&] { return dir.filePath("kept.txt"); };
            const std::size_t rows = w->session().unwrittenCsvRows();
            QVERIFY(w->close());
            boxHooks().unwritten = nullptr;
            boxHooks().saveFileName = nullptr;
            QCOMPARE(asked.size(), 1);
            QVERIFY2(asked[0].contains(QDir::toNativeSeparators(dir.filePath("jrt1.csv"))), qPrintable(asked[0]));
            QCOMPARE(std::size_t(fileLines(dir.filePath("kept.csv")).size()), rows + 1); // and the header
            firstLog = fileLines(dir.filePath("jrt1.txt")).join('\n');
        }
        {
            const auto held = files->lock();
            files->openError = 0; // room again
        }
        MainWindow again(o);
        rig.attach(again.session());
        QVERIFY(connectOn(rig, again));
        const QStringList kept = dir.entryList({"jrt1.2*.txt"});
        QCOMPARE(kept.size(), 1);
        QCOMPARE(fileLines(dir.filePath(kept.first())).join('\n'), firstLog);
    }
};

QTEST_MAIN(TestEndToEnd)
#include "tst_e2e.moc"
