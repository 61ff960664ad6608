// Opens the device named on the command line and prints the kind of failure
// and the English and Polish messages, one a line. The link tests run it as
// another user to see a refused open.
#include "SerialPort.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    qvt::SerialPort port;
    qvt::OpenFailure f;
    port.open(QString::fromLocal8Bit(argv[1]), &f);
    const QByteArray out = QByteArray::number(int(f.kind)) + '\n'
        + qvt::openErrorText(f, true).toUtf8() + '\n' + qvt::openErrorText(f, false).toUtf8() + '\n';
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}
