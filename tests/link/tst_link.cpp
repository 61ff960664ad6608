#include "Channel.h"
#include "Discovery.h"
#include "FakePort.h"
#include "Link.h"
#include "SimProcess.h"

#include <QProcess>
#include <QTest>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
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
    }

    // An unplugged adapter: the port takes the read errors its notifier
    // reports as gone, by itself and before any exchange, instead of
    // leaving the link thread to spin on them.
    void unpluggedAdapterIsGone()
    {
        qvt::test::SimProcess sim;
        SerialPort port;
        QVERIFY(port.open(sim.device()));
        QVERIFY(port.isOpen());
        sim.toggleLine();
        QTRY_VERIFY_WITH_TIMEOUT(!port.isOpen(), 3000);
        Channel ch(&port);
        ch.setFrame(Frame::Telemetry);
        QVERIFY(!ch.SendCommand());
    }

    // A byte with a framing or parity error stays in its place as a 0; the
    // port layer's own set-up drops it.
    void errorBytesKeptInPlace()
    {
        termios t{};
        t.c_iflag = IGNPAR | PARMRK | IGNBRK | BRKINT;
        keepErrorBytesAsZero(t);
        QCOMPARE(t.c_iflag & (IGNPAR | PARMRK | IGNBRK | BRKINT), tcflag_t(0));
        QCOMPARE(t.c_iflag & INPCK, tcflag_t(INPCK));

        Pty pty;
        SerialPort port;
        QVERIFY(port.open(pty.slave));
        // The master's termios calls act on the slave's settings.
        termios set{};
        QCOMPARE(tcgetattr(pty.master, &set), 0);
        QCOMPARE(set.c_iflag & (IGNPAR | PARMRK | IGNBRK | BRKINT | ISTRIP), tcflag_t(0));
        QCOMPARE(set.c_iflag & INPCK, tcflag_t(INPCK));
        // The rest of the line as before: raw 8N1 at 4800, no flow control.
        QCOMPARE(cfgetispeed(&set), speed_t(B4800));
        QCOMPARE(set.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), tcflag_t(CS8));
        QCOMPARE(set.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR), tcflag_t(0));
    }

    // Where the driver cannot report the line empty, the pause starts only
    // after the frame's time on the line (10 bits a byte at 4800 bit/s).
    void waitAfterHandOff_data()
    {
        QTest::addColumn<bool>("reports");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("ms");
        QTest::newRow("reported, save frame") << true << 51 << 0;
        QTest::newRow("reported, query") << true << 7 << 0;
        QTest::newRow("save frame, 106.25 ms") << false << 51 << 107;
        QTest::newRow("query, 14.6 ms") << false << 7 << 15;
        QTest::newRow("record 0, 6.25 ms") << false << 3 << 7;
        QTest::newRow("record, 16.7 ms") << false << 8 << 17;
        QTest::newRow("nothing") << false << 0 << 0;
    }
    void waitAfterHandOff()
    {
        QFETCH(bool, reports);
        QFETCH(int, count);
        QFETCH(int, ms);
        QCOMPARE(waitAfterHandOffMs(reports, count), ms);
    }

    // Bytes still queued from an earlier reply never reach the next reply.
    void lateReplyDropped()
    {
        FakePort port;
        Channel ch(&port);
        port.answer = [](const QByteArray &) { return QByteArray("NEW", 4); };
        port.queued = "tail of the last reply";
        ch.setFrame(Frame::Telemetry);
        QVERIFY(ch.SendCommand());
        QVERIFY(ch.PortRead());
        QCOMPARE(ch.replyText(), QByteArray("NEW"));
        QCOMPARE(port.discarded, qsizetype(22));

        port.queued = "late";
        ch.TxBuffer.fill(0x55);
        QVERIFY(ch.SendSettingsFrame());
        QVERIFY(ch.PortRead());
        QCOMPARE(ch.replyText(), QByteArray("NEW"));
    }

    void lateReplyDroppedOnPty()
    {
        Pty pty;
        SerialPort port;
        QVERIFY(port.open(pty.slave));
        Channel ch(&port);
        ch.setFrame(Frame::Telemetry);
        QVERIFY(ch.SendCommand());
        QCOMPARE(pty.receive(7), QByteArray("01t?end"));
        // A long reply: the read takes 512 bytes, the port layer holds the
        // rest; then a tail arrives after the read.
        pty.send(QByteArray(600, 'a'));
        QThread::msleep(100);
        QVERIFY(ch.PortRead());
        QCOMPARE(ch.BytesRead, 512u);
        pty.send(QByteArray(40, 'b'));
        QThread::msleep(100);

        ch.setFrame(Frame::Telemetry);
        QVERIFY(ch.SendCommand());
        QCOMPARE(pty.receive(7), QByteArray("01t?end"));
        pty.send("REPLY");
        QThread::msleep(100);
        QVERIFY(ch.PortRead());
        QCOMPARE(ch.BytesRead, 5u);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(ch.RxBuffer.data()), 5), QByteArray("REPLY"));
    }

    void openErrorKinds_data()
    {
        QTest::addColumn<int>("portError");
        QTest::addColumn<int>("accessErrno");
        QTest::addColumn<int>("kind");
        QTest::newRow("no access") << int(QSerialPort::PermissionError) << EACCES << int(OpenError::PermissionDenied);
        QTest::newRow("lock not writable, no access") << int(QSerialPort::OpenError) << EACCES << int(OpenError::PermissionDenied);
        QTest::newRow("held by another program") << int(QSerialPort::PermissionError) << 0 << int(OpenError::Busy);
        QTest::newRow("gone") << int(QSerialPort::DeviceNotFoundError) << ENOENT << int(OpenError::NotFound);
        QTest::newRow("gone, seen by the port layer only") << int(QSerialPort::DeviceNotFoundError) << 0 << int(OpenError::NotFound);
        QTest::newRow("no such device behind the node") << int(QSerialPort::ResourceError) << ENXIO << int(OpenError::NotFound);
        QTest::newRow("read-only file system") << int(QSerialPort::PermissionError) << EROFS << int(OpenError::PermissionDenied);
        QTest::newRow("other") << int(QSerialPort::ResourceError) << 0 << int(OpenError::Other);
        QTest::newRow("unsupported") << int(QSerialPort::UnsupportedOperationError) << 0 << int(OpenError::Other);
    }
    void openErrorKinds()
    {
        QFETCH(int, portError);
        QFETCH(int, accessErrno);
        QFETCH(int, kind);
        QCOMPARE(int(classifyOpenFailure(QSerialPort::SerialPortError(portError), accessErrno)), kind);
    }

    void openErrorTexts()
    {
        QCOMPARE(permissionDeniedText("/dev/ttyUSB0", QString(), false),
                 QStringLiteral("Brak uprawnień do otwarcia portu /dev/ttyUSB0. Dodaj swojego "
                                "użytkownika do grupy dialout poleceniem: sudo usermod -aG dialout "
                                "$USER, a następnie wyloguj się i zaloguj ponownie."));
        QCOMPARE(permissionDeniedText("/dev/ttyUSB0", QString(), true),
                 QStringLiteral("No permission to open the port /dev/ttyUSB0. Add your user to the "
                                "group dialout with the command: sudo usermod -aG dialout $USER, "
                                "then log out and log in again."));
        QCOMPARE(permissionDeniedText("/dev/ttyS1", "uucp", true),
                 QStringLiteral("No permission to open the port /dev/ttyS1. Add your user to the "
                                "group uucp with the command: sudo usermod -aG uucp $USER, then "
                                "log out and log in again."));

        OpenFailure f{OpenError::PermissionDenied, "/dev/ttyACM0", "dialout", {}};
        QCOMPARE(openErrorText(f, true), permissionDeniedText("/dev/ttyACM0", "dialout", true));
        f = {OpenError::NotFound, "/dev/ttyACM0", {}, "No such file or directory"};
        QCOMPARE(openErrorText(f, false), QStringLiteral("Port /dev/ttyACM0 nie istnieje."));
        QCOMPARE(openErrorText(f, true), QStringLiteral("The port /dev/ttyACM0 does not exist."));
        f.kind = OpenError::Busy;
        QCOMPARE(openErrorText(f, false), QStringLiteral("Port /dev/ttyACM0 jest używany przez inny program."));
        QCOMPARE(openErrorText(f, true), QStringLiteral("The port /dev/ttyACM0 is in use by another program."));
        f = {OpenError::Other, "/dev/ttyACM0", {}, "Input/output error"};
        QCOMPARE(openErrorText(f, false), QStringLiteral("Nie można otworzyć portu /dev/ttyACM0: Input/output error."));
        QCOMPARE(openErrorText(f, true), QStringLiteral("The port /dev/ttyACM0 cannot be opened: Input/output error."));
    }

    void openFailuresOnRealDevices()
    {
        SerialPort port;
        OpenFailure f;
        QVERIFY(!port.open("/dev/does-not-exist", &f));
        QCOMPARE(int(f.kind), int(OpenError::NotFound));
        QCOMPARE(f.device, QStringLiteral("/dev/does-not-exist"));
        QCOMPARE(int(port.lastOpenFailure().kind), int(OpenError::NotFound));

        Pty pty;
        SerialPort first;
        QVERIFY(first.open(pty.slave, &f));
        QCOMPARE(int(f.kind), int(OpenError::None));
        QVERIFY(!port.open(pty.slave, &f));
        QCOMPARE(int(f.kind), int(OpenError::Busy));
        first.close();
        QVERIFY(port.open(pty.slave));
        QCOMPARE(int(port.lastOpenFailure().kind), int(OpenError::None));
    }

    // A device this user may not open, tried as a user that is not root
    // (root opens it whatever its mode).
    void permissionDeniedOnPty()
    {
        Pty pty;
        const QByteArray slave = pty.slave.toLocal8Bit();
        if (geteuid() != 0) {
            QCOMPARE(::chmod(slave.constData(), 0), 0);
            SerialPort port;
            OpenFailure f;
            QVERIFY(!port.open(pty.slave, &f));
            QCOMPARE(int(f.kind), int(OpenError::PermissionDenied));
            QCOMPARE(openErrorText(f, true), permissionDeniedText(pty.slave, QString(), true));
            return;
        }
        // As root: the check runs in a helper process as nobody, on the
        // device given to a group nobody is not in.
        const group *tty = getgrnam("tty");
        if (!tty)
            QSKIP("no group tty to give the device to");
        QCOMPARE(::chown(slave.constData(), 0, tty->gr_gid), 0);
        QCOMPARE(::chmod(slave.constData(), 0660), 0);
        const QString probe = QCoreApplication::applicationDirPath() + "/tst_link_openprobe";
        QProcess p;
        p.start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", probe, pty.slave});
        if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit)
            QSKIP("cannot run a process as nobody here");
        const QByteArray printed = p.readAllStandardOutput();
        if (p.exitCode() != 0 && printed.isEmpty()) // the probe itself always prints
            QSKIP(qPrintable("cannot run a process as nobody here: " + p.readAllStandardError()));
        QCOMPARE(p.exitCode(), 0);
        const QStringList out = QString::fromUtf8(printed).split('\n');
        QCOMPARE(out.value(0), QString::number(int(OpenError::PermissionDenied)));
        QCOMPARE(out.value(1), permissionDeniedText(pty.slave, "tty", true));
        QCOMPARE(out.value(2), permissionDeniedText(pty.slave, "tty", false));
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
