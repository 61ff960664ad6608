#include "Channel.h"
#include "Discovery.h"
#include "FakePort.h"
#include "Link.h"
#include "SimProcess.h"

#include <QTest>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

using namespace qvt;
using qvt::test::FakePort;

namespace {

// A pseudo-terminal whose far end the test drives by hand.
struct Pty
{
    int master = -1;
    QString slave;
    Pty()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        slave = QString::fromLocal8Bit(ptsname(master));
        termios t{};
        tcgetattr(master, &t);
        cfmakeraw(&t);
        tcsetattr(master, TCSANOW, &t);
    }
    ~Pty() { ::close(master); }
    void send(const QByteArray &b) const { QVERIFY(::write(master, b.constData(), size_t(b.size())) == b.size()); }
    QByteArray receive(int atLeast) const
    {
        QByteArray got;
        for (int i = 0; i < 100 && got.size() < atLeast; ++i) {
            char buf[256];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0)
                got.append(buf, int(n));
            else
                QThread::msleep(10);
        }
        return got;
    }
};

QByteArray bytes(std::initializer_list<int> b)
{
    QByteArray a;
    for (int x : b)
        a.append(char(x));
    return a;
}

} // namespace

class TestLink : public QObject
{
    Q_OBJECT

private slots:
    void framesOnTheLine()
    {
        FakePort port;
        Channel ch(&port);
        ch.setFrame("01ra?end");
        ch.TxBuffer[3] = 5;
        QVERIFY(ch.SendCommand());
        // A query copied over a longer frame stops at its own terminator.
        ch.setFrame(Frame::Telemetry);
        QVERIFY(ch.SendCommand());
        ch.setFrame(Frame::Record);
        ch.TxBuffer[3] = 0; // record 0: the index byte ends the frame
        QVERIFY(ch.SendCommand());
        ch.TxBuffer.fill(0xAA);
        for (int i = 0; i < 51; ++i)
            ch.TxBuffer[std::size_t(i)] = std::uint8_t(i % 3 ? i : 0);
        QVERIFY(ch.SendSettingsFrame());
        QCOMPARE(port.writes.size(), 4);
        QCOMPARE(port.writes[0], bytes({0x30, 0x31, 0x72, 0x05, 0x3F, 0x65, 0x6E, 0x64}));
        QCOMPARE(port.writes[1], QByteArray("01t?end"));
        QCOMPARE(port.writes[2], QByteArray("01r"));
        QCOMPARE(port.writes[3].size(), 51);
        QCOMPARE(port.writes[3].count('\0'), 17);
    }

    void readsAndClears()
    {
        FakePort port;
        Channel ch(&port);
        ch.RxBuffer.fill(7);
        QVERIFY(!ch.PortRead());
        QCOMPARE(ch.BytesRead, 0u);
        QCOMPARE(ch.RxBuffer[0], std::uint8_t(7)); // left as it was

        port.queued = QByteArray(600, 'x');
        port.queued[1] = '\0';
        QVERIFY(ch.PortRead());
        QCOMPARE(ch.BytesRead, 512u);
        QCOMPARE(ch.RxBuffer[1], std::uint8_t(0));
        QCOMPARE(ch.RxBuffer[511], std::uint8_t('x'));
        QVERIFY(ch.PortRead());
        QCOMPARE(ch.BytesRead, 88u);

        ch.TxBuffer.fill(1);
        ch.ClearBuffers();
        QVERIFY(std::all_of(ch.TxBuffer.begin(), ch.TxBuffer.end(), [](auto b) { return b == 0; }));
        QVERIFY(std::all_of(ch.RxBuffer.begin(), ch.RxBuffer.end(), [](auto b) { return b == 0; }));
    }

    // The original retried a refused send forever; ours gives up and says so.
    void boundedSend()
    {
        FakePort port;
        Channel ch(&port);
        ch.setFrame(Frame::Identify);
        port.failWrites = Channel::SendAttempts - 1;
        QVERIFY(ch.SendCommand());
        QCOMPARE(port.writes.size(), 1);
        port.failWrites = Channel::SendAttempts;
        QVERIFY(!ch.SendCommand());
        QCOMPARE(port.writes.size(), 1);
        port.open = false;
        QVERIFY(!ch.SendSettingsFrame());
        QVERIFY(!ch.PortRead());
    }

    void serialPortOnPty()
    {
        Pty pty;
        SerialPort port;
        QVERIFY(port.open(pty.slave));
        QVERIFY(port.isOpen());
        Channel ch(&port);
        ch.setFrame(Frame::Version);
        QVERIFY(ch.SendCommand());
        QCOMPARE(pty.receive(7), QByteArray("01v?end"));

        QVERIFY(!ch.PortRead()); // nothing queued: no wait, no bytes
        QByteArray reply(600, 'r');
        reply[3] = '\0';
        pty.send(reply);
        QThread::msleep(100);
        QVERIFY(ch.PortRead());
        QCOMPARE(ch.BytesRead, 512u);
        QCOMPARE(ch.RxBuffer[3], std::uint8_t(0));
        QVERIFY(ch.PortRead());
        QCOMPARE(ch.BytesRead, 88u);

        // Exclusive: a second open of the same device fails.
        SerialPort second;
        QVERIFY(!second.open(pty.slave));
        QVERIFY(!SerialPort().open(QStringLiteral("/dev/does-not-exist")));
    }

    void identityReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("accepted");
        for (const QByteArray &r : IdentityReplies)
            QTest::newRow(r.constData()) << r << true;
        QTest::newRow("CR after") << QByteArray("QVT-10\r") << false;
        QTest::newRow("blank after") << QByteArray("QVT-10 ") << false;
        QTest::newRow("lower case") << QByteArray("qvt-10") << false;
        QTest::newRow("no blanks") << QByteArray("FOG-Orb") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void identityReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, accepted);
        QCOMPARE(isIdentityReply(reply), accepted);
    }

    void searchOrder()
    {
        QCOMPARE(windowsPortPath(1), QStringLiteral("\\\\.\\COM1"));
        QCOMPARE(windowsPortPath(12), QStringLiteral("\\\\.\\COM12"));
        QCOMPARE(windowsPortPath(255), QStringLiteral("\\\\.\\COM255"));
        QCOMPARE(windowsPortPath(256), QStringLiteral("\\\\.\\COM0"));
        QCOMPARE(windowsPortPath(259), QStringLiteral("\\\\.\\COM3")); // second pass
        QCOMPARE(windowsPortPath(511), QStringLiteral("\\\\.\\COM255"));
        QCOMPARE(qvt::searchOrder({"/dev/b", "/dev/a"}),
                 (QStringList{"/dev/b", "/dev/a", "/dev/b", "/dev/a"}));
    }

    void versionReply()
    {
        std::array<std::uint8_t, 512> rx{};
        rx[5] = 2;
        rx[6] = 7;
        rx[7] = 0x12;
        rx[8] = 0x34;
        DeviceVersion v = decodeVersion(rx.data());
        QCOMPARE(v.Version, 2u);
        QCOMPARE(v.Revision, 7u);
        QCOMPARE(v.SerialNumber, quint16(4660));
        rx[7] = rx[8] = 0xFF;
        QCOMPARE(decodeVersion(rx.data()).SerialNumber, quint16(65535));
        // No version reply: the identity reply is still in the buffer.
        rx.fill(0);
        std::memcpy(rx.data(), "QVT-10", 6);
        v = decodeVersion(rx.data());
        QCOMPARE(v.Version, 48u);
        QCOMPARE(v.Revision, 0u);
        QCOMPARE(v.SerialNumber, quint16(0));
    }

    void tryPortAgainstEmulator_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("result");
        QTest::newRow("QVT-30") << QStringList{"--identity", "QVT-30"} << int(TryResult::Accepted);
        QTest::newRow("FOG-Orb + 3 blanks") << QStringList{"--identity", "FOG-Orb   "} << int(TryResult::Accepted);
        QTest::newRow("QVT-10 CR") << QStringList{"--identity", "QVT-10\\r"} << int(TryResult::Rejected);
        QTest::newRow("silent") << QStringList{"--silent"} << int(TryResult::NoAnswer);
        QTest::newRow("late") << QStringList{"--late", "400"} << int(TryResult::NoAnswer);
    }
    void tryPortAgainstEmulator()
    {
        QFETCH(QStringList, options);
        QFETCH(int, result);
        test::SimProcess sim(options);
        Link link;
        int got = -1;
        bool open = false;
        link.runAndWait([&](LinkContext &ctx) {
            got = int(tryPort(ctx, sim.device(), nullptr));
            open = ctx.port.isOpen();
        });
        QCOMPARE(got, result);
        QCOMPARE(open, result == int(TryResult::Accepted));
        link.runAndWait([&](LinkContext &ctx) {
            got = int(tryPort(ctx, QStringLiteral("/dev/no-such-port"), nullptr));
        });
        QCOMPARE(got, int(TryResult::NotOpened));
    }
};

QTEST_GUILESS_MAIN(TestLink)
#include "tst_link.moc"
