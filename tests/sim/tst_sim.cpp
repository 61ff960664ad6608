// Drives qvt-sim through its pseudo-terminal the way the program does: plain POSIX I/O on the
// slave device, one request, then whatever comes back.

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "Schedule.h"

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

int s16(const QByteArray &b, int at)
{
    return qint16(quint16(quint8(b[at]) << 8 | quint8(b[at + 1])));
}
int u16(const QByteArray &b, int at)
{
    return quint8(b[at]) << 8 | quint8(b[at + 1]);
}

double magnusRh(double t, double td)
{
    auto es = [](double x) { return 6.112 * std::exp(17.62 * x / (243.12 + x)); };
    return 100.0 * es(td) / es(t);
}

// One running emulator and our end of its line.
class Sim
{
public:
    explicit Sim(const QStringList &args)
    {
        const QString program = qEnvironmentVariable("QVT_SIM");
        m_process.setProgram(program);
        m_process.setArguments(args);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return;
        while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) {
        }
        path = QString::fromLocal8Bit(m_process.readLine()).trimmed();
        if (path.isEmpty())
            return;
        fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        if (fd >= 0) {
            termios tio{};
            tcgetattr(fd, &tio);
            cfmakeraw(&tio);
            tcsetattr(fd, TCSANOW, &tio);
        }
    }
    ~Sim()
    {
        if (fd >= 0)
            ::close(fd);
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool ok() const { return fd >= 0; }

    void send(const QByteArray &bytes) { QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size()); }

    // Reads until `count` bytes came or `ms` passed; a dead line ends it early.
    QByteArray read(int count, int ms)
    {
        QByteArray got;
        QElapsedTimer timer;
        timer.start();
        while (got.size() < count && timer.elapsed() < ms) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, int(std::max<qint64>(1, ms - timer.elapsed()))) <= 0)
                continue;
            char buf[512];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) {
                lineDead = true;
                break;
            }
            got.append(buf, n);
        }
        return got;
    }

    // Request, then a generous wait for the whole reply.
    QByteArray exchange(const QByteArray &request, int replySize)
    {
        send(request);
        return read(replySize, 5000);
    }

    // Request that must stay unanswered: a reply would start within a few tens of ms.
    QByteArray unanswered(const QByteArray &request)
    {
        send(request);
        return read(1, 600);
    }

    QProcess &process() { return m_process; }
    QString path;
    int fd = -1;
    bool lineDead = false;

private:
    QProcess m_process;
};

#define START(sim, ...)                                                                              \
    Sim sim(QStringList{__VA_ARGS__});                                                               \
    QVERIFY2(sim.ok(), "qvt-sim did not start or its device did not open")

const QByteArray kTelemetryQuery("01t?end");

struct TraceEvent
{
    qint64 ms = 0;
    QString what;
};

// The comment lines of a trace: "# <ms> <event>".
QList<TraceEvent> traceEvents(const QString &path)
{
    QList<TraceEvent> events;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return events;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (!line.startsWith("# "))
            continue;
        const int space = int(line.indexOf(' ', 2));
        events.append({line.mid(2, space - 2).toLongLong(), QString::fromLatin1(line.mid(space + 1))});
    }
    return events;
}

// Frame lines of a trace, as a reader that knows nothing of events takes them.
QList<QByteArray> traceFrames(const QString &path)
{
    QList<QByteArray> frames;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return frames;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() == 2)
            frames.append(QByteArray::fromHex(parts[1]));
    }
    return frames;
}

// The instrument's side of a QSerialPort exchange: request, then up to `count` bytes.
QByteArray portExchange(QSerialPort &port, const QByteArray &request, int count)
{
    if (port.write(request) != request.size())
        return {};
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    while (got.size() < count && timer.elapsed() < 5000) {
        port.waitForReadyRead(100);
        got += port.readAll();
    }
    return got;
}

bool openPort(QSerialPort &port, const QString &path)
{
    port.setPortName(path);
    return port.open(QIODevice::ReadWrite) && port.setBaudRate(4800) && port.setDataBits(QSerialPort::Data8)
           && port.setParity(QSerialPort::NoParity) && port.setStopBits(QSerialPort::OneStop)
           && port.setFlowControl(QSerialPort::NoFlowControl);
}

} // namespace

class TestSim : public QObject
{
    Q_OBJECT

private slots:
    void identityAndVersion_data();
    void identityAndVersion();
    void telemetryIsPlausible();
    void settingsWriteThenRead();
    void loggerRecords();
    void junkAndUnknownFramesAreSkipped();
    void tracesEveryFrame();
    void faults_data();
    void faults();
    void repliesArePacedAt4800();
    void lineEnds_data();
    void lineEnds();
    void replyToAClosedPortIsLost();
    void vanishAndReturnOnSchedule();
    void signalTogglesTheLineAndStampsCount();
    void recordsOut();
    void badOptions_data();
    void badOptions();
    void scheduleValues();
    void scheduleRefused_data();
    void scheduleRefused();
    void scheduleDrivesTheReadings();
};

void TestSim::identityAndVersion_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("default identity") << QStringList{} << QByteArray("01i?end") << QByteArray("QVT-10");
    QTest::newRow("three blanks kept") << QStringList{"--identity", "FOG-Orb   "} << QByteArray("01i?end")
                                       << QByteArray("FOG-Orb   ");
    QTest::newRow("escaped CR") << QStringList{"--identity", "QVT-10\\r"} << QByteArray("01i?end")
                                << QByteArray("QVT-10\r");
    QTest::newRow("default version") << QStringList{} << QByteArray("01v?end")
                                     << QByteArray("QVT10\x02\x17\x12\x34", 9);
    QTest::newRow("serial high byte first")
        << QStringList{"--version", "7", "--revision", "0", "--serial", "65535"} << QByteArray("01v?end")
        << QByteArray("QVT10\x07\x00\xFF\xFF", 9);
}

void TestSim::identityAndVersion()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    Sim sim(args);
    QVERIFY(sim.ok());
    QCOMPARE(sim.exchange(request, reply.size()), reply);
    QCOMPARE(sim.read(1, 300), QByteArray()); // raw text, nothing after it
}

void TestSim::telemetryIsPlausible()
{
    START(sim, "--seed", "7");
    const QByteArray first = sim.exchange(kTelemetryQuery, 32);
    QCOMPARE(first.size(), 32);
    QCOMPARE(sim.read(1, 200).size(), 0);

    const double dew = s16(first, 0) / 100.0;
    const double head = s16(first, 5) / 100.0;
    const double rh = s16(first, 10) / 100.0;
    const double ambient = s16(first, 14) / 100.0;
    const double mirror = s16(first, 16) / 100.0;
    QVERIFY2(ambient > 18 && ambient < 26, qPrintable(QString::number(ambient)));
    QVERIFY(dew < ambient && dew > ambient - 20);
    QVERIFY2(std::abs(rh - magnusRh(ambient, dew)) < 0.5, qPrintable(QString::number(rh)));
    QVERIFY(std::abs(mirror - dew) < 1.0);
    QVERIFY(std::abs(head - ambient) < 2.0);
    QVERIFY(std::abs(s16(first, 12)) < 50);
    QVERIFY(u16(first, 28) < 12 && u16(first, 30) < 3600);

    // The operating time runs with the clock.
    QTest::qWait(1500);
    const QByteArray second = sim.exchange(kTelemetryQuery, 32);
    QCOMPARE(second.size(), 32);
    auto seconds = [](const QByteArray &b) { return u16(b, 26) * 43200L + u16(b, 28) * 3600L + u16(b, 30); };
    QVERIFY(seconds(second) - seconds(first) >= 1);
}

void TestSim::settingsWriteThenRead()
{
    START(sim);
    const QByteArray before = sim.exchange("01s?end", 49);
    QCOMPARE(before.size(), 49);
    QCOMPARE(quint8(before[1]), 5);
    QVERIFY(before[8] && before[11] && before[24] && before[27]); // tags present

    // A frame as the program lays it out; zero bytes inside must not end it.
    QByteArray frame("01m");
    frame += char(2 + 30);           // displayed unit ppmV
    frame += char(6 + 30);           // Fahrenheit
    frame += char(3);                // alarm 1 mode
    frame += char(0);                // alarm 2 mode
    frame += char(2);
    frame += char(6);
    frame += QByteArray("\x00\x7D\x55", 3);  // alarm 1 upper 12.5, its tag
    frame += QByteArray("\xFF\xE2\x66", 3);  // alarm 1 lower -3
    frame += QByteArray("\x7F\xFF" "k", 3);  // alarm 2 upper
    frame += QByteArray("\x80\x00" "k", 3);  // alarm 2 lower
    frame += QByteArray("\x00\x04" "jj", 4); // output ranges, markers
    frame += QByteArray("\x00\x00\x77", 3);  // output 1 min, tag
    frame += QByteArray("\x03\xE8\x00", 3);  // output 1 max, zero tag
    frame += QByteArray("\xFF\x9C" "k", 3);  // output 2 min
    frame += QByteArray("\x00\x64" "k", 3);  // output 2 max
    frame += QByteArray("\x00\x18", 2);      // cleaning interval
    frame += QByteArray("\x03\x01\x07\x00\x0C", 5); // buzzer, logger
    frame += QByteArray("\x00\xE1\x00\x64", 4);     // manual temperature, pressure
    frame += "end";
    QCOMPARE(frame.size(), 51);
    QCOMPARE(sim.exchange(frame, 2), QByteArray("OK"));

    const QByteArray after = sim.exchange("01s?end", 49);
    QCOMPARE(after.size(), 49);
    QByteArray expected = before;
    auto put = [&](int at, const QByteArray &bytes) { expected.replace(at, bytes.size(), bytes); };
    put(0, QByteArray("\x02\x06\x03\x00", 4));
    put(6, QByteArray("\x00\x7D\x55\xFF\xE2\x66\x7F\xFF", 8));
    put(15, QByteArray("\x80\x00", 2));
    put(18, QByteArray("\x00\x04", 2));
    put(22, QByteArray("\x00\x00\x77\x03\xE8\x00\xFF\x9C", 8));
    put(31, QByteArray("\x00\x64", 2));
    put(34, QByteArray("\x00\x18", 2));
    put(40, QByteArray("\x03\x01\x07\x00\x0C\x00\xE1\x00\x64", 9));
    QCOMPARE(after.toHex(' '), expected.toHex(' '));
}

void TestSim::loggerRecords()
{
    START(sim, "--seed", "3");
    // Record 0 goes out as the bare "01r": its zero index byte ends the frame.
    const QByteArray zero = sim.exchange("01r", 11);
    QCOMPARE(zero.size(), 11);
    QCOMPARE(quint8(zero[10]), 0);

    QByteArray request("01r?end");
    request.insert(3, char(42));
    const QByteArray rec = sim.exchange(request, 11);
    QCOMPARE(rec.size(), 11);
    QCOMPARE(quint8(rec[10]), 42);
    const int time = u16(rec, 5), date = u16(rec, 7);
    QVERIFY((time >> 11) < 24 && ((time >> 5) & 0x3F) < 60 && (time & 0x1F) < 30);
    QVERIFY((date >> 9) >= 20 && (date >> 9) < 40);
    QVERIFY(((date >> 5) & 0xF) >= 1 && ((date >> 5) & 0xF) <= 12);
    QVERIFY((date & 0x1F) >= 1);
    QVERIFY(s16(rec, 0) > 0 && s16(rec, 0) <= 10000);

    // The same record again: the logger does not change under us.
    QCOMPARE(sim.exchange(request, 11), rec);
    // Index 255 is an ordinary byte too.
    request[3] = char(0xFF);
    QCOMPARE(quint8(sim.exchange(request, 11).at(10)), 255);
}

void TestSim::junkAndUnknownFramesAreSkipped()
{
    START(sim);
    QCOMPARE(sim.exchange(QByteArray("\xFF\x00zz0", 5) + "01i?end", 6), QByteArray("QVT-10"));
    QCOMPARE(sim.unanswered("01q?end"), QByteArray());
    QCOMPARE(sim.unanswered("01i?xyz"), QByteArray());
    // A bare "01r" followed at once by another request: both are answered, in order.
    const QByteArray both = sim.exchange("01r01i?end", 17);
    QCOMPARE(both.size(), 17);
    QCOMPARE(quint8(both[10]), 0);
    QCOMPARE(both.mid(11), QByteArray("QVT-10"));
}

void TestSim::tracesEveryFrame()
{
    QTemporaryDir dir;
    const QString trace = dir.filePath("trace.txt");
    START(sim, "--trace", trace);
    const qint64 from = QDateTime::currentMSecsSinceEpoch();
    QCOMPARE(sim.exchange(kTelemetryQuery, 32).size(), 32);
    QCOMPARE(sim.exchange("01r", 11).size(), 11);
    QCOMPARE(sim.unanswered("01q?end").size(), 0);
    const qint64 to = QDateTime::currentMSecsSinceEpoch();

    QFile file(trace);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 4); // three lines and the empty rest after the last newline
    const QStringList hex{"30 31 74 3F 65 6E 64", "30 31 72", "30 31 71 3F 65 6E 64"};
    qint64 previous = from;
    for (int i = 0; i < 3; ++i) {
        const QList<QByteArray> parts = lines[i].split('\t');
        QCOMPARE(parts.size(), 2);
        const qint64 at = parts[0].toLongLong();
        QVERIFY2(at >= previous && at <= to, lines[i].constData());
        previous = at;
        QCOMPARE(QString::fromLatin1(parts[1]), hex[i]);
    }
}

void TestSim::faults_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("replySize"); // 0: nothing may come
    QTest::addColumn<QByteArray>("mustDifferFrom");

    QTest::newRow("silent identity") << QStringList{"--silent"} << QByteArray("01i?end") << 0 << QByteArray();
    QTest::newRow("silent telemetry") << QStringList{"--silent"} << kTelemetryQuery << 0 << QByteArray();
    QTest::newRow("silent-for t: t") << QStringList{"--silent-for", "t"} << kTelemetryQuery << 0 << QByteArray();
    QTest::newRow("silent-for t: i") << QStringList{"--silent-for", "t"} << QByteArray("01i?end") << 6
                                     << QByteArray();
    QTest::newRow("garbage") << QStringList{"--garbage", "--seed", "1"} << QByteArray("01i?end") << 6
                             << QByteArray("QVT-10");
    QTest::newRow("split") << QStringList{"--split", "150"} << QByteArray("01s?end") << 49 << QByteArray();
}

void TestSim::faults()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, request);
    QFETCH(int, replySize);
    QFETCH(QByteArray, mustDifferFrom);
    Sim sim(args);
    QVERIFY(sim.ok());
    if (replySize == 0) {
        QCOMPARE(sim.unanswered(request), QByteArray());
        return;
    }
    const QByteArray got = sim.exchange(request, replySize);
    QCOMPARE(got.size(), replySize);
    if (!mustDifferFrom.isEmpty())
        QVERIFY(got != mustDifferFrom);
}

void TestSim::repliesArePacedAt4800()
{
    // Only lower bounds: a slow machine can make the reply later, never earlier.
    START(sim, "--late", "600");
    QElapsedTimer timer;
    timer.start();
    sim.send("01s?end");
    QCOMPARE(sim.read(1, 400), QByteArray());
    const QByteArray reply = sim.read(49, 5000);
    QCOMPARE(reply.size(), 49);
    // 600 ms late start plus 49 bytes of 10 bits at 4800 bit/s (about 102 ms).
    QVERIFY2(timer.elapsed() >= 690, qPrintable(QString::number(timer.elapsed())));

    START(fast);
    timer.restart();
    QCOMPARE(fast.exchange("01s?end", 49).size(), 49);
    QVERIFY2(timer.elapsed() >= 110, qPrintable(QString::number(timer.elapsed())));
}

void TestSim::lineEnds_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("request");   // send one identity request first
    QTest::addColumn<bool>("terminate"); // end it with SIGTERM
    QTest::addColumn<bool>("hangUp");    // the far end must see the line go

    QTest::newRow("after one request") << QStringList{"--close-after-requests", "1"} << true << false << true;
    QTest::newRow("after a second") << QStringList{"--close-after-seconds", "1"} << false << false << true;
    QTest::newRow("SIGTERM") << QStringList{} << true << true << false;
}

void TestSim::lineEnds()
{
    QFETCH(QStringList, args);
    QFETCH(bool, request);
    QFETCH(bool, terminate);
    QFETCH(bool, hangUp);
    QTemporaryDir dir;
    const QString link = dir.filePath("qvt0");
    Sim sim(args + QStringList{"--link", link});
    QVERIFY(sim.ok());
    QCOMPARE(QFileInfo(link).symLinkTarget(), sim.path);
    if (request)
        QCOMPARE(sim.exchange("01i?end", 6), QByteArray("QVT-10"));
    if (terminate)
        sim.process().terminate();
    QVERIFY(sim.process().waitForFinished(10000));
    QCOMPARE(sim.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.process().exitCode(), 0);
    QVERIFY(!QFileInfo(link).isSymLink());
    if (hangUp) {
        sim.read(1, 500);
        QVERIFY(sim.lineDead);
    }
}

void TestSim::replyToAClosedPortIsLost()
{
    // As on a real line: what the instrument sends while the port is closed is gone,
    // and does not turn up at the front of the next open's first read.
    START(sim);
    sim.send("01s?end");
    ::close(sim.fd);
    QTest::qWait(400);
    sim.fd = ::open(sim.path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    QVERIFY(sim.fd >= 0);
    QCOMPARE(sim.read(1, 300), QByteArray());
    QCOMPARE(sim.exchange("01i?end", 6), QByteArray("QVT-10"));
}

void TestSim::vanishAndReturnOnSchedule()
{
    // Two outages; our end holds the first device open through both, as a program whose
    // adapter was pulled would.
    QTemporaryDir dir;
    const QString link = dir.filePath("qvt0");
    const QString trace = dir.filePath("trace.txt");
    START(sim, "--link", link, "--trace", trace, "--return-serial", "99", "--vanish-after", "1",
          "--return-after", "0.4", "--vanish-after", "0.2", "--return-after", "0.3");
    QCOMPARE(QFileInfo(link).symLinkTarget(), sim.path);
    sim.read(1, 5000);
    QVERIFY2(sim.lineDead, "the open port saw no hang-up");
    QTRY_COMPARE_WITH_TIMEOUT(traceEvents(trace).size(), 4, 5000);

    const QList<TraceEvent> e = traceEvents(trace);
    QCOMPARE(e[0].what, QStringLiteral("vanish"));
    QVERIFY(e[1].what.startsWith("return /dev/"));
    QCOMPARE(e[2].what, QStringLiteral("vanish"));
    QVERIFY(e[3].what.startsWith("return /dev/"));
    // Only lower bounds: a busy machine makes an outage longer, never shorter.
    QVERIFY2(e[1].ms - e[0].ms >= 400, qPrintable(QString::number(e[1].ms - e[0].ms)));
    QVERIFY2(e[2].ms - e[1].ms >= 200, qPrintable(QString::number(e[2].ms - e[1].ms)));
    QVERIFY2(e[3].ms - e[2].ms >= 300, qPrintable(QString::number(e[3].ms - e[2].ms)));
    const QString device = e[3].what.mid(7);
    QVERIFY(device != sim.path); // ours still holds the first one
    QCOMPARE(QFileInfo(link).symLinkTarget(), device);

    // The new device answers, as the instrument that came back, and is traced on.
    ::close(sim.fd);
    sim.fd = ::open(link.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    QVERIFY(sim.fd >= 0);
    QCOMPARE(sim.exchange("01v?end", 9), QByteArray("QVT10\x02\x17\x00\x63", 9));
    QCOMPARE(traceFrames(trace), QList<QByteArray>{"01v?end"});
    // Every device it had was printed, one a line.
    QString printed;
    QTRY_VERIFY_WITH_TIMEOUT((printed += QString::fromLocal8Bit(sim.process().readAll())).count('\n') >= 2, 3000);
    QCOMPARE(printed.split('\n', Qt::SkipEmptyParts), (QStringList{e[1].what.mid(7), device}));
}

void TestSim::signalTogglesTheLineAndStampsCount()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("qvt0");
    const QString trace = dir.filePath("trace.txt");
    START(sim, "--link", link, "--trace", trace, "--stamp");
    ::close(sim.fd); // the port below is the program's
    sim.fd = -1;

    QSerialPort port;
    QVERIFY2(openPort(port, link), qPrintable(port.errorString()));
    QCOMPARE(s16(portExchange(port, kTelemetryQuery, 32), 24), 1);
    QCOMPARE(portExchange(port, "01i?end", 6), QByteArray("QVT-10"));
    QCOMPARE(s16(portExchange(port, kTelemetryQuery, 32), 24), 2);

    // Pulled. What a program's port sees: its reads hit end of file, reported as ReadError
    // (again and again while the port stays open); a write is taken into the port's buffer
    // but never leaves, and the first attempt to send it reports ResourceError.
    QSignalSpy errors(&port, &QSerialPort::errorOccurred);
    ::kill(pid_t(sim.process().processId()), SIGUSR1);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo(link).isSymLink(), 3000);
    auto seen = [&](QSerialPort::SerialPortError e) {
        return errors.contains(QVariantList{QVariant::fromValue(e)});
    };
    QTRY_VERIFY_WITH_TIMEOUT(seen(QSerialPort::ReadError), 2000);
    port.clearError();
    QCOMPARE(port.write(kTelemetryQuery), kTelemetryQuery.size());
    QVERIFY(!port.waitForBytesWritten(1000));
    QCOMPARE(port.bytesToWrite(), kTelemetryQuery.size());
    QTRY_VERIFY_WITH_TIMEOUT(seen(QSerialPort::ResourceError), 2000);
    port.close();

    // Plugged in again: the same link, a new device, the count goes on.
    ::kill(pid_t(sim.process().processId()), SIGUSR1);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(link).isSymLink(), 3000);
    QVERIFY2(openPort(port, link), qPrintable(port.errorString()));
    QCOMPARE(s16(portExchange(port, kTelemetryQuery, 32), 24), 3);
    QCOMPARE(portExchange(port, "01v?end", 9).mid(7), QByteArray("\x12\x34", 2)); // no --return-serial

    const QList<TraceEvent> e = traceEvents(trace);
    QCOMPARE(e.size(), 2);
    QCOMPARE(e[0].what, QStringLiteral("vanish last-stamp 2"));
    QCOMPARE(e[1].what, QStringLiteral("return ") + QFileInfo(link).symLinkTarget());
    QCOMPARE(traceFrames(trace),
             (QList<QByteArray>{kTelemetryQuery, "01i?end", kTelemetryQuery, kTelemetryQuery, "01v?end"}));
}

void TestSim::recordsOut()
{
    QTemporaryDir dir;
    const QString out = dir.filePath("records.txt");
    START(sim, "--seed", "3", "--records-out", out);
    // Complete before the device is announced.
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    QCOMPARE(lines.size(), 257);
    QVERIFY(lines.last().isEmpty());
    const QRegularExpression shape("^(\\d+)\t([0-9A-F]{2} ){10}[0-9A-F]{2}$");
    for (int i = 0; i < 256; ++i) {
        const auto m = shape.match(QString::fromLatin1(lines[i]));
        QVERIFY2(m.hasMatch(), lines[i].constData());
        QCOMPARE(m.captured(1).toInt(), i);
    }
    for (int i : {0, 1, 42, 248, 249, 250, 255}) {
        QByteArray request = i == 0 ? QByteArray("01r") : QByteArray("01r?end").insert(3, char(i));
        QCOMPARE(sim.exchange(request, 11).toHex(' ').toUpper(), lines[i].split('\t').at(1));
    }
    // The same seed gives the same logger.
    const QString again = dir.filePath("again.txt");
    START(second, "--seed", "3", "--records-out", again);
    QFile g(again);
    QVERIFY(g.open(QIODevice::ReadOnly));
    QCOMPARE(g.readAll().split('\n'), lines);
}

void TestSim::badOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("return without vanish") << QStringList{"--return-after", "1"};
    QTest::newRow("vanish after vanish for good") << QStringList{"--vanish-after", "1", "--vanish-after", "2"};
    QTest::newRow("two returns") << QStringList{"--vanish-after", "1", "--return-after", "1", "--return-after", "1"};
    QTest::newRow("negative") << QStringList{"--vanish-after", "-1"};
    QTest::newRow("not a number") << QStringList{"--vanish-after", "5s"};
    QTest::newRow("serial too big") << QStringList{"--return-serial", "65536"};
    QTest::newRow("schedule missing") << QStringList{"--schedule", "/no/such/schedule.txt"};
}

void TestSim::badOptions()
{
    QFETCH(QStringList, args);
    QProcess p;
    p.start(qEnvironmentVariable("QVT_SIM"), args);
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 2);
    QCOMPARE(p.readAllStandardOutput(), QByteArray());
    QVERIFY(p.readAllStandardError().startsWith("qvt-sim: --"));
}

// Ramps, steps, "-" and silent spans, read from text.
void TestSim::scheduleValues()
{
    std::string error;
    const auto s = qvtsim::parseSchedule("# a 3-level run\n"
                                         "0    10  23\n"
                                         "100  10  -      # held\n"
                                         "200  -5  22 ramp\n"
                                         "300  -5  22\n"
                                         "300.5 -20 21 step\n"
                                         "silent 150 160.5\n",
                                         &error);
    QVERIFY2(s, error.c_str());
    const auto near = [&](double t, double dew, double amb) {
        const auto v = s->at(t);
        return v && std::abs(v->dewPointC - dew) < 1e-9 && std::abs(v->ambientC - amb) < 1e-9;
    };
    QVERIFY(near(0, 10, 23));
    QVERIFY(near(50, 10, 23));
    QVERIFY(near(150, 2.5, 22.5)); // half way down the ramp
    QVERIFY(near(300.4, -5, 22));  // a step holds until its time
    QVERIFY(near(300.5, -20, 21));
    QVERIFY(near(1e6, -20, 21));
    QVERIFY(!s->silentAt(149.9) && s->silentAt(150) && s->silentAt(160.4) && !s->silentAt(160.5));
}

void TestSim::scheduleRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("why");
    QTest::newRow("empty") << "# nothing\n" << "line 1: no points";
    QTest::newRow("time back") << "10 5 20\n5 5 20\n" << "line 2: times must increase";
    QTest::newRow("dew above ambient") << "0 25 20\n" << "line 1: the dew point is above";
    QTest::newRow("not a number") << "0 5,5 20\n" << "line 1: '5,5'";
    QTest::newRow("dash first") << "0 - 20\n" << "line 1: '-' needs";
    QTest::newRow("kind") << "0 5 20\n9 5 20 jump\n" << "line 2: 'jump'";
    QTest::newRow("silent backwards") << "0 5 20\nsilent 9 3\n" << "line 2: expected: silent";
    QTest::newRow("too cold") << "0 -120 20\n" << "line 1: '-120'";
}

void TestSim::scheduleRefused()
{
    QFETCH(QString, text);
    QFETCH(QString, why);
    std::string error;
    QVERIFY(!qvtsim::parseSchedule(text.toStdString(), &error));
    QVERIFY2(QString::fromStdString(error).startsWith(why), error.c_str());
}

// The emulator follows its schedule. Each check is made only while the
// emulator's clock is surely inside the span it checks (its clock started
// before ours), so a slow machine skips a check rather than fails it.
void TestSim::scheduleDrivesTheReadings()
{
    QTemporaryDir dir;
    QFile f(dir.filePath("schedule.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("0 5 20\n3 5 20\n3.01 -10 18 step\nsilent 6 9\n");
    f.close();
    QElapsedTimer since;
    since.start();
    START(sim, "--schedule", f.fileName());
    const auto level = [&](double dew, double ambient) {
        const QByteArray r = sim.exchange(kTelemetryQuery, 32);
        QCOMPARE(r.size(), 32);
        QVERIFY2(std::abs(s16(r, 0) / 100.0 - dew) < 0.06, qPrintable(QString::number(s16(r, 0))));
        QVERIFY2(std::abs(s16(r, 14) / 100.0 - ambient) < 0.06, qPrintable(QString::number(s16(r, 14))));
    };
    const auto until = [&](qint64 ms) {
        while (since.elapsed() < ms)
            QTest::qWait(50);
    };
    if (since.elapsed() < 2000)
        level(5, 20);
    until(4000);
    if (since.elapsed() < 5000)
        level(-10, 18);
    until(6500);
    if (since.elapsed() < 7500)
        QCOMPARE(sim.unanswered(kTelemetryQuery).size(), 0);
    until(9500);
    level(-10, 18); // answering again, the last point held
}

QTEST_GUILESS_MAIN(TestSim)
#include "tst_sim.moc"
