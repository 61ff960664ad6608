#include "FakePort.h"

#include "Channel.h"
#include "DumpFile.h"
#include "LoggedFile.h"
#include "LoggerRecord.h"
#include "UserError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace qvt;
using qvt::test::FakePort;

namespace {

const QByteArray ExampleReply = QByteArray::fromHex("1194FF9C0374BD1267052A");

bool allZero(const auto &buffer)
{
    return std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0; });
}

struct Exchange
{
    FakePort port;
    Channel ch{&port};
    QList<int> pauses;
    Exchange() { ch.sleeper = [this](int ms) { pauses << ms; }; }
};

} // namespace

class TestLogger : public QObject
{
    Q_OBJECT

private slots:
    void requestFrame_data();
    void requestFrame();
    void indexRefused_data();
    void indexRefused();
    void recordNumberOutsideLoggerRefused_data();
    void recordNumberOutsideLoggerRefused();
    void loggedFileAsData();
    void exampleRecord();
    void timestamp_data();
    void timestamp();
    void noReply();
    void shortReply_data();
    void shortReply();
    void portGone();
    void dumpOfAllRecords();
    void dumpFileCannotBeCreated();
    void dumpLineCannotBeWritten();
};

void TestLogger::requestFrame_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("frame");
    const QByteArray record255 = QByteArray::fromHex("303172FF3F656E64");
    QTest::newRow("5") << "5" << QByteArray::fromHex("303172053F656E64");
    QTest::newRow("0") << "0" << QByteArray("01r");
    QTest::newRow("256") << "256" << QByteArray("01r");
    QTest::newRow("-1") << "-1" << record255;
    QTest::newRow("$FF") << "$FF" << record255;
    QTest::newRow("300") << "300" << QByteArray::fromHex("3031722C3F656E64");
    QTest::newRow("space before") << " 5" << QByteArray::fromHex("303172053F656E64");
}

void TestLogger::requestFrame()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, frame);
    Exchange x;
    x.ch.setFrame("01xlonger?end"); // a longer earlier frame must not leak into this one
    QVERIFY(readRecord(x.ch, recordIndexFromText(text), Pause::RecordOne));
    QCOMPARE(x.port.writes, QList<QByteArray>{frame});
    QCOMPARE(x.pauses, QList<int>{Pause::RecordOne});
}

void TestLogger::indexRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("abc") << "abc";
    QTest::newRow("12abc") << "12abc";
    QTest::newRow("space after") << "3 ";
}

void TestLogger::indexRefused()
{
    QFETCH(QString, text);
    try {
        recordIndexFromText(text);
        QFAIL("accepted");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), QString("'%1' is not a valid integer value").arg(text));
    }
}

// The window asks only for records the logger has: a number outside 0..255
// is refused by name instead of reading another record modulo 256.
void TestLogger::recordNumberOutsideLoggerRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index"); // -1: refused as outside the logger
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("255") << "255" << 255;
    QTest::newRow("$FF") << "$FF" << 255;
    QTest::newRow("space before") << " 7" << 7;
    QTest::newRow("256") << "256" << -1;
    QTest::newRow("300") << "300" << -1;
    QTest::newRow("-1") << "-1" << -1;
    QTest::newRow("$100") << "$100" << -1;
}

void TestLogger::recordNumberOutsideLoggerRefused()
{
    QFETCH(QString, text);
    QFETCH(int, index);
    try {
        const int got = checkedRecordIndex(text);
        QCOMPARE(got, index);
    } catch (const UserError &e) {
        QCOMPARE(index, -1);
        QVERIFY2(e.message().contains(QStringLiteral("Wprowadx numer rekordu")), qPrintable(e.message()));
        QVERIFY(e.message().contains(text.trimmed()));
        QVERIFY(e.message().contains(QStringLiteral("0 do 255")));
    }
    // Not an integer at all keeps the integer message.
    QVERIFY_THROWS_EXCEPTION(UserError, checkedRecordIndex(QStringLiteral("12abc")));
}

// logged.txt read back as records: real dates where the words make one, the
// file's own texts kept beside them, and the CSV with ISO 8601 times.
void TestLogger::loggedFileAsData()
{
    const auto line = [](int index, std::initializer_list<std::uint8_t> bytes) {
        const std::vector<std::uint8_t> b(bytes);
        const LoggerRecord r = decodeLoggerRecord(b.data());
        return dumpLine(index, r, decodeTimestamp(r.DateWord, r.TimeWord));
    };
    const QByteArray content = line(42, {0x11, 0x94, 0xFF, 0x9C, 0x03, 0x74, 0xBD, 0x12, 0x67, 0x05, 0x2A})
                               + line(43, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
                               + "not a record\r\n"
                               + line(44, {0x0F, 0xA0, 0x08, 0x34, 0x07, 0x40, 0x00, 0x30, 0x2F, 0x05, 0x2C});
    const LoggedFile f = parseLogged(content);
    QCOMPARE(f.rows.size(), 3);
    QCOMPARE(f.problems.size(), 1);
    QVERIFY(f.problems.at(0).startsWith(QStringLiteral("3: not a record")));

    const LoggedRow &a = f.rows.at(0);
    QCOMPARE(a.index, 42);
    QCOMPARE(a.humidity, 4500);
    QCOMPARE(a.temperature, -100);
    QCOMPARE(a.status, 3);
    QCOMPARE(a.objectId, 5);
    QCOMPARE(a.dateText, QStringLiteral("209-3-7"));
    QCOMPARE(a.when(), QDateTime(QDate(2009, 3, 7), QTime(14, 37, 58)));
    QVERIFY(!f.rows.at(1).when().isValid()); // month 0: no date at all
    QCOMPARE(f.rows.at(2).when(), QDateTime(QDate(2024, 1, 15), QTime(8, 0, 0)));

    const QList<QByteArray> csv = loggedCsv(f.rows).split('\n');
    QCOMPARE(csv.at(0), QByteArray("record,time,humidity_raw,humidity,temperature_raw,temperature,status,object,"
                                   "logged_date,logged_time\r"));
    QCOMPARE(csv.at(1), QByteArray("42,2009-03-07T14:37:58,4500,45.00,-100,-1.00,3,5,209-3-7,14:37:58\r"));
    QCOMPARE(csv.at(2), QByteArray("43,,0,0.00,0,0.00,0,0,200-0-0,0:0:0\r"));
}

void TestLogger::exampleRecord()
{
    Exchange x;
    x.port.answer = [](const QByteArray &) { return ExampleReply + "extra bytes"; };
    const auto r = readRecord(x.ch, 42, Pause::RecordOne);
    QVERIFY(r && r->answered);
    const LoggerRecord *rec = &r->record;
    QCOMPARE(*rec, decodeLoggerRecord(reinterpret_cast<const std::uint8_t *>(ExampleReply.data())));
    const LoggerTimestamp t = decodeTimestamp(rec->DateWord, rec->TimeWord);
    QCOMPARE(recordTexts(*rec, t),
             (QStringList{"4500", "-100", "3", "7/3/209", "14:37:58", "5", "42"}));
    QCOMPARE(dumpLine(42, *rec, t), QByteArray("42\t209-3-7\t14:37:58\t4500\t-100\t5\t3\r\n"));
    QVERIFY(allZero(x.ch.RxBuffer));
    QVERIFY(allZero(x.ch.TxBuffer));
}

void TestLogger::timestamp_data()
{
    QTest::addColumn<int>("dateWord");
    QTest::addColumn<int>("timeWord");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("two seconds") << 0 << 0x0001 << "0/0/200" << "0:0:2"
                                 << QByteArray("200-0-0\t0:0:2");
    QTest::newRow("1 January, year 0") << 0x0021 << 0 << "1/1/200" << "0:0:0"
                                       << QByteArray("200-1-1\t0:0:0");
    QTest::newRow("year 12, 9:05:00") << ((12 << 9) | (11 << 5) | 30) << ((9 << 11) | (5 << 5))
                                      << "30/11/2012" << "9:5:0" << QByteArray("2012-11-30\t9:5:0");
    QTest::newRow("all bits set, shown as decoded") << 0xFFFF << 0xFFFF << "31/15/20127"
                                                    << "31:63:62" << QByteArray("20127-15-31\t31:63:62");
}

void TestLogger::timestamp()
{
    QFETCH(int, dateWord);
    QFETCH(int, timeWord);
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(QByteArray, line);
    const LoggerTimestamp t = decodeTimestamp(quint16(dateWord), quint16(timeWord));
    QCOMPARE(t.DateWord, quint16(dateWord));
    QCOMPARE(t.TimeWord, quint16(timeWord));
    const QStringList texts = recordTexts(LoggerRecord{}, t);
    QCOMPARE(texts[3], date);
    QCOMPARE(texts[4], time);
    QCOMPARE(dumpLine(1, LoggerRecord{}, t), "1\t" + line + "\t0\t0\t0\t0\r\n");
}

void TestLogger::noReply()
{
    Exchange x;
    x.ch.RxBuffer.fill(0x55); // an earlier reply must not show through
    const auto r = readRecord(x.ch, 7, Pause::RecordOne);
    QVERIFY(r && !r->answered);
    const LoggerRecord *rec = &r->record;
    QCOMPARE(*rec, LoggerRecord{});
    const LoggerTimestamp t = decodeTimestamp(rec->DateWord, rec->TimeWord);
    QCOMPARE(recordTexts(*rec, t), (QStringList{"0", "0", "0", "0/0/200", "0:0:0", "0", "0"}));
    QCOMPARE(dumpLine(7, *rec, t), QByteArray("7\t200-0-0\t0:0:0\t0\t0\t0\t0\r\n"));
}

// A reply cut short (under load, or leftover bytes of another reply) is no
// record: it reads as no answer, all zeros, rather than half a record.
void TestLogger::shortReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("answered");
    QTest::newRow("none") << QByteArray() << false;
    QTest::newRow("one byte") << ExampleReply.left(1) << false;
    QTest::newRow("five bytes") << ExampleReply.left(5) << false;
    QTest::newRow("ten bytes") << ExampleReply.left(10) << false;
    QTest::newRow("eleven bytes") << ExampleReply << true;
}

void TestLogger::shortReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, answered);
    Exchange x;
    x.ch.RxBuffer.fill(0x55);
    x.port.answer = [&](const QByteArray &) { return reply; };
    const auto r = readRecord(x.ch, 1, Pause::RecordDump);
    QVERIFY(r);
    QCOMPARE(r->answered, answered);
    const LoggerRecord zero;
    QCOMPARE(r->record == zero, !answered);
    QCOMPARE(x.pauses, QList<int>{Pause::RecordDump});
    QVERIFY(allZero(x.ch.RxBuffer));
}

void TestLogger::portGone()
{
    Exchange x;
    x.port.open = false;
    QVERIFY(!readRecord(x.ch, 5, Pause::RecordOne));
    QVERIFY(x.pauses.isEmpty());
    QVERIFY(allZero(x.ch.TxBuffer));
}

void TestLogger::dumpOfAllRecords()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(DumpFile::FileName);
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(20000, 'x')); // longer than a dump: nothing of it may survive
    }

    Exchange x;
    // Record 42 answers as in the example, odd records not at all, the
    // others with 11 bytes of their own.
    x.port.answer = [](const QByteArray &frame) {
        const int index = frame.size() > 3 ? std::uint8_t(frame[3]) : 0;
        if (index == 42)
            return ExampleReply;
        return index % 2 ? QByteArray() : QByteArray::fromHex("0001000200000000000000");
    };
    DumpFile file;
    file.open(path);
    for (int index = 0; index < 256; ++index) {
        const auto r = readRecord(x.ch, std::uint8_t(index), Pause::RecordDump);
        QVERIFY(r);
        file.writeLine(dumpLine(index, r->record, decodeTimestamp(r->record.DateWord, r->record.TimeWord)));
    }
    file.close();

    QCOMPARE(x.port.writes.size(), 256);
    QCOMPARE(x.port.writes[0], QByteArray("01r"));
    QCOMPARE(x.port.writes[1], QByteArray::fromHex("303172013F656E64"));
    QCOMPARE(x.pauses, QList<int>(256, Pause::RecordDump));

    QFile in(path);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = in.readAll().split('\n');
    QCOMPARE(lines.size(), 257); // 256 lines and nothing after the last CR LF
    QVERIFY(lines.last().isEmpty());
    QCOMPARE(lines[0], QByteArray("0\t200-0-0\t0:0:0\t1\t2\t0\t0\r"));
    QCOMPARE(lines[1], QByteArray("1\t200-0-0\t0:0:0\t0\t0\t0\t0\r"));
    QCOMPARE(lines[42], QByteArray("42\t209-3-7\t14:37:58\t4500\t-100\t5\t3\r"));
    QVERIFY(lines[255].startsWith("255\t"));
}

void TestLogger::dumpFileCannotBeCreated()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath(DumpFile::FileName);
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    if (::geteuid() == 0) // permissions do not stop root; sysfs refuses new files to anyone
        path = QStringLiteral("/sys/") + DumpFile::FileName;

    DumpFile file;
    try {
        file.open(path);
        QFAIL("opened");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), QString("File access denied"));
    }
    QVERIFY(!file.isOpen());
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestLogger::dumpLineCannotBeWritten()
{
    DumpFile file;
    file.open(QStringLiteral("/dev/full"));
    try {
        file.writeLine(QByteArray("0\t200-0-0\t0:0:0\t0\t0\t0\t0\r\n"));
        QFAIL("written");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), QString("Disk full"));
    }
}

QTEST_MAIN(TestLogger)
#include "tst_logger.moc"
