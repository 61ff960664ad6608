#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

namespace qvt {

// Exit codes of the program, in --help and the manual page.
namespace Exit {
inline constexpr int Normal = 0;
inline constexpr int BadOptions = 2;
inline constexpr int NoInstrument = 3;
inline constexpr int LogNotCreated = 4;
inline constexpr int FolderInUse = 5;
}

// The options both modes take.
struct CommandLine
{
    QCommandLineOption port{QStringLiteral("port"),
                            QStringLiteral("Serial device to search (repeatable, tried in the order given)."),
                            QStringLiteral("DEVICE")};
    QCommandLineOption dataDir{QStringLiteral("data-dir"),
                               QStringLiteral("Folder for jrt1.txt, jrt1.csv and logged.txt (default: the current folder)."),
                               QStringLiteral("DIR")};
    QCommandLineOption noCsv{QStringLiteral("no-csv"), QStringLiteral("Do not write the dated companion log jrt1.csv.")};
    QCommandLineOption csvDialect{QStringLiteral("csv-dialect"),
                                  QStringLiteral("jrt1.csv as rfc4180 (the default: comma, decimal point, for programs) or "
                                                 "excel (the locale's list separator and decimal mark and a UTF-8 byte order "
                                                 "mark, for a spreadsheet opened by double-click)."),
                                  QStringLiteral("DIALECT")};
    QCommandLineOption desktop{QStringLiteral("desktop"),
                               QStringLiteral("Started from the desktop menu: use the data folder chosen in the window "
                                              "(default: QVT10 in the documents folder) instead of the current one.")};
    QCommandLineOption language{QStringLiteral("language"),
                                QStringLiteral("Texts in Polish (pl) or English (en). The window remembers the "
                                               "choice for its next starts; without it, the last choice or the "
                                               "build's default."),
                                QStringLiteral("pl|en")};
    QCommandLineOption takeOverLock{QStringLiteral("take-over-lock"),
                                    QStringLiteral("Take over the data folder's lock when it names another computer "
                                                   "(a folder copied from there): say that nothing measures there.")};
    QCommandLineOption headless{QStringLiteral("headless"),
                                QStringLiteral("Run without a window: search, measure and log, events on standard error.")};

    void addTo(QCommandLineParser &parser) const;
    // --csv-dialect as "use the spreadsheet dialect"; false with *error set
    // on a name it does not know.
    bool spreadsheetCsv(const QCommandLineParser &parser, QString *error) const;
    // --language into *english when given; false with *error set on a name
    // it does not know, and *english untouched when the option is absent.
    bool chosenLanguage(const QCommandLineParser &parser, bool *english, QString *error) const;
};

QString helpText();

// True when the arguments ask for the headless mode.
bool wantsHeadless(int argc, char *argv[]);

// The headless mode: the session with no window and no widget, until SIGTERM,
// SIGINT or SIGHUP. Returns the process's exit code.
int runHeadless(int argc, char *argv[]);

} // namespace qvt
