#include "CalibrationCli.h"

#include "CalibrationReport.h"
#include "CalibrationRun.h"
#include "Language.h"
#include "ProgramTexts.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>

namespace qvt {

bool wantsCalibrationReport(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--calibration-report" || a.startsWith("--calibration-report="))
            return true;
    }
    return false;
}

int runCalibrationReport(int argc, char *argv[])
{
    // The PDF writer needs fonts, not a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("QVT10"));
    QCommandLineParser parser;
    const QCommandLineOption run(QStringLiteral("calibration-report"),
                                 QStringLiteral("Make the report of a saved calibration run, without a window."),
                                 QStringLiteral("RUN.json"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Where the PDF goes (default: beside the run)."),
                                 QStringLiteral("FILE.pdf"));
    const QCommandLineOption language(QStringLiteral("language"), QStringLiteral("pl or en."), QStringLiteral("LANG"));
    parser.addOptions({run, out, language});
    parser.addHelpOption();
    if (!parser.parse(QCoreApplication::arguments()) || !parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "QVT10: %s\n",
                     qPrintable(parser.errorText().isEmpty()
                                    ? QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().value(0))
                                    : parser.errorText()));
        return 2;
    }
    bool english = BuiltEnglish;
    if (parser.isSet(language) && !languageFromName(parser.value(language), &english)) {
        std::fprintf(stderr, "QVT10: --language %s: pl or en\n", qPrintable(parser.value(language)));
        return 2;
    }
    EnglishTexts = english;
    if (!installProgramTexts())
        std::fprintf(stderr, "QVT10: the English texts could not be loaded; texts stay Polish\n");

    const QString path = parser.value(run);
    QString error;
    const std::optional<calibration::Run> loaded = calibration::loadRun(path, &error);
    if (!loaded) {
        std::fprintf(stderr, "QVT10: %s\n", qPrintable(error));
        return 1;
    }
    QString pdf = parser.value(out);
    if (pdf.isEmpty()) {
        pdf = path;
        if (pdf.endsWith(QLatin1String(".json")))
            pdf.chop(5);
        pdf += QStringLiteral(".pdf");
    }
    calibration::ReportOptions o;
    // The window's numbers: the same regional settings.
    o.locale = QLocale();
    o.language = programTextsEnglish() ? humidity::Language::English : humidity::Language::Polish;
    const QStringList files = calibration::writeReportFiles(*loaded, pdf, o, &error);
    if (files.isEmpty()) {
        std::fprintf(stderr, "QVT10: %s\n", qPrintable(error));
        return 1;
    }
    for (const QString &f : files)
        std::printf("%s\n", qPrintable(QFileInfo(f).absoluteFilePath()));
    return 0;
}

} // namespace qvt
