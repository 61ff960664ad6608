#include "Channel.h"
#include "SerialPort.h"
#include "CompanionCsv.h"
#include "FakePort.h"
#include "FaultyFiles.h"
#include "Language.h"
#include "LineLog.h"
#include "MeasureLoop.h"
#include "MeasurementLog.h"
#include "Telemetry.h"
#include "UseLanguage.h"
#include "UserError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTest>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <cstdlib>
#include <memory>
#include <unistd.h>

using namespace qvt;
using qvt::test::FakePort;
using qvt::test::FaultyFiles;

namespace {

QByteArray reply(std::initializer_list<std::pair<int, std::initializer_list<int>>> at, int size = 32)
{
    QByteArray r(size, '\0');
    for (const auto &[offset, values] : at) {
        int i = offset;
        for (int v : values)
            r[i++] = char(v);
    }
    return r;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Line i of a test log; lengths differ, so a cut in the wrong place shows.
QByteArray line(int i)
{
    return "line " + QByteArray::number(i) + QByteArray(i % 7, 'x') + "\r\n";
}

QByteArray lines(int from, int to)
{
    QByteArray all;
    for (int i = from; i <= to; ++i)
        all += line(i);
    return all;
}

QString pick(const char *polish, const char *english)
{
    return EnglishTexts ? QString::fromUtf8(english) : QString::fromUtf8(polish);
}

QString diskFullText() { return pick("dysk jest pełny", "the disk is full"); }
QString accessDeniedText() { return pick("brak dostępu do pliku", "access to the file is denied"); }
QString folderGoneText() { return pick("folder pliku nie istnieje", "the file's folder is gone"); }

// A tmpfs of 64 KiB mounted on a temporary folder for as long as it lives.
struct SmallDisk
{
    QTemporaryDir dir;
    bool mounted = false;
    QString why;

    SmallDisk()
    {
        if (::geteuid() != 0) {
            why = QStringLiteral("not root: cannot mount a small tmpfs");
            return;
        }
        QProcess mount;
        mount.start(QStringLiteral("mount"),
                    {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                     QStringLiteral("size=64k"), QStringLiteral("tmpfs"), dir.path()});
        mounted = mount.waitForFinished(10000) && mount.exitStatus() == QProcess::NormalExit
            && mount.exitCode() == 0;
        if (!mounted)
            why = QStringLiteral("mount -t tmpfs failed: ")
                + QString::fromLocal8Bit(mount.readAllStandardError()).trimmed();
    }
    ~SmallDisk()
    {
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), {dir.path()});
    }
};

} // namespace

class TestMeasure : public QObject
{
    Q_OBJECT

private slots:
    // The texts of the build's own language, as the program starts with.
    void initTestCase() { installProgramTexts(); }

    void telemetryTexts_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("text");
        for (const char *loc : {"C", "de_DE"}) {
            const QString sep = QLocale(QLatin1String(loc)).decimalPoint();
            auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s %s", loc, name); };
            row("dew point -2.00") << QString::fromLatin1(loc) << reply({{0, {0xFF, 0x38}}}) << QStringLiteral("Edit20") << "-2" + sep + "00";
            row("humidity 100.00") << QString::fromLatin1(loc) << reply({{10, {0x27, 0x10}}}) << QStringLiteral("Edit6") << "100" + sep + "00";
            row("condensation unsigned") << QString::fromLatin1(loc) << reply({{7, {0xFF}}}) << QStringLiteral("Edit8") << QStringLiteral("255");
            row("Peltier unsigned") << QString::fromLatin1(loc) << reply({{8, {0xFF}}}) << QStringLiteral("Edit9") << QStringLiteral("255");
            row("frost signed") << QString::fromLatin1(loc) << reply({{12, {0xFF, 0xFF}}}) << QStringLiteral("Edit13") << QStringLiteral("-1");
            row("ambient 123.50") << QString::fromLatin1(loc) << reply({{14, {0x30, 0x3A}}}) << QStringLiteral("Edit14") << "123" + sep + "50";
            row("head General4") << QString::fromLatin1(loc) << reply({{5, {0x09, 0xF6}}}) << QStringLiteral("Edit7") << "25" + sep + "5";
            row("head whole") << QString::fromLatin1(loc) << reply({{5, {0x09, 0xC4}}}) << QStringLiteral("Edit7") << QStringLiteral("25");
            row("service 1") << QString::fromLatin1(loc) << reply({{18, {0xFF, 0xFE}}}) << QStringLiteral("Edit21") << QStringLiteral("-2");
            row("service 4") << QString::fromLatin1(loc) << reply({{24, {0x01, 0x00}}}) << QStringLiteral("Edit22") << QStringLiteral("256");
            row("operating time") << QString::fromLatin1(loc) << reply({{26, {0x00, 0x03, 0x00, 0x05, 0x04, 0xB0}}})
                                  << QStringLiteral("Label35") << QStringLiteral("Poldni:3 godzin:5 sekund:1200");
            row("half-days unsigned") << QString::fromLatin1(loc) << reply({{26, {0xFF, 0xFF}}})
                                      << QStringLiteral("Label35") << QStringLiteral("Poldni:65535 godzin:0 sekund:0");
            row("short reply zeros") << QString::fromLatin1(loc) << reply({{0, {0x01, 0x01}}}, 16) + QByteArray(16, '\0')
                                     << QStringLiteral("Edit15") << "0" + sep + "00";
        }
    }
    void telemetryTexts()
    {
        QFETCH(QString, locale);
        QFETCH(QByteArray, reply);
        QFETCH(QString, control);
        QFETCH(QString, text);
        const Telemetry t = decodeTelemetry(reinterpret_cast<const std::uint8_t *>(reply.constData()));
        const DisplayTexts d = displayTexts(t, QLocale(locale));
        const QMap<QString, QString> byControl{
            {"Edit20", d.Edit20}, {"Edit7", d.Edit7}, {"Edit8", d.Edit8}, {"Edit9", d.Edit9},
            {"Edit6", d.Edit6}, {"Edit13", d.Edit13}, {"Edit14", d.Edit14}, {"Edit15", d.Edit15},
            {"Edit21", d.Edit21}, {"Edit19", d.Edit19}, {"Edit23", d.Edit23}, {"Edit22", d.Edit22},
            {"Label35", d.Label35}};
        QCOMPARE(byControl.value(control), text);
    }

    void unusedBytesChangeNothing()
    {
        QByteArray a = reply({{0, {0x04, 0xD2}}, {10, {0x11, 0x94}}, {14, {0x08, 0xA7}}});
        QByteArray b = a;
        for (int i : {2, 3, 4, 9})
            b[i] = char(0x5A);
        b.append("trailing bytes");
        const auto ta = decodeTelemetry(reinterpret_cast<const std::uint8_t *>(a.constData()));
        const auto tb = decodeTelemetry(reinterpret_cast<const std::uint8_t *>(b.constData()));
        const QLocale c(QLocale::C);
        QCOMPARE(logLine(1, QTime(1, 2, 3), ta, displayTexts(ta, c), c),
                 logLine(1, QTime(1, 2, 3), tb, displayTexts(tb, c), c));
        QCOMPARE(chartValues(ta), chartValues(tb));
    }

    // The line shapes byte for byte. Polish, US English and C give the bytes
    // they always gave; locales whose separators or morning/afternoon texts
    // have no Latin-1 byte get the C form of that piece only.
    void logLineBytes_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QByteArray>("expected");
        const QTime afternoon(14, 3, 27);
        QTest::newRow("pl_PL example") << "pl_PL" << afternoon
            << QByteArray("1\t14:03:27\t-250\t4512\t2215\t-2,50\t45,12\t22,15\t-2,48\t35\t0\r\n");
        QTest::newRow("en_US afternoon") << "en_US" << afternoon
            << QByteArray("1\t2:03:27 PM\t-250\t4512\t2215\t-2.50\t45.12\t22.15\t-2.48\t35\t0\r\n");
        QTest::newRow("en_US just after midnight") << "en_US" << QTime(0, 5, 9)
            << QByteArray("1\t12:05:09 AM\t-250\t4512\t2215\t-2.50\t45.12\t22.15\t-2.48\t35\t0\r\n");
        QTest::newRow("C") << "C" << afternoon
            << QByteArray("1\t14:03:27\t-250\t4512\t2215\t-2.50\t45.12\t22.15\t-2.48\t35\t0\r\n");
        QTest::newRow("ar_EG: Arabic decimal separator and designator") << "ar_EG" << afternoon
            << QByteArray("1\t2:03:27 PM\t-250\t4512\t2215\t-2.50\t45.12\t22.15\t-2.48\t35\t0\r\n");
        QTest::newRow("ko_KR: designator first") << "ko_KR" << QTime(9, 3, 27)
            << QByteArray("1\tAM 9:03:27\t-250\t4512\t2215\t-2.50\t45.12\t22.15\t-2.48\t35\t0\r\n");
        QTest::newRow("el_GR: comma kept, designator replaced") << "el_GR" << afternoon
            << QByteArray("1\t2:03:27 PM\t-250\t4512\t2215\t-2,50\t45,12\t22,15\t-2,48\t35\t0\r\n");
        QTest::newRow("fa_IR: 24 hours, decimal separator replaced") << "fa_IR" << afternoon
            << QByteArray("1\t14:03:27\t-250\t4512\t2215\t-2.50\t45.12\t22.15\t-2.48\t35\t0\r\n");
    }
    void logLineBytes()
    {
        QFETCH(QString, locale);
        QFETCH(QTime, time);
        QFETCH(QByteArray, expected);
        Telemetry t;
        t.DewPoint = -250;
        t.RelativeHumidity = 4512;
        t.AmbientTemperature = 2215;
        t.MirrorTemperature = -248;
        t.MirrorCondensation = 35;
        t.Frost = 0;
        const QLocale l(locale);
        QCOMPARE(logLine(1, time, t, displayTexts(t, l), l), expected);
    }

    // One byte per character, whatever a text holds: Latin-1 as is, '?' for
    // anything else (a character outside the BMP is one '?').
    void logLineOneBytePerCharacter()
    {
        DisplayTexts d;
        d.Edit20 = QStringLiteral("1");
        d.Edit6 = QStringLiteral("2");
        d.Edit14 = QStringLiteral("3");
        d.Edit15 = QStringLiteral("4");
        d.Edit8 = QString::fromUtf8("5\u00e9\u20ac");
        d.Edit13 = QString::fromUtf8("\U0001F600");
        const QLocale c(QLocale::C);
        QCOMPARE(logLine(7, QTime(1, 2, 3), Telemetry{}, d, c),
                 QByteArray("7\t01:02:03\t0\t0\t0\t1\t2\t3\t4\t5\xe9?\t?\r\n"));
    }

    // Every series takes its own field with its own divisor: all fields of
    // the reply are non-zero and different, so a swap or a wrong scale shows.
    void chartValuesAllSeven()
    {
        const QByteArray r = reply({{0, {0xFF, 0x06}},       // DewPoint -250
                                    {2, {0x11, 0x22, 0x33}}, // unused
                                    {5, {0x0C, 0x35}},       // HeadTemperature 3125
                                    {7, {0x23}},             // MirrorCondensation 35
                                    {8, {0xC8}},             // PeltierPower 200
                                    {9, {0x44}},             // unused
                                    {10, {0x11, 0xA0}},      // RelativeHumidity 4512
                                    {12, {0xFF, 0xFB}},      // Frost -5
                                    {14, {0x08, 0xA7}},      // AmbientTemperature 2215
                                    {16, {0xFF, 0x08}},      // MirrorTemperature -248
                                    {18, {0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04}},
                                    {26, {0x00, 0x05, 0x00, 0x06, 0x00, 0x07}}});
        const Telemetry t = decodeTelemetry(reinterpret_cast<const std::uint8_t *>(r.constData()));
        const std::array<double, 7> v = chartValues(t);
        QCOMPARE(v[0], -2.5);  // Series1 "°Cdp"     DewPoint / 100
        QCOMPARE(v[1], 31.25); // Series2 "Radiator" HeadTemperature / 100
        QCOMPARE(v[2], 3.5);   // Series3 "Rosa"     MirrorCondensation / 10
        QCOMPARE(v[3], 20.0);  // Series4 "Moc"      PeltierPower / 10
        QCOMPARE(v[4], -0.5);  // Series5 "Szron"    Frost / 10
        QCOMPARE(v[5], -2.48); // Series6 "Lustro"   MirrorTemperature / 100
        QCOMPARE(v[6], 22.15); // Series7 "°C"       AmbientTemperature / 100
    }

    // Lines are numbered by replies, each is in the file when its cycle ends,
    // and a cycle without a reply adds nothing but still serves a save.
    void cycles()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("jrt1.txt");
        MeasurementLog::create(path);
        FakePort port;
        QList<QByteArray> replies{reply({{0, {0x00, 0x64}}}), QByteArray(), reply({{0, {0x00, 0xC8}}})};
        port.answer = [&](const QByteArray &) { return replies.isEmpty() ? QByteArray() : replies.takeFirst(); };
        Channel ch(&port);
        ch.sleeper = [](int) {};
        MeasureLoop loop(QLocale::c());
        loop.attach(ch, path);
        QSignalSpy replied(&loop, &MeasureLoop::replied);
        QSignalSpy noReply(&loop, &MeasureLoop::noReply);
        QSignalSpy logStatus(&loop, &MeasureLoop::logStatus);

        loop.cycle();
        QCOMPARE(readAll(path).count('\n'), 1);
        QVERIFY(readAll(path).startsWith("1\t"));

        int saves = 0;
        loop.requestSave([&](Channel &) { ++saves; });
        loop.cycle(); // no reply
        QCOMPARE(noReply.size(), 1);
        QCOMPARE(noReply.at(0).at(0).toBool(), false);
        QCOMPARE(saves, 1);
        QVERIFY(!loop.saveRequested());
        QCOMPARE(readAll(path).count('\n'), 1);

        loop.cycle();
        const QList<QByteArray> lines = readAll(path).split('\n');
        QVERIFY(lines.at(1).startsWith("2\t"));
        QVERIFY(lines.at(1).contains("\t200\t"));
        QCOMPARE(replied.size(), 2);
        QCOMPARE(loop.sampleCount(), 2);
        QVERIFY(std::all_of(ch.RxBuffer.begin(), ch.RxBuffer.end(), [](auto b) { return b == 0; }));
        QCOMPARE(port.writes, (QList<QByteArray>{"01t?end", "01t?end", "01t?end"}));

        QCOMPARE(logStatus.size(), 0); // lines that went in have nothing to tell

        // A log deleted while measuring is made again, and the window is told.
        QVERIFY(QFile::remove(path));
        replies.append(reply({{0, {0x01, 0x2C}}}));
        loop.cycle();
        QCOMPARE(logStatus.size(), 1);
        QVERIFY(logStatus.at(0).at(0).value<LogStatus>().remade);
        QVERIFY(readAll(path).startsWith("3\t"));
        QCOMPARE(readAll(path).count('\n'), 1);

        // The port stops taking requests: reported as not answering.
        port.open = false;
        loop.cycle();
        QCOMPARE(noReply.size(), 2);
        QCOMPARE(noReply.at(1).at(0).toBool(), true);
    }

    // The reply's own cross-check. Expected relative humidities from the
    // saturation table over water (12.28 hPa at 10 °C, 23.39 hPa at 20 °C:
    // 52.5 %); the bound is 3 %RH + 5 % of the reading.
    void plausibility_data()
    {
        QTest::addColumn<int>("dew");     // hundredths of a degree
        QTest::addColumn<int>("ambient"); // hundredths of a degree
        QTest::addColumn<int>("rh");      // hundredths of a percent
        QTest::addColumn<bool>("plausible");
        QTest::newRow("as computed") << 1000 << 2000 << 5250 << true;
        QTest::newRow("5.0 over, bound 5.9") << 1000 << 2000 << 5750 << true;
        QTest::newRow("6.5 over, bound 5.95") << 1000 << 2000 << 5900 << false;
        QTest::newRow("4.5 under, bound 5.4") << 1000 << 2000 << 4800 << true;
        QTest::newRow("5.5 under, bound 5.35") << 1000 << 2000 << 4700 << false;
        QTest::newRow("saturated") << 2000 << 2000 << 10000 << true;
        QTest::newRow("105 %") << 2000 << 2000 << 10500 << true;
        QTest::newRow("over 105 %") << 2000 << 2000 << 10501 << false;
        QTest::newRow("dew point a little above ambient") << 2050 << 2000 << 10000 << true;
        QTest::newRow("very dry, 0 %") << -8000 << 2000 << 0 << true;
        QTest::newRow("below 0 %") << -8000 << 2000 << -1 << false;
        QTest::newRow("garbled: 282 °C, 208 %") << 28200 << 2215 << 20800 << false;
        QTest::newRow("garbled: RH fits no dew point") << -2500 << 2215 << 9000 << false;
        QTest::newRow("below absolute zero") << -32768 << 2000 << 5000 << false;
        QTest::newRow("ambient below absolute zero") << 1000 << -32768 << 5000 << false;
    }

    void plausibility()
    {
        QFETCH(int, dew);
        QFETCH(int, ambient);
        QFETCH(int, rh);
        QFETCH(bool, plausible);
        Telemetry t;
        t.DewPoint = qint16(dew);
        t.AmbientTemperature = qint16(ambient);
        t.RelativeHumidity = qint16(rh);
        QCOMPARE(plausibleTelemetry(t), plausible);
    }

    // The program frozen (SIGSTOP, a paused VM) while a reply is on its way,
    // and between two cycles: each freeze is told once with its length, the
    // reply read 20 s late is dropped, and every reading keeps its request's time.
    void freezesAreToldAndNeverTimeAReading()
    {
        FakePort port;
        qint64 wall = QDateTime(QDate(2026, 12, 13), QTime(18, 23, 16), QTimeZone::utc()).toMSecsSinceEpoch();
        qint64 mono = 7'000'000;
        qint64 freezeInFlight = 0;
        port.answer = [&](const QByteArray &) {
            wall += freezeInFlight; // the reply is read once the program runs again
            mono += freezeInFlight;
            return reply({{0, {0x03, 0xE8}}, {10, {0x14, 0x82}}, {14, {0x07, 0xD0}}});
        };
        Channel ch(&port);
        ch.sleeper = [](int) {};
        QTemporaryDir dir;
        MeasurementLog::create(dir.filePath("jrt1.txt"));
        MeasureLoop loop(QLocale::c());
        loop.attach(ch, dir.filePath("jrt1.txt"));
        loop.setClocks([&] { return wall; }, [&] { return mono; });
        QSignalSpy replied(&loop, &MeasureLoop::replied);
        QSignalSpy stalled(&loop, &MeasureLoop::stalled);
        QSignalSpy late(&loop, &MeasureLoop::lateReply);
        auto lastTime = [&] { return replied.last().at(0).value<ReadingPtr>()->time.toMSecsSinceEpoch(); };

        const qint64 start = wall;
        loop.cycle();
        QCOMPARE(lastTime(), start);
        // Frozen 20 s while the reply was on its way.
        wall += 1000;
        mono += 1000;
        freezeInFlight = 20'000;
        loop.cycle();
        freezeInFlight = 0;
        QCOMPARE(replied.size(), 1); // dropped, not logged as 18:23:36
        QCOMPARE(late.size(), 1);
        QCOMPARE(stalled.size(), 1);
        QCOMPARE(stalled.at(0).at(0).toLongLong(), 20'000);
        // The next poll comes on time after it: nothing more to tell.
        wall += 1000;
        mono += 1000;
        const qint64 next = wall;
        loop.cycle();
        QCOMPARE(replied.size(), 2);
        QCOMPARE(lastTime(), next);
        QCOMPARE(stalled.size(), 1);
        // Frozen 20 s between two cycles: told once, the reading timed by its own request.
        wall += 21'000;
        mono += 21'000;
        const qint64 afterGap = wall;
        loop.cycle();
        QCOMPARE(stalled.size(), 2);
        QCOMPARE(stalled.at(1).at(0).toLongLong(), 20'000);
        QCOMPARE(lastTime(), afterGap);
        // A short hitch (4 s) is no freeze.
        wall += 5000;
        mono += 5000;
        loop.cycle();
        QCOMPARE(stalled.size(), 2);
        QCOMPARE(late.size(), 1);
    }

    // The wall clock against the monotonic clock, cycle by cycle: a step of
    // more than 2 s is told once, with its size and sign, and the next reply
    // carries it (a step in a cycle without a reply too).
    void clockSteps()
    {
        FakePort port;
        bool answer = true;
        // Dew point 10 °C, ambient 20 °C, 52.5 %RH: plausible.
        port.answer = [&](const QByteArray &) {
            return answer ? reply({{0, {0x03, 0xE8}}, {10, {0x14, 0x82}}, {14, {0x07, 0xD0}}}) : QByteArray();
        };
        Channel ch(&port);
        ch.sleeper = [](int) {};
        QTemporaryDir dir;
        MeasurementLog::create(dir.filePath("jrt1.txt"));
        MeasureLoop loop(QLocale::c());
        loop.attach(ch, dir.filePath("jrt1.txt"));
        qint64 wall = QDateTime(QDate(2026, 6, 1), QTime(12, 0), QTimeZone::utc()).toMSecsSinceEpoch();
        qint64 mono = 5'000'000;
        loop.setClocks([&] { return wall; }, [&] { return mono; });
        QSignalSpy replied(&loop, &MeasureLoop::replied);
        QSignalSpy stepped(&loop, &MeasureLoop::clockStepped);

        struct Step { qint64 wall, mono; bool answer; QList<qint64> told; qint64 carried; };
        const Step steps[] = {
            {0, 0, true, {}, 0},                 // the first cycle has nothing to compare with
            {1000, 1000, true, {}, 0},
            {3000, 1000, true, {}, 0},           // 2 s exactly: not yet a step
            {-3'599'000, 1000, true, {-3'600'000}, -3'600'000}, // set back an hour
            {11'000, 1000, false, {10'000}, 0},  // forward 10 s, no reply
            {1000, 1000, true, {}, 10'000},      // the reply after it carries it
            {1000, 1000, true, {}, 0},
            {-1500, 1000, true, {-2500}, -2500},
        };
        int replies = 0;
        for (const Step &st : steps) {
            wall += st.wall;
            mono += st.mono;
            answer = st.answer;
            stepped.clear();
            loop.cycle();
            QList<qint64> told;
            for (const auto &args : stepped)
                told << args.at(0).toLongLong();
            QCOMPARE(told, st.told);
            if (!told.isEmpty())
                QCOMPARE(stepped.at(0).at(1).toDateTime().toMSecsSinceEpoch(), wall);
            if (!st.answer)
                continue;
            QCOMPARE(replied.size(), ++replies);
            const Reading r = *replied.last().at(0).value<ReadingPtr>();
            QCOMPARE(r.clockStepMs, st.carried);
            QCOMPARE(r.time.toMSecsSinceEpoch(), wall);
            QVERIFY(r.plausible);
        }
    }

    // Across a change of daylight saving time the readings keep the true
    // clock time with the offset of that moment, and no step is told.
    void daylightSavingIsNoStep_data()
    {
        QTest::addColumn<qint64>("firstUtc");
        QTest::addColumn<QStringList>("times");
        QTest::newRow("autumn") << QDateTime(QDate(2026, 10, 25), QTime(0, 59, 58), QTimeZone::utc()).toMSecsSinceEpoch()
                                << QStringList{"2026-10-25T02:59:58+02:00", "2026-10-25T02:59:59+02:00",
                                               "2026-10-25T02:00:00+01:00", "2026-10-25T02:00:01+01:00"};
        QTest::newRow("spring") << QDateTime(QDate(2026, 3, 29), QTime(0, 59, 58), QTimeZone::utc()).toMSecsSinceEpoch()
                                << QStringList{"2026-03-29T01:59:58+01:00", "2026-03-29T01:59:59+01:00",
                                               "2026-03-29T03:00:00+02:00", "2026-03-29T03:00:01+02:00"};
    }

    void daylightSavingIsNoStep()
    {
        QFETCH(qint64, firstUtc);
        QFETCH(QStringList, times);
        const QByteArray oldTz = qgetenv("TZ");
        qputenv("TZ", "Europe/Warsaw");
        tzset();
        FakePort port;
        port.answer = [](const QByteArray &) { return reply({{0, {0x03, 0xE8}}, {10, {0x14, 0x82}}, {14, {0x07, 0xD0}}}); };
        Channel ch(&port);
        ch.sleeper = [](int) {};
        QTemporaryDir dir;
        MeasurementLog::create(dir.filePath("jrt1.txt"));
        MeasureLoop loop(QLocale::c());
        loop.attach(ch, dir.filePath("jrt1.txt"));
        qint64 wall = firstUtc, mono = 0;
        loop.setClocks([&] { return wall; }, [&] { return mono; });
        QSignalSpy replied(&loop, &MeasureLoop::replied);
        QSignalSpy stepped(&loop, &MeasureLoop::clockStepped);
        QStringList got;
        for (int i = 0; i < times.size(); ++i) {
            loop.cycle();
            got << isoDateTimeWithOffset(replied.last().at(0).value<ReadingPtr>()->time);
            wall += 1000;
            mono += 1000;
        }
        if (oldTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", oldTz);
        tzset();
        QCOMPARE(got, times);
        QCOMPARE(stepped.size(), 0);
    }

    // A reply that failed its cross-check keeps its readings in the CSV row,
    // no quantities, and says why.
    void implausibleCsvRow()
    {
        Reading row;
        row.time = QDateTime(QDate(2026, 12, 12), QTime(10, 15, 20), QTimeZone(3600));
        row.sampleCount = 5;
        row.telemetry.DewPoint = 28200;
        row.telemetry.RelativeHumidity = 20800;
        row.telemetry.AmbientTemperature = 2215;
        row.pressureSource = PressureSource::Instrument;
        row.pressureHpa = 1000.0;
        humidity::Reading in;
        in.pointC = 10.0;
        in.ambientC = 20.0;
        row.quantities = humidity::compute(in); // whatever was computed must not show
        QVERIFY(row.quantities.ok());
        row.plausible = false;
        const QList<QByteArray> head = companionHeader().trimmed().split(',');
        const QList<QByteArray> cells = companionRow(row).trimmed().split(',');
        QCOMPARE(cells.size(), companionColumnCount());
        QCOMPARE(head.size(), cells.size());
        auto cell = [&](const char *name) { return cells.value(head.indexOf(name), "<no column>"); };
        QCOMPARE(cell("Date and time (ISO 8601 local with UTC offset)"), QByteArray("2026-12-12T10:15:20+01:00"));
        QCOMPARE(cell("Line in jrt1.txt"), QByteArray("5"));
        QCOMPARE(cell("Dew point [°C]"), QByteArray("282.00"));
        QCOMPARE(cell("Relative humidity [%]"), QByteArray("208.00"));
        QCOMPARE(cell("Pressure source"), QByteArray("instrument"));
        for (const char *name : {"Vapour pressure [hPa]", "Relative humidity over water [%]", "Mixing ratio [g/kg]",
                                 "Enhancement factor [1]"})
            QVERIFY2(cell(name).isEmpty(), name);
        QCOMPARE(cells.last(), QByteArray("implausible"));
        row.plausible = true;
        QVERIFY(!companionRow(row).trimmed().split(',').value(head.indexOf("Vapour pressure [hPa]")).isEmpty());
        QVERIFY(companionRow(row).trimmed().split(',').last().isEmpty());
    }

    // The cause of a fault named in both caption sets.
    void logFaultTexts_data()
    {
        QTest::addColumn<int>("err");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("text");
        QTest::newRow("ENOSPC pl") << ENOSPC << false << QStringLiteral("dysk jest pełny");
        QTest::newRow("ENOSPC en") << ENOSPC << true << QStringLiteral("the disk is full");
        QTest::newRow("EDQUOT en") << EDQUOT << true << QStringLiteral("the disk is full");
        QTest::newRow("EACCES pl") << EACCES << false << QStringLiteral("brak dostępu do pliku");
        QTest::newRow("EROFS en") << EROFS << true << QStringLiteral("access to the file is denied");
        QTest::newRow("ENOENT pl") << ENOENT << false << QStringLiteral("folder pliku nie istnieje");
        QTest::newRow("ENOTDIR en") << ENOTDIR << true << QStringLiteral("the file's folder is gone");
        QTest::newRow("EIO keeps the I/O error") << EIO << true << QStringLiteral("I/O error 30");
    }
    void logFaultTexts()
    {
        QFETCH(int, err);
        QFETCH(bool, english);
        QFETCH(QString, text);
        const UseLanguage language(english);
        QCOMPARE(logFaultText(logFaultFromErrno(err), err), text);
    }

    // A deleted log is made again at its path, header first, then the lines
    // kept while it could not be written, then the new one; the caller is told.
    void deletedLogIsMadeAgain_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("measurement log") << QByteArray();
        QTest::newRow("companion with header") << QByteArray("n;time;value\r\n");
    }
    void deletedLogIsMadeAgain()
    {
        QFETCH(QByteArray, header);
        QTemporaryDir dir;
        const QString path = dir.filePath("jrt1.txt");
        auto files = std::make_shared<FaultyFiles>();
        LineLog log(path, header, files);
        QVERIFY(log.create().ok());
        QCOMPARE(readAll(path), header);
        QVERIFY(log.append(line(1)).ok());

        QVERIFY(QFile::remove(path));
        LogStatus s = log.append(line(2));
        QVERIFY(s.ok());
        QVERIFY(s.remade);
        QCOMPARE(readAll(path), header + line(2));

        // Lines kept while the file is refused go in first once it is made again.
        files->openError = EACCES;
        s = log.append(line(3));
        QCOMPARE(s.fault, LogFault::AccessDenied);
        QCOMPARE(s.cause, accessDeniedText());
        QVERIFY(!s.remade);
        s = log.append(line(4));
        QCOMPARE(s.kept, std::size_t(2));
        QVERIFY(QFile::remove(path));
        files->openError = 0;
        s = log.append(line(5));
        QVERIFY(s.ok());
        QVERIFY(s.remade);
        QCOMPARE(s.kept, std::size_t(0));
        QCOMPARE(readAll(path), header + lines(3, 5));

        s = log.append(line(6));
        QVERIFY(!s.remade);
        QCOMPARE(readAll(path), header + lines(3, 6));
    }

    // A renamed log keeps what it had; the path gets a new file with the lines from then on.
    void renamedLog()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("jrt1.txt");
        MeasurementLog::create(path);
        MeasurementLog log(path);
        QVERIFY(log.append(line(1)).ok());
        QVERIFY(log.append(line(2)).ok());
        QVERIFY(QFile::rename(path, dir.filePath("jrt1.old")));
        const LogStatus s = log.append(line(3));
        QVERIFY(s.ok());
        QVERIFY(s.remade);
        QCOMPARE(readAll(dir.filePath("jrt1.old")), lines(1, 2));
        QCOMPARE(readAll(path), line(3));
    }

    // The file stays open between lines, yet a file put in its place (another
    // file renamed over it) takes the next line, not the one it replaced.
    void heldOpenFollowsThePath()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("jrt1.txt");
        auto files = std::make_shared<FaultyFiles>();
        MeasurementLog::create(path, files);
        MeasurementLog log(path, files);
        for (int i = 1; i <= 3; ++i)
            QVERIFY(log.append(line(i)).ok());
        QCOMPARE(files->opens, 2); // made, then opened once for all lines

        QFile other(dir.filePath("other.txt"));
        QVERIFY(other.open(QIODevice::WriteOnly) && other.write("x\r\n") == 3);
        other.close();
        QVERIFY(QFile::remove(path) && QFile::rename(other.fileName(), path));
        const LogStatus s = log.append(line(4));
        QVERIFY(s.ok());
        QVERIFY(!s.remade);
        QCOMPARE(readAll(path), QByteArray("x\r\n") + line(4));
    }

    // Both logs of a reading are checked with one look at the folder's
    // changes: whichever of them is deleted or renamed, in any order and
    // between any two lines, is made again before its next line.
    void watchedPathsOfTwoLogs_data()
    {
        QTest::addColumn<QString>("steps"); // per round: d/r deletes/renames the log (t) or the companion (c), - nothing
        QTest::newRow("the first log renamed") << "- rt - -";
        QTest::newRow("the second log deleted") << "- dc - dc";
        QTest::newRow("both, one round apart") << "rt rc rt rc";
        QTest::newRow("both in one round") << "- rtdc - rcrt";
    }
    void watchedPathsOfTwoLogs()
    {
        QFETCH(QString, steps);
        QTemporaryDir dir;
        const QString txt = dir.filePath("jrt1.txt");
        const QString csv = dir.filePath("jrt1.csv");
        auto files = std::make_shared<FaultyFiles>();
        LineLog first(txt, {}, files);
        LineLog second(csv, QByteArray("n\r\n"), files);
        QVERIFY(first.create().ok() && second.create().ok());
        QByteArray inFirst, inSecond = "n\r\n";
        int n = 0;
        int aside = 0;
        for (const QString &round : steps.split(' ')) {
            for (int i = 0; i + 1 < round.size(); i += 2) {
                const QString path = round.at(i + 1) == 't' ? txt : csv;
                QByteArray &kept = round.at(i + 1) == 't' ? inFirst : inSecond;
                if (round.at(i) == 'd') {
                    QVERIFY(QFile::remove(path));
                } else {
                    const QString to = path + QString::number(++aside);
                    QVERIFY(QFile::rename(path, to));
                    QCOMPARE(readAll(to), kept);
                }
                kept = round.at(i + 1) == 't' ? QByteArray() : QByteArray("n\r\n");
            }
            ++n;
            const LogStatus a = first.append(line(n));
            const LogStatus b = second.append(line(n));
            QVERIFY(a.ok() && b.ok());
            QCOMPARE(a.remade, round.contains("t"));
            QCOMPARE(b.remade, round.contains("c"));
            inFirst += line(n);
            inSecond += line(n);
            QCOMPARE(readAll(txt), inFirst);
            QCOMPARE(readAll(csv), inSecond);
        }
    }

    // A reply that is whole before its pause ends ends the exchange there,
    // but the instrument still gets the whole pause before the next request.
    void wholeReplyEndsTheExchangeNotThePause()
    {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
        const QString slave = QString::fromLocal8Bit(::ptsname(master));
        auto receive = [master](int count) {
            QByteArray got;
            for (int i = 0; i < 500 && got.size() < count; ++i) {
                char buf[64];
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n > 0)
                    got.append(buf, n);
                else
                    QThread::msleep(10);
            }
            return got;
        };
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        {
            SerialPort port;
            QVERIFY(port.open(slave));
            Channel ch(&port);
            ch.setFrame(Frame::Telemetry);
            QVERIFY(ch.SendCommand());
            QElapsedTimer sinceSent;
            sinceSent.start();
            QCOMPARE(receive(7), QByteArray(Frame::Telemetry));
            const QByteArray reply(MeasureLoop::MinReplyBytes, 'r');
            QCOMPARE(::write(master, reply.constData(), size_t(reply.size())), ssize_t(reply.size()));
            ch.pause(Pause::Telemetry, MeasureLoop::MinReplyBytes);
            QVERIFY(ch.PortRead());
            QCOMPARE(ch.replyText(), reply);
            // The next request waits out what is left of the pause.
            QVERIFY(ch.SendCommand());
            QVERIFY2(sinceSent.elapsed() >= Pause::Telemetry, qPrintable(QString::number(sinceSent.elapsed())));
            QCOMPARE(receive(7), QByteArray(Frame::Telemetry));
        }
        ::close(master);
    }

    // A full disk never leaves a partial line: a short write is cut back, the
    // line and those after it are kept and written, in order, once there is room.
    void diskFull()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("jrt1.txt");
        auto files = std::make_shared<FaultyFiles>();
        LineLog log(path, {}, files);
        QVERIFY(log.create().ok());
        QVERIFY(log.append(line(1)).ok());
        files->room = line(2).size() + line(3).size() / 2; // line 3 only half fits
        QVERIFY(log.append(line(2)).ok());
        for (int i = 3; i <= 9; ++i) {
            const LogStatus s = log.append(line(i));
            QCOMPARE(s.fault, LogFault::DiskFull);
            QCOMPARE(s.cause, diskFullText());
            QCOMPARE(s.kept, std::size_t(i - 2));
            QCOMPARE(readAll(path), lines(1, 2)); // never a part of line 3
        }
        QVERIFY(files->truncates >= 1);
        files->room = -1;
        const LogStatus s = log.append(line(10));
        QVERIFY(s.ok());
        QCOMPARE(s.kept, std::size_t(0));
        const QByteArray all = readAll(path);
        QCOMPARE(all, lines(1, 10));
        QCOMPARE(all.count('\n'), 10);
        // Each line went out in one write of the whole line, never two together.
        QSet<qint64> lineSizes;
        for (int i = 1; i <= 10; ++i)
            lineSizes.insert(line(i).size());
        for (qint64 size : files->writeSizes)
            QVERIFY2(lineSizes.contains(size), qPrintable(QString::number(size)));
        QCOMPARE(files->writeSizes.last(), qint64(line(10).size()));
    }

    // A cut that fails leaves the partial line for the moment; the good length
    // is remembered and the file cut back to it before anything else is
    // written. While the cut keeps failing nothing is added after the partial line.
    void truncateFails()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("jrt1.txt");
        auto files = std::make_shared<FaultyFiles>();
        LineLog log(path, {}, files);
        QVERIFY(log.create().ok());
        QVERIFY(log.append(line(1)).ok());
        files->room = 4;
        files->truncateError = EIO;
        LogStatus s = log.append(line(2));
        QCOMPARE(s.fault, LogFault::DiskFull);
        QCOMPARE(readAll(path), line(1) + line(2).left(4));

        files->room = -1; // room again, but the cut still fails
        s = log.append(line(3));
        QCOMPARE(s.fault, LogFault::Other);
        QCOMPARE(s.kept, std::size_t(2));
        QCOMPARE(readAll(path), line(1) + line(2).left(4));

        files->truncateError = 0;
        s = log.append(line(4));
        QVERIFY(s.ok());
        QCOMPARE(readAll(path), lines(1, 4));
        // Once done, the cut is forgotten: later lines only add.
        QVERIFY(log.append(line(5)).ok());
        QVERIFY(log.flush().ok());
        QCOMPARE(readAll(path), lines(1, 5));
    }

    // The folder of the log removed: said so, lines kept; once it is back the
    // file is made again with the kept lines first.
    void folderGone()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("data");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/jrt1.txt";
        MeasurementLog::create(path);
        MeasurementLog log(path);
        QVERIFY(log.append(line(1)).ok());
        QVERIFY(QDir(folder).removeRecursively());
        LogStatus s = log.append(line(2));
        QCOMPARE(s.fault, LogFault::FolderGone);
        QCOMPARE(s.cause, folderGoneText());
        QCOMPARE(s.kept, std::size_t(1));
        QVERIFY(QDir().mkpath(folder));
        s = log.append(line(3));
        QVERIFY(s.ok());
        QVERIFY(s.remade);
        QCOMPARE(readAll(path), lines(2, 3));
    }

    // Past the cap the oldest kept lines go, and every one is counted.
    void dropsAreCounted()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("jrt1.txt");
        auto files = std::make_shared<FaultyFiles>();
        LineLog log(path, {}, files, 3);
        QVERIFY(log.create().ok());
        files->writeError = ENOSPC;
        LogStatus s;
        for (int i = 1; i <= 5; ++i)
            s = log.append(line(i));
        QCOMPARE(s.kept, std::size_t(3));
        QCOMPARE(s.dropped, std::size_t(2));
        files->writeError = 0;
        s = log.append(line(6));
        QVERIFY(s.ok());
        QCOMPARE(s.dropped, std::size_t(3));
        QCOMPARE(log.dropped(), std::size_t(3));
        QCOMPARE(readAll(path), lines(4, 6));
    }

    // The close prompt's ways out: try again, save the kept lines elsewhere
    // (same format, header first), discard them.
    void keptLinesAtClose()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("jrt1.csv");
        const QByteArray header("n;value\r\n");
        auto files = std::make_shared<FaultyFiles>();
        LineLog log(path, header, files);
        QVERIFY(log.create().ok());
        QVERIFY(log.append(line(1)).ok());
        files->openError = EACCES;
        files->openErrorPath = QDir::cleanPath(path);
        log.append(line(2));
        log.append(line(3));
        QVERIFY(log.hasUnwritten());
        QCOMPARE(log.flush().fault, LogFault::AccessDenied);

        // A folder that is not there: nothing saved, nothing lost.
        LogStatus s = log.saveKeptTo(dir.filePath("none/saved.csv"));
        QCOMPARE(s.fault, LogFault::FolderGone);
        QCOMPARE(log.kept(), std::size_t(2));

        // A disk that fills up while saving: whole lines only, all still kept.
        files->room = header.size() + line(2).size() + 3;
        s = log.saveKeptTo(dir.filePath("full.csv"));
        QCOMPARE(s.fault, LogFault::DiskFull);
        QCOMPARE(readAll(dir.filePath("full.csv")), header + line(2));
        QCOMPARE(log.kept(), std::size_t(2));
        files->room = -1;

        // Over an existing file, which is emptied first.
        const QString chosen = dir.filePath("saved.csv");
        QFile f(chosen);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("old contents\r\n") > 0);
        f.close();
        s = log.saveKeptTo(chosen);
        QVERIFY(s.ok());
        QCOMPARE(s.kept, std::size_t(0));
        QVERIFY(!log.hasUnwritten());
        QCOMPARE(readAll(chosen), header + lines(2, 3));
        QCOMPARE(readAll(path), header + line(1));

        // Discarding says how many went.
        log.append(line(4));
        log.append(line(5));
        QCOMPARE(log.discardKept(), std::size_t(2));
        QVERIFY(!log.hasUnwritten());

        // Try again once the file takes lines.
        log.append(line(6));
        files->openError = 0;
        s = log.flush();
        QVERIFY(s.ok());
        QCOMPARE(readAll(path), header + line(1) + line(6));
    }

    // Choosing the log's own file to save into appends to it instead of
    // emptying it.
    void saveIntoOwnFileAppends()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("jrt1.txt");
        auto files = std::make_shared<FaultyFiles>();
        MeasurementLog::create(path);
        MeasurementLog log(path, files);
        QVERIFY(log.append(line(1)).ok());
        files->writeError = EACCES;
        log.append(line(2));
        files->writeError = 0;
        QVERIFY(QFile::link(path, dir.filePath("link.txt")));
        QVERIFY(log.saveKeptTo(dir.filePath("link.txt")).ok());
        QCOMPARE(readAll(path), lines(1, 2));
    }

    // Something other than a regular file put in the log's place while it is
    // written: never written through, never waited on; the lines go on in a
    // new regular file beside it, told once, and nothing outside the folder
    // changes. At creation the same entry is refused, naming it.
    void entrySwappedIn_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("says"); // in the cause, after the path
        for (const char *k : {"fifo", "link to a file", "link to an empty file", "dangling link", "link to /dev/null",
                              "directory"})
            QTest::newRow(k) << QString::fromLatin1(k)
                             << (QString::fromLatin1(k) == "fifo"        ? QStringLiteral("potok nazwany (FIFO)")
                                 : QString::fromLatin1(k) == "directory" ? QStringLiteral("folder")
                                                                         : QStringLiteral("dowiązanie symboliczne do "));
    }
    void entrySwappedIn()
    {
        QFETCH(QString, kind);
        QFETCH(QString, says);
        QTemporaryDir dir, outside;
        const QString path = dir.filePath("jrt1.txt");
        const QString target = outside.filePath(kind == "link to a file" ? "precious.txt" : "empty.txt");
        auto place = [&] {
            QFile::remove(path);
            if (kind == "fifo")
                QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            else if (kind == "directory")
                QVERIFY(QDir().mkdir(path));
            else if (kind == "link to /dev/null")
                QVERIFY(QFile::link("/dev/null", path));
            else if (kind == "dangling link")
                QVERIFY(QFile::link(outside.filePath("made-outside.txt"), path));
            else
                QVERIFY(QFile::link(target, path));
        };
        auto writeFile = [](const QString &p, const QByteArray &b) {
            QFile f(p);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(b);
        };
        writeFile(outside.filePath("precious.txt"), "keep me\n");
        writeFile(outside.filePath("empty.txt"), "");
        const QString expected = QStringLiteral("Plik %1 w folderze danych jest: %2").arg(QDir::toNativeSeparators(path), says);

        MeasurementLog::create(path);
        MeasurementLog log(path);
        QVERIFY(log.append(line(1)).ok());
        QFile::rename(path, dir.filePath("old.txt"));
        place();
        // A FIFO with a reader opens for writing: it must still not be written.
        int reader = -1;
        if (kind == "fifo")
            reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
        const LogStatus s = log.append(line(2));
        QVERIFY2(s.ok(), qPrintable(s.cause));
        QVERIFY(s.remade);
        QVERIFY2(s.replaced.startsWith(expected), qPrintable(s.replaced));
        QVERIFY(log.path() != path);
        QCOMPARE(QFileInfo(log.path()).absolutePath(), QFileInfo(path).absolutePath());
        QVERIFY(QFileInfo(log.path()).fileName().startsWith("jrt1.2"));
        QVERIFY(log.append(line(3)).ok());
        QCOMPARE(readAll(log.path()), lines(2, 3));
        if (reader >= 0) {
            char b[64];
            QCOMPARE(::read(reader, b, sizeof b), ssize_t(0));
            ::close(reader);
        }
        QCOMPARE(readAll(outside.filePath("precious.txt")), QByteArray("keep me\n"));
        QCOMPARE(readAll(outside.filePath("empty.txt")), QByteArray());
        QVERIFY(!QFile::exists(outside.filePath("made-outside.txt")));

        // At creation: refused, naming the entry; nothing made or followed.
        QFile::remove(log.path());
        try {
            MeasurementLog::create(path);
            QFAIL("no error");
        } catch (const UserError &e) {
            QVERIFY2(e.message().startsWith(expected), qPrintable(e.message()));
        }
        QCOMPARE(readAll(outside.filePath("precious.txt")), QByteArray("keep me\n"));
        QVERIFY(!QFile::exists(outside.filePath("made-outside.txt")));
    }

    // Creating the log keeps the text-file error names.
    void createErrors()
    {
        QTemporaryDir dir;
        try {
            MeasurementLog::create(dir.filePath("no/such/dir/jrt1.txt"));
            QFAIL("no error");
        } catch (const UserError &e) {
            QCOMPARE(e.message(), QStringLiteral("File not found"));
        }
        // A folder where the log goes is named, with what it is.
        try {
            MeasurementLog::create(dir.path());
            QFAIL("no error");
        } catch (const UserError &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Plik %1 w folderze danych jest: folder, a nie zwykłym plikiem")
                                                .arg(QDir::toNativeSeparators(dir.path()))),
                     qPrintable(e.message()));
        }
    }

    // A real disk that fills up (root only): whole lines only, the exact
    // count once there is room again.
    void realSmallDiskFillsUp()
    {
        SmallDisk disk;
        if (!disk.mounted)
            QSKIP(qPrintable(disk.why));
        const QString path = disk.dir.filePath("jrt1.txt");
        const QString filler = disk.dir.filePath("filler");
        {
            QFile f(filler);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(QByteArray(24 * 1024, 'f')), qint64(24 * 1024));
        }
        MeasurementLog::create(path);
        MeasurementLog log(path);
        // 61 bytes: lines straddle the page ends, so the last one is cut short.
        auto fixed = [](int i) { return QByteArray::number(i).rightJustified(59, '0') + "\r\n"; };
        int n = 0;
        LogStatus s;
        while (n < 5000) {
            s = log.append(fixed(++n));
            if (!s.ok())
                break;
        }
        QCOMPARE(s.fault, LogFault::DiskFull);
        QCOMPARE(s.cause, diskFullText());
        const QByteArray before = readAll(path);
        QCOMPARE(before.size() % 61, 0);
        QCOMPARE(qsizetype(before.size() / 61), qsizetype(n - 1));
        QVERIFY(before.endsWith("\r\n"));
        for (int i = 0; i < 3; ++i) {
            s = log.append(fixed(++n));
            QVERIFY(!s.ok());
        }
        QCOMPARE(readAll(path).size(), before.size());

        QVERIFY(QFile::remove(filler));
        s = log.append(fixed(++n));
        QVERIFY(s.ok());
        const QByteArray all = readAll(path);
        QCOMPARE(qsizetype(all.size()), qsizetype(61 * n));
        for (int i = 1; i <= n; ++i)
            QCOMPARE(all.mid(61 * (i - 1), 61), fixed(i));
    }
};

QTEST_GUILESS_MAIN(TestMeasure)
#include "tst_measure.moc"
