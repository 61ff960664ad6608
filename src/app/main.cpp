#include "AppTexts.h"
#include "EnglishTexts.h"
#include "Language.h"
#include "MainWindow.h"
#include "Version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFont>
#include <QScreen>

namespace {

const QCommandLineOption portOption(
    QStringLiteral("port"),
    QStringLiteral("Serial device to search (repeatable, tried in the order given)."),
    QStringLiteral("DEVICE"));

void describe(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "Companion program of the QVT hygrometers.\n\n"
        "Connect searches for the instrument: with --port it tries exactly the devices\n"
        "given, in that order; without it, every serial port of the system sorted by\n"
        "name. The whole list is tried twice. The measurement log jrt1.txt and the\n"
        "logger dump logged.txt are written in the current folder."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(portOption);
}

// Help and version need no display.
bool onlyText(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "-h" || a == "--help" || a == "--help-all" || a == "-v" || a == "--version")
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    if (onlyText(argc, argv)) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("QVT10"));
        QCoreApplication::setApplicationVersion(QStringLiteral(QVT_VERSION));
        QCommandLineParser parser;
        describe(parser);
        parser.process(app);
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(qvt::AppTitle);
    QApplication::setApplicationVersion(QStringLiteral(QVT_VERSION));
    QCommandLineParser parser;
    describe(parser);
    parser.process(app);

    // The layout was drawn for an 8-point sans serif at 96 pixels per inch.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                QStringLiteral("DejaVu Sans")});
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    QApplication::setFont(font);

    qvt::StartOptions options;
    options.ports = parser.values(portOption);
    qvt::MainWindow window(options);
    if (qvt::EnglishTexts)
        qvt::applyEnglishTexts(&window);
    window.show();
    if (const QScreen *screen = window.screen()) {
        const QRect area = screen->availableGeometry();
        QRect frame = window.frameGeometry();
        frame.moveCenter(area.center());
        window.move(frame.topLeft());
    }
    return app.exec();
}
