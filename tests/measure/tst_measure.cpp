#include "Channel.h"
#include "FakePort.h"
#include "MeasureLoop.h"
#include "MeasurementLog.h"
#include "Telemetry.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qvt;
using qvt::test::FakePort;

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

} // namespace

class TestMeasure : public QObject
{
    Q_OBJECT

private slots:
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
        QCOMPARE(logLine(1, "x", ta, displayTexts(ta, c)), logLine(1, "x", tb, displayTexts(tb, c)));
        QCOMPARE(chartValues(ta), chartValues(tb));
    }

    void logLineExample()
    {
        Telemetry t;
        t.DewPoint = -250;
        t.RelativeHumidity = 4512;
        t.AmbientTemperature = 2215;
        t.MirrorTemperature = -248;
        t.MirrorCondensation = 35;
        t.Frost = 0;
        const QLocale de(QLocale::German, QLocale::Germany);
        QCOMPARE(logLine(1, "14:03:27", t, displayTexts(t, de)),
                 QByteArray("1\t14:03:27\t-250\t4512\t2215\t-2,50\t45,12\t22,15\t-2,48\t35\t0\r\n"));
        const auto v = chartValues(t);
        QCOMPARE(v[0], -2.5);
        QCOMPARE(v[2], 3.5);
        QCOMPARE(v[6], 22.15);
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

        // The port stops taking requests: reported as not answering.
        port.open = false;
        loop.cycle();
        QCOMPARE(noReply.size(), 2);
        QCOMPARE(noReply.at(1).at(0).toBool(), true);
    }

    // A log that cannot be written keeps its lines and writes them, in order,
    // once it can; a deleted log is not created anew.
    void logErrors()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("jrt1.txt");
        QVERIFY(QFile::link("/dev/full", path));
        MeasurementLog log(path);
        QCOMPARE(log.append("1\r\n"), QStringLiteral("Disk full"));
        QCOMPARE(log.append("2\r\n"), QStringLiteral("Disk full"));
        QCOMPARE(log.pending(), std::size_t(2));
        QVERIFY(QFile::remove(path));
        QCOMPARE(log.append("3\r\n"), QStringLiteral("File not found"));
        QVERIFY(!QFile::exists(path));
        MeasurementLog::create(path);
        QCOMPARE(log.append("4\r\n"), QString());
        QCOMPARE(readAll(path), QByteArray("1\r\n2\r\n3\r\n4\r\n"));
        QCOMPARE(log.pending(), std::size_t(0));

        QVERIFY_THROWS_EXCEPTION(std::exception, MeasurementLog::create(dir.filePath("no/such/dir/jrt1.txt")));
    }
};

QTEST_GUILESS_MAIN(TestMeasure)
#include "tst_measure.moc"
