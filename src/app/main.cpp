#include "AppTexts.h"
#include "CalibrationCli.h"
#include "Contrast.h"
#include "EnglishTexts.h"
#include "Headless.h"
#include "Language.h"
#include "MainWindow.h"
#include "WebPage.h"
#include "MqttOptions.h"
#include "ProgramTexts.h"
#include "Version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFont>
#include <QLibraryInfo>
#include <QScreen>
#include <QTranslator>
#include <QFile>
#include <QTimer>
#include <cstdio>

namespace {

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

// What QApplication needs to start: a display, or a platform named outright.
bool displayAvailable(int argc, char *argv[])
{
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "-platform" || QByteArray(argv[i]).startsWith("-platform="))
            return true;
    return false;
}

void describe(QCommandLineParser &parser, const qvt::CommandLine &options, const qvt::WebPage &web)
{
    parser.setApplicationDescription(qvt::helpText());
    parser.addHelpOption();
    parser.addVersionOption();
    options.addTo(parser);
    qvt::addMqttOptions(parser);
    web.addOptions(parser);
}

// A mistyped folder would otherwise surface only at Connect, as a log file
// that cannot be found; refused at start, as the headless mode does.
QString dataDirProblem(const QString &folder)
{
    if (folder.isEmpty() || QDir(folder).exists())
        return {};
    return QStringLiteral("--data-dir %1: no such folder").arg(folder);
}

} // namespace

int main(int argc, char *argv[])
{
    // A report of a saved calibration run needs no window and no display.
    if (qvt::wantsCalibrationReport(argc, argv))
        return qvt::runCalibrationReport(argc, argv);
    // No display and no widget for these: a service box has neither.
    if (qvt::wantsHeadless(argc, argv))
        return qvt::runHeadless(argc, argv);
    const qvt::CommandLine options;
    const auto web = std::make_shared<qvt::WebPage>();
    if (onlyText(argc, argv)) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("QVT10"));
        QCoreApplication::setApplicationVersion(QStringLiteral(QVT_VERSION));
        QCommandLineParser parser;
        describe(parser, options, *web);
        parser.process(app);
        return 0;
    }

    if (!displayAvailable(argc, argv)) {
        // Without a display QApplication would abort; the options are still
        // checked, so a mistake gets its message and exit code 2 here too.
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("QVT10"));
        QCommandLineParser parser;
        describe(parser, options, *web);
        if (!parser.parse(QCoreApplication::arguments())) {
            std::fprintf(stderr, "QVT10: %s\n", qPrintable(parser.errorText()));
            return qvt::Exit::BadOptions;
        }
        QString mqttError;
        qvt::mqttOptionsFrom(parser, &mqttError);
        if (mqttError.isEmpty())
            options.spreadsheetCsv(parser, &mqttError);
        bool english = false;
        if (mqttError.isEmpty())
            options.chosenLanguage(parser, &english, &mqttError);
        if (mqttError.isEmpty())
            mqttError = dataDirProblem(parser.value(options.dataDir));
        if (mqttError.isEmpty())
            web->configure(parser, &mqttError);
        if (!mqttError.isEmpty()) {
            std::fprintf(stderr, "QVT10: %s\n", qPrintable(mqttError));
            return qvt::Exit::BadOptions;
        }
        std::fprintf(stderr, "QVT10: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set); "
                             "run it in a desktop session, or use --headless\n");
        return 1;
    }

    QApplication app(argc, argv);
    qvt::applyDesktopPalette();
    QApplication::setApplicationName(qvt::AppTitle);
    // What the desktop shows on the task bar and in the window list.
    QApplication::setApplicationDisplayName(qvt::AppTitle);
    QApplication::setApplicationVersion(QStringLiteral(QVT_VERSION));
    QCommandLineParser parser;
    describe(parser, options, *web);
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "QVT10: %s\n", qPrintable(parser.errorText()));
        return qvt::Exit::BadOptions;
    }

    // The layout was drawn for an 8-point sans serif at 96 pixels per inch.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                QStringLiteral("DejaVu Sans")});
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    QApplication::setFont(font);

    qvt::StartOptions start;
    start.ports = parser.values(options.port);
    start.dataDir = parser.value(options.dataDir);
    // A terminal start keeps the current folder; the menu's has none worth using.
    if (start.dataDir.isEmpty() && parser.isSet(options.desktop))
        start.dataDir = qvt::desktopDataFolder();
    start.csv = !parser.isSet(options.noCsv);
    start.takeOverLock = parser.isSet(options.takeOverLock);
    QString mqttError;
    start.mqtt = qvt::mqttOptionsFrom(parser, &mqttError);
    if (mqttError.isEmpty())
        start.csvSpreadsheet = options.spreadsheetCsv(parser, &mqttError);
    start.csvDialectGiven = parser.isSet(options.csvDialect);
    bool english = qvt::BuiltEnglish;
    const bool languageGiven = mqttError.isEmpty() && options.chosenLanguage(parser, &english, &mqttError);
    if (mqttError.isEmpty())
        mqttError = dataDirProblem(start.dataDir);
    if (mqttError.isEmpty() && web->configure(parser, &mqttError))
        start.web = web;
    if (!mqttError.isEmpty()) {
        std::fprintf(stderr, "QVT10: %s\n", qPrintable(mqttError));
        return qvt::Exit::BadOptions;
    }
    qvt::EnglishTexts = qvt::windowLanguage(languageGiven ? std::optional<bool>(english) : std::nullopt);
    if (!qvt::installProgramTexts())
        std::fprintf(stderr, "QVT10: the English texts could not be loaded; texts stay Polish\n");
    // The file dialogs' and boxes' own buttons in the program's language;
    // without the Qt translations installed they stay English.
    QTranslator qtTexts;
    if (!qvt::EnglishTexts
        && qtTexts.load(QLocale(QLocale::Polish), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    qvt::MainWindow window(start);
    if (qvt::EnglishTexts)
        qvt::applyEnglishTexts(&window, languageGiven || !qvt::BuiltEnglish);
    window.show();
    if (const QScreen *screen = window.screen()) {
        const QRect area = screen->availableGeometry();
        QRect frame = window.frameGeometry();
        frame.moveCenter(area.center());
        window.move(frame.topLeft());
    }
    // ./run under Xvfb: a picture of the window every few seconds, so a start
    // without a display can still be looked at (QVT10_SCREEN_FILE).
    const QString screenFile = qEnvironmentVariable("QVT10_SCREEN_FILE");
    QTimer screenTimer;
    if (!screenFile.isEmpty()) {
        QObject::connect(&screenTimer, &QTimer::timeout, &window, [&window, screenFile] {
            const QString part = screenFile + QStringLiteral(".part.png");
            if (window.grab().save(part, "PNG"))
                std::rename(QFile::encodeName(part).constData(), QFile::encodeName(screenFile).constData());
        });
        screenTimer.start(3000);
    }
    return app.exec();
}
