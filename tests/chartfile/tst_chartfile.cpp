/*
 * Tests the reading of chart files at three levels. The first level is readChartFile and
 * chartFileNumber, run directly on bytes. The second is ChartFileParser, fed in chunks of any
 * size. The third is the loaders, which deliver pointsReady batches and one finished signal
 * through the event loop to plain receivers, to ChartView and to HistoryLoader's walk over dated
 * companion CSVs. The helpers in the anonymous namespace build log lines and CSV rows with the
 * program's own writers, so expected values pass through the same conversions the reader undoes.
 * The loader tests write temporary files and then wait on the signals.
 */
#include "ChartFileLoader.h"
#include "UseLanguage.h"
#include "ChartView.h"
#include "ChartFileReader.h"
#include "CompanionCsv.h"
#include "HistoryLoader.h"
#include "Conversions.h"
#include "NumberTexts.h"
#include "UserError.h"

#include <QDir>
#include <qcustomplot.h>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace qvt;

using Points = QVector<QPointF>;

namespace {

// Most cases read with this locale, and the log lines it formats use a decimal comma, as in the
// "12,34" fields below.
const QLocale Polish(QLocale::Polish, QLocale::Poland);

// Goes through whole milliseconds before dividing, so 10:15:20 gives 36920000 / 86400000 ≈
// 0.4273148. The largest input, 23:59:59, gives 86399000 and still fits in an int.
double dayFraction(int h, int m, int s)
{
    return double((h * 3600 + m * 60 + s) * 1000) / 86400000.0;
}

// The x of every line stamped 10:15:20 while the day counter is still at 0.
const double At101520 = dayFraction(10, 15, 20);

// The reader skips the first two lines of a chart file, so this prefix makes the given bytes the
// first data line.
QByteArray withHeaders(const QByteArray &dataLines)
{
    return "header one\r\nheader two\r\n" + dataLines;
}

// x only has to agree within 1e-9 of a day (about 86 microseconds), so day fractions may round
// differently. y has to be exactly equal, and a size mismatch fails before any point is compared.
bool samePoints(const Points &actual, const Points &expected)
{
    if (actual.size() != expected.size())
        return false;
    for (qsizetype i = 0; i < actual.size(); ++i) {
        if (std::abs(actual[i].x() - expected[i].x()) > 1e-9 || actual[i].y() != expected[i].y())
            return false;
    }
    return true;
}

// Prints x to 9 decimals and y to 17 significant digits, enough to show any difference between two
// doubles in a failure message.
QString describe(const Points &points)
{
    QStringList parts;
    for (const QPointF &p : points)
        parts << QStringLiteral("(%1, %2)").arg(p.x(), 0, 'f', 9).arg(p.y(), 0, 'g', 17);
    return parts.join(u' ');
}

// Callers wrap brace-initialised Points in parentheses, because the commas inside the braces would
// otherwise split the macro arguments.
#define COMPARE_POINTS(actual, expected)                                                         \
    QVERIFY2(samePoints(actual, expected),                                                       \
             qPrintable(QStringLiteral("got %1, want %2").arg(describe(actual), describe(expected))))

// True only when the file opened and every byte was written. An empty array writes 0 bytes and so
// counts as success. The file closes when f leaves scope, before any loader opens it.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Everything one load delivered, gathered from its signals.
struct LoadOutcome
{
    // Batches are appended in arrival order, so the result can be compared with a whole-file read.
    Points series1, series2;
    int batches = 0;
    int finishedCount = 0;
    // Stays -1 when finished never arrives, for example when start refuses the load.
    int dataLines = -1;
    QString message;
};

// Runs one load to its end through the event loop, as the window does.
LoadOutcome loadFile(ChartFileLoader &loader, const QString &path, const QLocale &locale = Polish)
{
    LoadOutcome out;
    // The connections live only as long as this object, so they are dropped when loadFile returns.
    // Without that, the lambdas would keep writing to the finished out and to later loads'
    // results.
    QObject context;
    QObject::connect(&loader, &ChartFileLoader::pointsReady, &context,
                     [&](const Points &s1, const Points &s2) {
                         ++out.batches;
                         out.series1 += s1;
                         out.series2 += s2;
                     });
    QObject::connect(&loader, &ChartFileLoader::finished, &context,
                     [&](int lines, const QString &message) {
                         ++out.finishedCount;
                         out.dataLines = lines;
                         out.message = message;
                     });
    // A refused start leaves no batches, finishedCount 0 and dataLines -1 for the caller to check.
    if (!loader.start(path, locale))
        return out;
    // Spins the event loop for up to 20 s. A timeout only warns, and the caller's comparisons on
    // the outcome then fail.
    if (!QTest::qWaitFor([&] { return out.finishedCount > 0; }, 20000))
        qWarning("load of %s did not finish", qPrintable(path));
    return out;
}

// One line of the measurement log: counter, time, three raw readings and six display texts.
QByteArray logLine(qint64 count, const QTime &time, int dewPoint, int humidity, int ambient,
                   int mirror, int condensation, int frost, const QLocale &locale)
{
    // Eleven TAB-separated fields ending in CRLF. The first raw dew point, humidity and ambient
    // values also appear again through fixed2, and mirror appears only through fixed2.
    const QStringList fields = {integerText(count),           timeOfDayText(time, locale),
                                integerText(dewPoint),        integerText(humidity),
                                integerText(ambient),         fixed2(dewPoint, locale),
                                fixed2(humidity, locale),     fixed2(ambient, locale),
                                fixed2(mirror, locale),       integerText(condensation),
                                integerText(frost)};
    return fields.join(u'\t').toUtf8() + "\r\n";
}

// A row of the companion log as the program writes it, at a local time with
// its offset, for one instrument; readings in hundredths or raw as sent.
QByteArray csvRow(const QDateTime &time, int line, quint16 serial, qint16 dewPoint, qint16 humidity,
                  const CsvDialect &dialect = {})
{
    // The text comes from companionRow, the program's own writer. Only time, sample count, serial,
    // dew point and humidity vary between calls. Mirror temperature is always the dew point plus
    // 2, and the other readings are fixed.
    Reading row;
    row.time = time;
    row.sampleCount = line;
    row.serial = serial;
    row.telemetry.DewPoint = dewPoint;
    row.telemetry.RelativeHumidity = humidity;
    row.telemetry.HeadTemperature = 3050;
    row.telemetry.MirrorCondensation = 35;
    row.telemetry.PeltierPower = 200;
    row.telemetry.Frost = -5;
    row.telemetry.MirrorTemperature = dewPoint + 2;
    row.telemetry.AmbientTemperature = 2215;
    return companionRow(row, dialect);
}

// In December this zone is at +01:00, the offset the spreadsheet row checked in
// companionCsvLoadsWithRealDates shows.
QDateTime warsaw(int y, int mo, int d, int h, int m, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, m, s), QTimeZone("Europe/Warsaw"));
}

// The day serial counted from 1899-12-30 plus the wall-clock fraction; 1899-12-31 00:00 gives 1.0.
// No zone is applied, so the expectations built with it require loaded dates to be the local times
// written in the rows.
double dayOf(int y, int mo, int d, int h, int m, int s)
{
    return double(QDate(1899, 12, 30).daysTo(QDate(y, mo, d))) + dayFraction(h, m, s);
}

} // namespace

// Each slot is one group of cases. The _data slots feed rows to the slot of the same name.
class TestChartFile : public QObject
{
    Q_OBJECT

private slots:
    void number_data();
    void number();
    void dataLine_data();
    void dataLine();
    void plainTimesMatchTheFullConversion_data();
    void plainTimesMatchTheFullConversion();
    void counterWidthsOfFixedPositions();
    void dayCounter();
    void fileStructure_data();
    void fileStructure();
    void chunkingDoesNotMatter();
    void roundTripOfMeasurementLog_data();
    void roundTripOfMeasurementLog();
    void badBytesNeverCrash();

    void loaderBatchesAddUpToTheWholeFile();
    void loaderStopsAtAFailingLine();
    void loaderRefusesTheEventRecord();
    void ownLogTakesItsDatesFromItsCompanion();
    void loaderFileErrors();
    void loaderUnreadableFile();
    void loaderCancelAndRestart();
    void loaderReadsOnlyWhatTheFileHeldAtTheStart();
    void ownLogInTheChartTwice();
    void companionCsvLoadsWithRealDates();
    void historyOrdersRunsByTheirTimes();
    void historyReadsThisInstrumentsEarlierRows();
    void loaderLeavesLogAndFolderAlone();
};

// The cases pin chartFileNumber as a prefix reader. It accepts leading spaces, an optional sign,
// digits with at most one point, and an exponent only when digits follow the e. It stops at the
// first other byte, and anything it cannot start on gives 0.
void TestChartFile::number_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<double>("value");
    QTest::newRow("integer") << QByteArray("1234") << 1234.0;
    QTest::newRow("negative keeps sign") << QByteArray("-523") << -523.0;
    QTest::newRow("plus") << QByteArray("+7") << 7.0;
    QTest::newRow("leading spaces") << QByteArray("  42") << 42.0;
    QTest::newRow("fraction") << QByteArray("12.34") << 12.34;
    QTest::newRow("trailing text keeps point") << QByteArray("12.5x") << 12.5;
    QTest::newRow("trailing tab keeps point") << QByteArray("12.5\t") << 12.5;
    QTest::newRow("negative trailing text") << QByteArray("-1.5abc") << -1.5;
    // The function takes no locale, so a comma ends the number even where it is the decimal
    // separator.
    QTest::newRow("decimal comma stops") << QByteArray("-2,50") << -2.0;
    QTest::newRow("point first") << QByteArray(".5") << 0.5;
    QTest::newRow("point last") << QByteArray("5.") << 5.0;
    QTest::newRow("exponent") << QByteArray("1e3") << 1000.0;
    QTest::newRow("signed exponent then text") << QByteArray("-1E+2x") << -100.0;
    QTest::newRow("e without digits") << QByteArray("2e") << 2.0;
    QTest::newRow("e sign without digits") << QByteArray("2e-x") << 2.0;
    // Twenty digits exceed any 64-bit integer but still read as the nearest double.
    QTest::newRow("many digits") << QByteArray("12345678901234567890") << 12345678901234567890.0;
    // Both out-of-range exponents give 0, not infinity and not a denormal.
    QTest::newRow("overflow") << QByteArray("1e999") << 0.0;
    QTest::newRow("underflow") << QByteArray("1e-999") << 0.0;
    // -0.0 equals 0.0, so this row cannot tell whether the sign is kept.
    QTest::newRow("minus zero") << QByteArray("-0") << 0.0;
    QTest::newRow("empty") << QByteArray() << 0.0;
    QTest::newRow("spaces only") << QByteArray("   ") << 0.0;
    // Only spaces are skipped before a number; a leading TAB makes the field 0.
    QTest::newRow("tab first") << QByteArray("\t5") << 0.0;
    QTest::newRow("letter first") << QByteArray("x12") << 0.0;
    QTest::newRow("sign alone") << QByteArray("-") << 0.0;
    QTest::newRow("point alone") << QByteArray("-.") << 0.0;
    // The explicit length keeps the NUL inside the field. A NUL in front gives 0, and a NUL after
    // digits ends the number like any other byte.
    QTest::newRow("nul first") << QByteArray("\0" "12", 3) << 0.0;
    QTest::newRow("nul after") << QByteArray("12\0" "3", 4) << 12.0;
}

void TestChartFile::number()
{
    QFETCH(QByteArray, field);
    QFETCH(double, value);
    QCOMPARE(chartFileNumber(field), value);
}

// One data line after two header lines; the first rows are the measurement log
// lines whose reading used to drop signs, shift columns or fail.
void TestChartFile::dataLine_data()
{
    // Each row is one line after the headers, with both expected series and the error text. With
    // header lines present the values stay raw, so 1234 stays 1234 rather than 12.34.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<Points>("series1");
    QTest::addColumn<Points>("series2");
    QTest::addColumn<QString>("error");

    // Every row but the two with other times shares this x.
    const double x = At101520;
    QTest::newRow("log line") << QByteArray("7\t10:15:20\t1234\t4567\t2215\t12,34\t45,67")
                              << Points{{x, 1234}} << Points{{x, 4567}} << QString();
    QTest::newRow("four-character negative keeps its sign")
        << QByteArray("7\t10:15:20\t-523\t4567\t2215") << Points{{x, -523}} << Points{{x, 4567}}
        << QString();
    QTest::newRow("three-character value does not shift humidity")
        << QByteArray("7\t10:15:20\t523\t4567\t2215") << Points{{x, 523}} << Points{{x, 4567}}
        << QString();
    QTest::newRow("five-character value keeps humidity")
        << QByteArray("7\t10:15:20\t-1234\t4567\t2215") << Points{{x, -1234}} << Points{{x, 4567}}
        << QString();
    // Counters of five, six and twelve digits all still find the time after their TAB.
    QTest::newRow("five-digit counter") << QByteArray("12345\t10:15:20\t1234\t4567")
                                        << Points{{x, 1234}} << Points{{x, 4567}} << QString();
    QTest::newRow("six-digit counter loads") << QByteArray("123456\t10:15:20\t1234\t4567")
                                             << Points{{x, 1234}} << Points{{x, 4567}} << QString();
    QTest::newRow("twelve-digit counter") << QByteArray("123456789012\t10:15:20\t-5\t10000")
                                          << Points{{x, -5}} << Points{{x, 10000}} << QString();
    // A line that starts with its TAB, with no counter at all, still reads.
    QTest::newRow("tab at position 1") << QByteArray("\t10:15:20\t1\t2") << Points{{x, 1}}
                                       << Points{{x, 2}} << QString();
    QTest::newRow("seven-character time") << QByteArray("7\t9:05:01\t100\t200")
                                          << Points{{dayFraction(9, 5, 1), 100}}
                                          << Points{{dayFraction(9, 5, 1), 200}} << QString();
    // A 12-hour time with PM is read under the Polish locale too; 2:03:27 PM gives the x of
    // 14:03:27.
    QTest::newRow("12-hour time") << QByteArray("7\t2:03:27 PM\t-250\t4512")
                                  << Points{{dayFraction(14, 3, 27), -250}}
                                  << Points{{dayFraction(14, 3, 27), 4512}} << QString();
    // A first value of 0 is taken as no reading and adds no point, while the second value on the
    // same line still does.
    QTest::newRow("value 1 zero adds no point") << QByteArray("7\t10:15:20\t0\t4567")
                                                << Points{} << Points{{x, 4567}} << QString();
    // "abc" reads as 0, so it adds no point; "12.5x" reads as 12.5.
    QTest::newRow("text in values") << QByteArray("7\t10:15:20\tabc\t12.5x") << Points{}
                                    << Points{{x, 12.5}} << QString();
    QTest::newRow("no value fields") << QByteArray("7\t10:15:20") << Points{} << Points{}
                                     << QString();
    // Without a TAB the values sit in five-character columns after the time. Here "12345" and
    // "-1234" fill the two columns exactly.
    QTest::newRow("fixed columns") << QByteArray("    7 10:15:20 12345-1234") << Points{{x, 12345}}
                                   << Points{{x, -1234}} << QString();
    QTest::newRow("fixed columns, spaces and point") << QByteArray("    7 10:15:20  -5.5  300")
                                                     << Points{{x, -5.5}} << Points{{x, 300}}
                                                     << QString();
    // The five-character cut takes "-12.5" for the first value and leaves "678" for the second,
    // even though the text was meant as one number.
    QTest::newRow("fixed field runs into the next column")
        << QByteArray("    7 10:15:20 -12.5678") << Points{{x, -12.5}} << Points{{x, 678}}
        << QString();
    // A TAB whose field is no time: the line is read by the fixed positions.
    QTest::newRow("TAB after fixed columns") << QByteArray("    7 10:15:20 1234 4567\tok")
                                             << Points{{x, 1234}} << Points{{x, 4567}} << QString();
    QTest::newRow("TAB marker, spaces between") << QByteArray("7\t10:15:20 1234 4567")
                                                << Points{{x, 1234}} << Points{{x, 4567}} << QString();
    QTest::newRow("fixed line ends after the time") << QByteArray("    7 10:15:20") << Points{}
                                                    << Points{} << QString();
    // The error quotes the cut time field exactly as it stood.
    QTest::newRow("fixed time field as cut") << QByteArray("    7 1x:15:20 100")
                                             << Points{} << Points{}
                                             << QStringLiteral("'1x:15:20' is not a valid time");
    // On a line of two bytes the time field lies beyond the end, so it is cut empty.
    QTest::newRow("fixed short line cuts the time") << QByteArray("ab") << Points{} << Points{}
                                                    << QStringLiteral("'' is not a valid time");
    // An empty line fails like any bad time; in dataLine it still counts as one data line.
    QTest::newRow("empty line") << QByteArray() << Points{} << Points{}
                                << QStringLiteral("'' is not a valid time");
    // A date where the time should be fails the line, and its values are not read.
    QTest::newRow("logger dump line") << QByteArray("2\t209-3-7\t14:37:58\t4500\t-100\t5\t3")
                                      << Points{} << Points{}
                                      << QStringLiteral("'209-3-7' is not a valid time");
    // Hours run 0 to 23; 24:00:00 is refused.
    QTest::newRow("hour out of range") << QByteArray("7\t24:00:00\t1\t2") << Points{} << Points{}
                                       << QStringLiteral("'24:00:00' is not a valid time");
}

void TestChartFile::dataLine()
{
    // Every row, including the failing ones, must report exactly one data line, so a failed line
    // is counted before reading stops.
    QFETCH(QByteArray, line);
    QFETCH(Points, series1);
    QFETCH(Points, series2);
    QFETCH(QString, error);

    const ChartFileResult r = readChartFile(withHeaders(line + "\r\n"), Polish);
    COMPARE_POINTS(r.series1, series1);
    COMPARE_POINTS(r.series2, series2);
    QCOMPARE(r.errorMessage, error);
    QCOMPARE(r.dataLines, 1);
}

void TestChartFile::plainTimesMatchTheFullConversion_data()
{
    // The three locales format times differently, and a plain time text has to read the same as
    // the full conversion under each.
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("pl_PL") << Polish;
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("C") << QLocale::c();
}

// The reader takes a shortcut for plain "hh:mm:ss"; it must not change any x.
void TestChartFile::plainTimesMatchTheFullConversion()
{
    QFETCH(QLocale, locale);
    // Two header lines, then every 7th second of a day: 0, 7, ... 86394, 12343 lines in all. Odd
    // seconds are written as "hh:mm:ss" and even ones as "h:mm:ss".
    QByteArray file = "a\nb\n";
    QStringList texts;
    for (int s = 0; s < 86400; s += 7) {
        const QTime t = QTime(0, 0).addSecs(s);
        const QString text = t.toString(s % 2 ? QStringLiteral("hh:mm:ss") : QStringLiteral("h:mm:ss"));
        texts << text;
        // The value 1 is non-zero, so every line gives a point. The times rise throughout, so the
        // day counter never adds a day and each x is just the time-of-day fraction.
        file += "1\t" + text.toLatin1() + "\t1\n";
    }
    const ChartFileResult r = readChartFile(file, locale);
    QCOMPARE(r.errorMessage, QString());
    QCOMPARE(r.series1.size(), texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const double expected = textToTime(texts[i], locale);
        // Checked with != rather than a tolerance, so the shortcut must give the same bits as
        // textToTime.
        if (r.series1[i].x() != expected)
            QFAIL(qPrintable(texts[i]));
    }
}

// "A counter of 1 to 5 digits puts p on the TAB after it": the TAB of a 4-digit
// counter stands at position 5, the last one tested; a 5-digit counter's TAB at
// 6, where p falls by default. Values are space-separated here, so only the
// fixed positions can read the line: a scan that stops at position 4 reads
// the 4-digit line's time from "0:15:20 ", ten hours off.
void TestChartFile::counterWidthsOfFixedPositions()
{
    // Counters of one to five characters, covering every width the fixed scan must handle,
    // including the 4-digit one whose TAB falls on the last position tested.
    for (const char *counter : {"7", "12", "999", "1000", "9999", "12345"}) {
        const QByteArray line = QByteArray(counter) + "\t10:15:20 1234 4567\r\n";
        const ChartFileResult r = readChartFile(withHeaders(line), Polish);
        QVERIFY2(r.errorMessage.isEmpty(), counter);
        COMPARE_POINTS(r.series1, (Points{{At101520, 1234}}));
        COMPARE_POINTS(r.series2, (Points{{At101520, 4567}}));
    }
    // Six digits put the TAB at position 7: p stays 6 and the time field
    // starts with the TAB.
    const ChartFileResult six = readChartFile(withHeaders("123456\t10:15:20 1234 4567\r\n"), Polish);
    // The six-digit line yields no point and an error that quotes its time field.
    QVERIFY(six.series1.isEmpty());
    QVERIFY2(six.errorMessage.startsWith(QStringLiteral("'")), qPrintable(six.errorMessage));
}

void TestChartFile::dayCounter()
{
    // The day rises when a time is below the previous line's. Tracing series1: 23:59:50 is day 0;
    // 00:00:05 is earlier, so day 1; 00:00:04 is earlier again, so day 2; the equal 00:00:04 stays
    // on day 2; 12:00:00 gives 2.5.
    const QByteArray file = withHeaders("1\t23:59:50\t1\t0\r\n"
                                        "2\t23:59:59\t0\t5\r\n" // no point, still counts
                                        "3\t00:00:05\t3\t0\r\n"
                                        "4\t00:00:04\t4\t0\r\n"
                                        "5\t00:00:04\t5\t0\r\n" // equal time: same day
                                        "6\t12:00:00\t6\t0\r\n");
    const ChartFileResult r = readChartFile(file, Polish);
    QCOMPARE(r.errorMessage, QString());
    QCOMPARE(r.dataLines, 6);
    COMPARE_POINTS(r.series1, (Points{{dayFraction(23, 59, 50), 1},
                                      {1 + dayFraction(0, 0, 5), 3},
                                      {2 + dayFraction(0, 0, 4), 4},
                                      {2 + dayFraction(0, 0, 4), 5},
                                      {2.5, 6}}));
    COMPARE_POINTS(r.series2, (Points{{dayFraction(23, 59, 59), 5}}));

    // A first line at midnight gives x 0, and only a previous x above 0 starts a day.
    const ChartFileResult m = readChartFile(withHeaders("1\t00:00:00\t1\n2\t00:00:00\t2\n"
                                                        "3\t00:00:01\t3\n4\t00:00:00\t4\n"),
                                            Polish);
    // The four x values trace as 0, then 0 again (equal, not smaller), then 1 s, then 00:00:00
    // below that second, which starts day 1 and gives x 1.
    COMPARE_POINTS(m.series1, (Points{{0, 1}, {0, 2}, {dayFraction(0, 0, 1), 3}, {1, 4}}));
}

void TestChartFile::fileStructure_data()
{
    // Each row holds the whole file's bytes, the count of data lines after the two skipped header
    // lines, the first series' y values and the error text.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("dataLines");
    QTest::addColumn<QList<double>>("values1");
    QTest::addColumn<QString>("error");

    // All four lines carry one value each, so series1's y values show which lines were read.
    const QByteArray l1 = "1\t10:00:00\t11\n", l2 = "2\t10:00:01\t22\n", l3 = "3\t10:00:02\t33\n",
                     l4 = "4\t10:00:03\t44\n";
    const QByteArray all = l1 + l2 + l3 + l4;
    QTest::newRow("first two lines skipped") << all << 2 << QList<double>{33, 44} << QString();
    QByteArray crlf = all;
    crlf.replace("\n", "\r\n");
    QTest::newRow("CR LF") << crlf << 2 << QList<double>{33, 44} << QString();
    QTest::newRow("no line end at the end") << all.chopped(1) << 2 << QList<double>{33, 44}
                                            << QString();
    // A Ctrl-Z byte (0x1A) ends the file wherever it stands. After the last CRLF it cuts nothing.
    QTest::newRow("CR LF then Ctrl-Z") << crlf + "\x1A" << 2 << QList<double>{33, 44} << QString();
    // Here l1 and l2 are headers, only l3 is read, and Ctrl-Z drops l4, so there is 1 data line
    // with value 33.
    QTest::newRow("Ctrl-Z ends the file") << l1 + l2 + l3 + "\x1A" + l4 << 1 << QList<double>{33}
                                          << QString();
    // The line cut at "4\t10:00:03\t4" still counts and reads its value as 4.
    QTest::newRow("Ctrl-Z inside a line") << l1 + l2 + l3 + "4\t10:00:03\t4\x1A" "4\n" << 2
                                          << QList<double>{33, 4} << QString();
    QTest::newRow("Ctrl-Z in the header") << "\x1A" + all << 0 << QList<double>{} << QString();
    // The extra CRLF makes an empty third data line. It fails and counts, and the points before it
    // stay.
    QTest::newRow("empty line at the end") << all + "\r\n" << 3 << QList<double>{33, 44}
                                           << QStringLiteral("'' is not a valid time");
    // Only the CR just before the LF is stripped. The remaining CR follows 33 as trailing text,
    // which the number reader ignores.
    QTest::newRow("lone CR stays in the line") << l1 + l2 + "3\t10:00:02\t33\r\r\n" << 1
                                               << QList<double>{33} << QString();
    // A CR inside the time stays part of the field and appears in the quoted message.
    QTest::newRow("CR inside the time") << l1 + l2 + "3\t10:00\r:02\t33\n" << 1
                                        << QList<double>{} << QStringLiteral("'10:00\r:02' is not a valid time");
    QTest::newRow("empty file") << QByteArray() << 0 << QList<double>{} << QString();
    // One or two lines are only headers, so no data line is read.
    QTest::newRow("one line") << l1 << 0 << QList<double>{} << QString();
    QTest::newRow("two lines") << l1 + l2.chopped(1) << 0 << QList<double>{} << QString();
    QTest::newRow("only line ends") << QByteArray("\n\n") << 0 << QList<double>{} << QString();
    // Only the first 105 characters of a line count.
    QTest::newRow("long line") << l1 + l2 + "3\t10:00:02\t33\t" + QByteArray(200, 'x') + "\t99\n" + l4
                               << 2 << QList<double>{33, 44} << QString();
    // A 98-digit counter puts its TAB at index 98 and the time at index 99. The 105-character
    // window then keeps only the six characters "10:00:", so the line fails.
    QTest::newRow("field cut by the window")
        << l1 + l2 + QByteArray(98, '9') + "\t10:00:02\t1234\n" << 1 << QList<double>{}
        << QStringLiteral("'10:00:' is not a valid time");
    // A line with no end still closes at the end of the bytes, and its value 33 is kept whatever
    // the tail's length.
    QTest::newRow("10 MB line without newline")
        << l1 + l2 + "3\t10:00:02\t33\t" + QByteArray(10 * 1024 * 1024, 'x') << 1
        << QList<double>{33} << QString();
}

void TestChartFile::fileStructure()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, dataLines);
    QFETCH(QList<double>, values1);
    QFETCH(QString, error);

    // Only series1's y values are checked here; x and series2 are covered by other tests.
    const ChartFileResult r = readChartFile(bytes, Polish);
    QList<double> got;
    for (const QPointF &p : r.series1)
        got << p.y();
    QCOMPARE(got, values1);
    QCOMPARE(r.dataLines, dataLines);
    QCOMPARE(r.errorMessage, error);
}

// The loader feeds the file in chunks; a line may be split anywhere, also
// between its CR and LF or inside the window.
void TestChartFile::chunkingDoesNotMatter()
{
    // 300 lines whose times wrap over several days. Every 7th line gets a long field running past
    // the 105-character window, and line ends mix LF with CRLF.
    QByteArray file = "h1\r\nh2\r\n";
    for (int i = 0; i < 300; ++i) {
        file += QByteArray::number(i * 37) + "\t" + QTime(0, 0).addSecs(i * 631).toString("hh:mm:ss").toLatin1()
                + "\t" + QByteArray::number(i - 150) + "\t" + QByteArray::number(i * 3) + ".5";
        if (i % 7 == 0)
            file += "\t" + QByteArray(100 + i, 'z');
        file += i % 3 ? "\r\n" : "\n";
    }
    // The last line is cut by Ctrl-Z inside it, so "junk" is never read. That gives 301 data
    // lines, and series1 ends with 77.
    file += "299\t10:00:00\t77\t1\x1A" "junk\n";
    const ChartFileResult whole = readChartFile(file, Polish);
    QCOMPARE(whole.errorMessage, QString());
    QCOMPARE(whole.dataLines, 301);
    QCOMPARE(whole.series1.last().y(), 77.0);

    // Sizes 1 and 2 split every CR from its LF. Sizes 104 to 107 put chunk edges on either side of
    // the window's end.
    for (int chunk : {1, 2, 3, 5, 13, 104, 105, 106, 107, 4096}) {
        ChartFileParser parser(Polish);
        Points s1, s2;
        for (qsizetype at = 0; at < file.size(); at += chunk) {
            // The series are taken after every feed, and finish flushes the last partial line, so
            // the concatenation must match the whole-file read exactly.
            parser.feed(QByteArrayView(file).sliced(at, std::min<qsizetype>(chunk, file.size() - at)));
            s1 += parser.takeSeries1();
            s2 += parser.takeSeries2();
        }
        parser.finish();
        s1 += parser.takeSeries1();
        s2 += parser.takeSeries2();
        QVERIFY2(s1 == whole.series1 && s2 == whole.series2, qPrintable(QString::number(chunk)));
        QCOMPARE(parser.dataLines(), whole.dataLines);
    }

    // The parser fills its batches again once their takers let go: a batch
    // still held (on its way to the chart) keeps its points while later ones
    // are taken, some held and some let go at once.
    ChartFileParser parser(Polish);
    // Every third series2 batch is kept as taken. The others are kept as an element copy, so the
    // taken batch is released at once and the parser may fill it again.
    std::vector<Points> series1, series2; // every batch, in the order taken
    int turn = 0;
    auto takeBoth = [&] {
        // Every series1 batch stays held until the end, so the parser must not reuse any of them.
        series1.push_back(parser.takeSeries1()); // held to the end
        const Points batch = parser.takeSeries2();
        if (turn++ % 3 == 0)
            series2.push_back(batch);
        else
            series2.push_back(Points(batch.cbegin(), batch.cend())); // a copy; the batch goes
    };
    for (qsizetype at = 0; at < file.size(); at += 700) {
        parser.feed(QByteArrayView(file).sliced(at, std::min<qsizetype>(700, file.size() - at)));
        takeBoth();
    }
    parser.finish();
    takeBoth();
    Points s1, s2;
    for (const Points &batch : series1)
        s1 += batch;
    for (const Points &batch : series2)
        s2 += batch;
    QVERIFY(series1.size() > 6); // more batches than the parser keeps
    QVERIFY(s1 == whole.series1);
    QVERIFY(s2 == whole.series2);
}

void TestChartFile::roundTripOfMeasurementLog_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("pl_PL") << Polish;
    QTest::newRow("en_US 12-hour") << QLocale(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany);
}

// A log as the measurement cycle writes it, over midnight and past 99,999 samples.
void TestChartFile::roundTripOfMeasurementLog()
{
    // The locale is used both to write the log lines and to read them back, so 12-hour en_US times
    // make the round trip too.
    QFETCH(QLocale, locale);
    struct Sample { int dewPoint, humidity; };
    // The last sample holds the 16-bit extremes. The zero dew point and zero humidity still give
    // points, because without header lines the file reads as the program's own log.
    const Sample samples[] = {{-250, 4512}, {1234, 4567}, {-523, 4567}, {523, 10000},
                              {-1234, 0},   {0, 3300},    {-5, 1},      {32767, -32768}};
    QByteArray log;
    Points expected1, expected2;
    QTime time(23, 59, 55);
    int day = 0;
    double previous = 0;
    // Starting at 99995, the counter reaches six digits on the sixth line of the first round.
    qint64 count = 99995;
    // Three rounds of 8 lines are 24 seconds from 23:59:55, so midnight is crossed once, after the
    // fifth line.
    for (int round = 0; round < 3; ++round) {
        for (const Sample &s : samples) {
            log += logLine(count, time, s.dewPoint, s.humidity, 2215, -248, 35, 0, locale);
            // No header lines: every line is a reading, in units, 0.00 included.
            double x = time.msecsSinceStartOfDay() / 86400000.0 + day;
            // The same day rule as the reader's: only a drop below a previous x above 0 starts a
            // new day.
            if (previous > 0 && x < previous)
                x += 1, ++day;
            previous = x;
            // Own-log values come back in units, raw over 100: -250 becomes -2.5.
            expected1 << QPointF(x, s.dewPoint / 100.0);
            expected2 << QPointF(x, s.humidity / 100.0);
            ++count;
            time = time.addSecs(1);
        }
    }
    const ChartFileResult r = readChartFile(log, locale);
    QCOMPARE(r.errorMessage, QString());
    QCOMPARE(r.dataLines, 3 * 8);
    // The log is recognised as the program's own log with no header lines present, which is why
    // all 24 lines count.
    QVERIFY(r.ownLog);
    QVERIFY(expected1.last().x() > 1); // crossed midnight
    COMPARE_POINTS(r.series1, expected1);
    COMPARE_POINTS(r.series2, expected2);

    // The example line of the log's definition.
    const ChartFileResult e = readChartFile(
        withHeaders("7\t14:03:27\t-250\t4512\t2215\t-2,50\t45,12\t22,15\t-2,48\t35\t0\r\n"), Polish);
    // With two header lines in front, the same kind of line is read by position, and its values
    // stay raw.
    COMPARE_POINTS(e.series1, (Points{{dayFraction(14, 3, 27), -250}}));
    COMPARE_POINTS(e.series2, (Points{{dayFraction(14, 3, 27), 4512}}));
}

void TestChartFile::badBytesNeverCrash()
{
    // A fixed seed makes the 200 random files the same on every run. Each file holds 1 to 3999
    // bytes.
    QRandomGenerator random(20240611);
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes(int(random.bounded(1, 4000)), Qt::Uninitialized);
        for (char &c : bytes)
            c = char(random.bounded(256));
        const ChartFileResult r = readChartFile(bytes, Polish);
        // The only error random bytes may cause is the invalid-time message.
        QVERIFY(r.errorMessage.isEmpty() || r.errorMessage.endsWith("' is not a valid time"));
    }
    // NUL bytes inside a line are ordinary characters.
    const ChartFileResult nul = readChartFile(withHeaders(QByteArray("7\t10:15:20\t12\0" "5\t\0\n", 18)), Polish);
    // The 18 bytes keep both NULs. The first value "12\0" "5" reads as 12. The second field starts
    // with a NUL, reads as 0 and adds no point.
    COMPARE_POINTS(nul.series1, (Points{{At101520, 12}}));
    QCOMPARE(nul.series2.size(), 0);
    const ChartFileResult nulTime = readChartFile(withHeaders(QByteArray("7\t10:\0" "5:20\t1\n", 13)), Polish);
    // sizeof minus 1 drops only the closing terminator, so the expected message keeps the NUL
    // inside the quoted field.
    static const char nulMessage[] = "'10:\0" "5:20' is not a valid time";
    QCOMPARE(nulTime.errorMessage, QString::fromLatin1(nulMessage, sizeof nulMessage - 1));
    // Bytes that are not UTF-8 still name the field.
    const ChartFileResult high = readChartFile(withHeaders("7\t\xB1\xE6:00:00\t1\n"), Polish);
    // Bytes that are not UTF-8 appear in the message as their Latin-1 characters.
    QCOMPARE(high.errorMessage, QString::fromLatin1("'\xB1\xE6:00:00' is not a valid time"));
}

void TestChartFile::loaderBatchesAddUpToTheWholeFile()
{
    QTemporaryDir dir;
    QByteArray log;
    for (int i = 1; i <= 200000; ++i)
        log += QByteArray::number(i) + "\t" + QTime(0, 0).addSecs(i).toString("hh:mm:ss").toLatin1()
               + "\t" + QByteArray::number(i % 1000 - 500) + "\t" + QByteArray::number(i % 7) + "\r\n";
    const QString path = dir.filePath("big.txt");
    QVERIFY(writeFile(path, log));
    // The whole-file read is the reference, so the loader's batching must not change any point.
    const ChartFileResult expected = readChartFile(log, Polish);

    ChartFileLoader loader;
    const LoadOutcome out = loadFile(loader, path);
    QCOMPARE(out.message, QString());
    QCOMPARE(out.dataLines, 199998);
    QVERIFY(out.batches > 1);
    QVERIFY(out.series1 == expected.series1);
    QVERIFY(out.series2 == expected.series2);
    // After finished the loader no longer runs, so it may be started again.
    QVERIFY(!loader.isRunning());
}

// The event record is no measurement log: the load says so, in the caption set in use.
// A measurement log of a past run loads on its dates when its companion CSV
// lies beside it and begins with the same run; otherwise its days count from 0.
void TestChartFile::ownLogTakesItsDatesFromItsCompanion()
{
    // The first line at 23:59:59 and the second at 00:00:01 straddle midnight. The two points
    // therefore stay 2 s apart only if the day rule applies.
    QByteArray log;
    log += logLine(1, QTime(23, 59, 59), 1176, 4512, 2215, 1178, 35, 0, Polish);
    log += logLine(2, QTime(0, 0, 1), -523, 4567, 2215, -520, 35, 0, Polish);
    const CsvDialect d = CsvDialect::rfc4180();
    struct Case
    {
        const char *name;
        QString logName;
        QString csvName;
        QDateTime csvFirst; // invalid: no companion
        double wantFirstX;
    };
    // The companion rows are written at csvFirst and 2 s later. Only the first two cases expect a
    // dated x; the other three expect 23:59:59 on day 0.
    const Case cases[] = {
        {"the same run", "jrt1.txt", "jrt1.csv", warsaw(2026, 12, 12, 23, 59, 59), dayOf(2026, 12, 12, 23, 59, 59)},
        {"a dated copy, its row a second after midnight", "jrt1.20261213-101500.txt", "jrt1.20261213-101500.csv",
         warsaw(2026, 12, 13, 0, 0, 1), dayOf(2026, 12, 12, 23, 59, 59)},
        {"a companion of another run", "jrt1.txt", "jrt1.csv", warsaw(2026, 12, 12, 21, 0, 0), dayFraction(23, 59, 59)},
        {"another file's companion", "jrt1.txt", "other.csv", warsaw(2026, 12, 12, 23, 59, 59), dayFraction(23, 59, 59)},
        {"no companion", "jrt1.txt", {}, {}, dayFraction(23, 59, 59)},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(c.logName), log));
        if (c.csvFirst.isValid())
            QVERIFY(writeFile(dir.filePath(c.csvName),
                              companionHeader(d) + csvRow(c.csvFirst, 1, 1234, 1176, 4512, d)
                                  + csvRow(c.csvFirst.addSecs(2), 2, 1234, -523, 4567, d)));
        ChartFileLoader loader;
        const LoadOutcome out = loadFile(loader, dir.filePath(c.logName));
        QVERIFY2(out.message.isEmpty(), c.name);
        QCOMPARE(out.series1.size(), 2);
        QVERIFY2(std::abs(out.series1[0].x() - c.wantFirstX) < 1e-6,
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.name)).arg(out.series1[0].x(), 0, 'f', 6)));
        // In every case, dated or not, the second point stays exactly 2 s after the first.
        QVERIFY2(std::abs(out.series1[1].x() - out.series1[0].x() - 2.0 / 86400) < 1e-6, c.name);
    }
}

void TestChartFile::loaderRefusesTheEventRecord()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("events.csv");
    // The header and rows of the event record. The loader must refuse the file, not read its
    // times.
    QVERIFY(writeFile(path, "time,event,serial,details\r\n"
                            "2026-12-13T18:02:11+01:00,started,,QVT10 2.23 window\r\n"
                            "2026-12-13T18:02:15+01:00,connected,4660,port=/dev/ttyUSB0\r\n"));
    for (const bool english : {false, true}) {
        // UseLanguage selects Polish or English captions for its lifetime, and the expected
        // message follows that choice.
        const UseLanguage language(english);
        QVERIFY(language.ok);
        ChartFileLoader loader;
        const LoadOutcome out = loadFile(loader, path);
        QCOMPARE(out.message, english ? QStringLiteral("This is the event record (events.csv), not a measurement log; "
                                                       "choose jrt1.txt or jrt1.csv")
                                      : QStringLiteral("To jest zapis zdarzeń (events.csv), a nie plik pomiarów; "
                                                       "wybierz jrt1.txt lub jrt1.csv"));
        // Refused before reading, so neither series gets a point.
        QCOMPARE(out.series1.size() + out.series2.size(), 0);
    }
}

void TestChartFile::loaderStopsAtAFailingLine()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.txt");
    QVERIFY(writeFile(path, withHeaders("1\t10:15:20\t5\t6\r\n2\t10:15:21\t7\r\n3\tnoon\t8\r\n4\t10:15:23\t9\r\n")));
    ChartFileLoader loader;
    const LoadOutcome out = loadFile(loader, path);
    QCOMPARE(out.message, QStringLiteral("'noon' is not a valid time"));
    // The failing line is counted, giving 3 data lines, while its own values add nothing.
    QCOMPARE(out.dataLines, 3);
    QCOMPARE(out.series1.size(), 2);
    QCOMPARE(out.series2.size(), 1);
    // The file is closed before the error is handed on: it can be removed at once.
    QVERIFY(QFile::remove(path));
}

void TestChartFile::loaderFileErrors()
{
    QTemporaryDir dir;
    // One loader serves every case, so each load after a finished one must be accepted again.
    ChartFileLoader loader;
    struct Case { QString path; QString message; };
    const QString fifo = dir.filePath("fifo");
    // A FIFO would block a reader with no writer. The access-denied message shows it is refused,
    // not waited on.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(writeFile(dir.filePath("empty.txt"), QByteArray()));
    QVERIFY(writeFile(dir.filePath("one.txt"), "1\t10:00:00\t5"));
    // An empty file and a one-line file are no error, but they hold no data line; the one line is
    // taken as a header.
    const Case cases[] = {{dir.filePath("missing.txt"), "File not found"},
                          {dir.filePath("no/such/folder.txt"), "File not found"},
                          {dir.path(), "File access denied"},
                          {fifo, "File access denied"},
                          {dir.filePath("empty.txt"), ""},
                          {dir.filePath("one.txt"), ""}};
    for (const Case &c : cases) {
        const LoadOutcome out = loadFile(loader, c.path);
        // Exactly one finished per case, failing or not, and no batch in any case.
        QCOMPARE(out.finishedCount, 1);
        QCOMPARE(out.message, c.message);
        QCOMPARE(out.dataLines, 0);
        QCOMPARE(out.batches, 0);
    }
}

void TestChartFile::loaderUnreadableFile()
{
    // Root can read a file whatever its permissions, so the case could not fail to open.
    if (::geteuid() == 0)
        QSKIP("root reads every file");
    QTemporaryDir dir;
    const QString path = dir.filePath("locked.txt");
    QVERIFY(writeFile(path, withHeaders("1\t10:00:00\t5\n")));
    // Write permission only for the owner, so opening for reading fails.
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    ChartFileLoader loader;
    QCOMPARE(loadFile(loader, path).message, QStringLiteral("File access denied"));
}

void TestChartFile::loaderCancelAndRestart()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("big.txt");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // An own-log shaped line. As in roundTripOfMeasurementLog no line is taken as a header, so
        // all 400000 lines count.
        const QByteArray line = "100000\t12:00:00\t-1234\t4567\t2215\t-12,34\t45,67\t22,15\t-12,30\t35\t0\r\n";
        QByteArray block;
        for (int i = 0; i < 10000; ++i)
            block += line;
        for (int i = 0; i < 40; ++i)
            QVERIFY(f.write(block) == block.size());
    }
    ChartFileLoader loader;
    int signals_ = 0;
    connect(&loader, &ChartFileLoader::pointsReady, this, [&] { ++signals_; });
    connect(&loader, &ChartFileLoader::finished, this, [&] { ++signals_; });
    QVERIFY(loader.start(path, Polish));
    QVERIFY(loader.isRunning());
    // While a load runs a second start is refused.
    QVERIFY(!loader.start(path, Polish)); // one load at a time
    loader.cancel();
    QVERIFY(!loader.isRunning());
    QTest::qWait(100);
    // Cancelling right after start must keep every signal from arriving, even after 100 ms of
    // event loop.
    QCOMPARE(signals_, 0);

    // After a cancel the same loader starts again and reads the whole file.
    const LoadOutcome out = loadFile(loader, path);
    QCOMPARE(out.message, QString());
    QCOMPARE(out.dataLines, 400000);
    QCOMPARE(out.series1.size(), 400000);

    // Destroyed in the middle of a load: the worker stops, nothing arrives.
    auto doomed = std::make_unique<ChartFileLoader>();
    // Only pointsReady is counted here. The counter is cleared after the loader is destroyed, so
    // only deliveries after destruction count.
    connect(doomed.get(), &ChartFileLoader::pointsReady, this, [&] { ++signals_; });
    QVERIFY(doomed->start(path, Polish));
    QTest::qWait(5);
    doomed.reset();
    signals_ = 0;
    QTest::qWait(100);
    QCOMPARE(signals_, 0);
}

// The loader opens its own file object and never moves the current folder, so
// the measurement log keeps appending to its own file during a load.
void TestChartFile::loaderLeavesLogAndFolderAlone()
{
    // The log is opened by a relative name in the current folder. If the loader changed the
    // folder, the later checks would fail.
    QTemporaryDir work, elsewhere;
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
    QFile log("jrt1.txt");
    QVERIFY(log.open(QIODevice::WriteOnly | QIODevice::Append));
    QVERIFY(log.write("1\t10:00:00\t1\r\n") > 0);
    // Flushed so the first line is on disk before the load runs.
    log.flush();

    const QString chart = elsewhere.filePath("chart.txt");
    const QByteArray chartBytes = withHeaders("1\t10:00:00\t5\r\n");
    QVERIFY(writeFile(chart, chartBytes));
    ChartFileLoader loader;
    const LoadOutcome out = loadFile(loader, chart);
    QCOMPARE(out.series1.size(), 1);

    QVERIFY(log.write("2\t10:00:01\t2\r\n") > 0);
    log.close();
    // Compared with the canonical path, because currentPath may give the resolved form of a
    // temporary folder reached through a link.
    QCOMPARE(QDir::currentPath(), QDir(work.path()).canonicalPath());
    QFile logBack(work.filePath("jrt1.txt"));
    QVERIFY(logBack.open(QIODevice::ReadOnly));
    QCOMPARE(logBack.readAll(), QByteArray("1\t10:00:00\t1\r\n2\t10:00:01\t2\r\n"));
    QFile chartBack(chart);
    QVERIFY(chartBack.open(QIODevice::ReadOnly));
    QCOMPARE(chartBack.readAll(), chartBytes);
    QVERIFY(QDir::setCurrent(before));
}


// A log still being written: what arrives after the start (the rest of an
// unfinished line included) is not read.
void TestChartFile::loaderReadsOnlyWhatTheFileHeldAtTheStart()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("growing.txt");
    const QByteArray line = "1\t12:00:00\t-1234\t4567\t2215\t-12,34\t45,67\t22,15\t-12,30\t35\t0\r\n";
    QByteArray start;
    for (int i = 0; i < 200000; ++i)
        start += line;
    // 200000 full lines plus the first 12 bytes of one more, left unfinished.
    QVERIFY(writeFile(path, start + line.left(12)));

    ChartFileLoader loader;
    bool appended = false;
    // On the first batch only, the rest of the cut line and 100000 more lines are appended while
    // the load is still running.
    connect(&loader, &ChartFileLoader::pointsReady, this, [&] {
        if (appended)
            return;
        appended = true;
        QFile f(path);
        QVERIFY(f.open(QIODevice::Append));
        QByteArray more = line.mid(12);
        for (int i = 0; i < 100000; ++i)
            more += line;
        QCOMPARE(f.write(more), more.size());
    });
    const LoadOutcome out = loadFile(loader, path);
    QVERIFY(appended);
    QCOMPARE(out.message, QString());
    // Neither the appended lines nor the 12-byte fragment present at the start is counted or
    // plotted.
    QCOMPARE(out.dataLines, 200000);
    QCOMPARE(out.series1.size(), 200000);
}

// The program's own log in the live chart: points in units at the times of its
// lines, a second load replaces the first, live points stay, and the view
// shows the loaded span until "Live".
void TestChartFile::ownLogInTheChartTwice()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("jrt1.txt");
    QByteArray log;
    // Three own-log lines across midnight, with no companion, so their days count from 0 and the
    // third lands on day 1.
    log += logLine(1, QTime(23, 59, 58), 1176, 4512, 2215, 1178, 35, 0, Polish);
    log += logLine(2, QTime(23, 59, 59), -523, 4567, 2215, -520, 35, 0, Polish);
    log += logLine(3, QTime(0, 0, 1), 0, 5000, 2215, 2, 35, 0, Polish);
    QVERIFY(writeFile(path, log));
    // Values in units: 1176 gives 11.76. A dew point of 0 still gives a point at 0.0, as own logs
    // keep zeros.
    const Points want1 = {{dayFraction(23, 59, 58), 11.76}, {dayFraction(23, 59, 59), -5.23}, {1 + dayFraction(0, 0, 1), 0.0}};
    const Points want2 = {{dayFraction(23, 59, 58), 45.12}, {dayFraction(23, 59, 59), 45.67}, {1 + dayFraction(0, 0, 1), 50.0}};

    ChartView chart;
    // The live points sit far to the right of the loaded log's day-0 times, so the two kinds
    // cannot be confused.
    const double live = 46368.5;
    for (int i = 0; i < 5; ++i)
        chart.addCyclePoints(live + i / 86400.0, {10, 25, 1, 2, 0, 3, 20});

    ChartFileLoader loader;
    // Batches go straight into the chart, and endLoad runs when finished arrives, with the line
    // count.
    connect(&loader, &ChartFileLoader::pointsReady, &chart, &ChartView::addLoadedPoints);
    int finished = 0;
    connect(&loader, &ChartFileLoader::finished, &chart, [&](int lines, const QString &message) {
        QCOMPARE(message, QString());
        chart.endLoad(lines);
        ++finished;
    });
    for (int round = 1; round <= 2; ++round) {
        chart.beginLoad();
        QVERIFY(loader.start(path, Polish));
        // Each round waits for its own finished, so round 2 is checked only after the second load
        // has completed.
        QVERIFY(QTest::qWaitFor([&] { return finished == round; }, 10000));

        Points got1, got2;
        for (std::size_t i = 0; i < chart.shownSeries(0).size(); ++i)
            got1 << QPointF(chart.shownSeries(0).x(i), chart.shownSeries(0).y(i));
        for (std::size_t i = 0; i < chart.shownSeries(1).size(); ++i)
            got2 << QPointF(chart.shownSeries(1).x(i), chart.shownSeries(1).y(i));
        // Still three points after round 2: the second load replaces the first rather than adding
        // to it.
        COMPARE_POINTS(got1, want1);
        COMPARE_POINTS(got2, want2);
        // The live series are whole under the loaded view.
        QCOMPARE(chart.series(0).size(), std::size_t(5));
        QCOMPARE(chart.series(1).size(), std::size_t(5));

        chart.replotNow();
        // After a load the bottom axis spans exactly the loaded points and stops following live
        // data.
        const QCPRange r = chart.plot()->xAxis->range();
        QCOMPARE(r.lower, want1.first().x());
        QCOMPARE(r.upper, want1.last().x());
        QVERIFY(!chart.isBottomAxisAutomatic());
    }
    chart.setBottomAxisAutomatic();
    chart.replotNow();
    // Back on automatic, the axis ends at the last live point and shows no more than the last
    // minute (1/1440 of a day) of it.
    QCOMPARE(chart.plot()->xAxis->range().upper, live + 4 / 86400.0);
    QVERIFY(chart.plot()->xAxis->range().lower >= live - 1.0 / 1440);
}

// The companion log (here as the program writes it) is told by its header and
// loads its dew point and humidity with their dates, over midnight and under
// any locale; the axis then names the days.
void TestChartFile::companionCsvLoadsWithRealDates()
{
    // Header plus three rows for serial 1234 across midnight. The CSV text depends on the dialect.
    auto file = [](const CsvDialect &d) {
        QByteArray csv = companionHeader(d);
        csv += csvRow(warsaw(2026, 12, 12, 23, 59, 58), 1, 1234, -250, 4512, d);
        csv += csvRow(warsaw(2026, 12, 12, 23, 59, 59), 2, 1234, 1234, 4567, d);
        csv += csvRow(warsaw(2026, 12, 13, 0, 0, 1), 3, 1234, 0, 10000, d);
        return csv;
    };
    const QByteArray csv = file(CsvDialect::rfc4180());
    // Dated x, and values in units: -250 becomes -2.5 and humidity 10000 becomes 100.0.
    const Points want1 = {{dayOf(2026, 12, 12, 23, 59, 58), -2.5},
                          {dayOf(2026, 12, 12, 23, 59, 59), 12.34},
                          {dayOf(2026, 12, 13, 0, 0, 1), 0.0}};
    const Points want2 = {{want1[0].x(), 45.12}, {want1[1].x(), 45.67}, {want1[2].x(), 100.0}};
    // Both dialects, the spreadsheet one as a Polish and an English desktop writes it.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Three dialect files, each read under two locales: six reads that must all give the same
    // points.
    for (const QByteArray &bytes : {csv, file(CsvDialect::spreadsheet(Polish)), file(CsvDialect::spreadsheet(english))})
        for (const QLocale &locale : {Polish, english}) {
            const ChartFileResult r = readChartFile(bytes, locale);
            QVERIFY2(r.errorMessage.isEmpty(), qPrintable(r.errorMessage + " in " + QString::fromUtf8(bytes.left(120))));
            QVERIFY(r.companionCsv);
            QCOMPARE(r.dataLines, 3);
            COMPARE_POINTS(r.series1, want1);
            COMPARE_POINTS(r.series2, want2);
        }
    // The Polish spreadsheet dialect separates fields with ';', writes a decimal comma, and puts
    // the offset in its own field.
    QVERIFY(file(CsvDialect::spreadsheet(Polish)).contains("\n2026-12-12 23:59:59;UTC+01:00;2;1234;12,34;"));
    // A row whose time is not the log's names it, as any failed time does.
    const ChartFileResult bad = readChartFile(csv + "2026-12-13 00:00:02,4,1234,1.00,2.00\r\n", Polish);
    // The appended row's time lacks the offset field the log writes, so it fails, and the three
    // earlier points stay.
    QCOMPARE(bad.errorMessage, QStringLiteral("'2026-12-13 00:00:02' is not a valid time"));
    QCOMPARE(bad.series1.size(), 3);
    // Another file whose first line merely starts alike keeps the fixed positions.
    const ChartFileResult other = readChartFile("Date and time,x\r\nb\r\n7\t10:15:20\t1234\t4567\r\n", Polish);
    // A matching start of the first line is not enough to make a file a companion CSV. The file
    // reads as a chart file with two header lines.
    QVERIFY(!other.companionCsv);
    COMPARE_POINTS(other.series1, (Points{{At101520, 1234}}));

    // In the chart: live points stay, the loaded span shows with its days.
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("jrt1.csv"), csv));
    ChartView chart;
    // The widget is given a size so the axis has room to lay out tick labels.
    chart.resize(753, 537);
    for (int i = 0; i < 5; ++i)
        chart.addCyclePoints(46368.5 + i / 86400.0, {10, 25, 1, 2, 0, 3, 20});
    ChartFileLoader loader;
    connect(&loader, &ChartFileLoader::pointsReady, &chart, &ChartView::addLoadedPoints);
    chart.beginLoad();
    const LoadOutcome out = loadFile(loader, dir.filePath("jrt1.csv"));
    QCOMPARE(out.message, QString());
    chart.endLoad(out.dataLines);
    chart.replotNow();
    QCOMPARE(chart.plot()->xAxis->range().lower, want1.first().x());
    QCOMPARE(chart.plot()->xAxis->range().upper, want1.last().x());
    const QVector<QString> labels = chart.plot()->xAxis->tickVectorLabels();
    // The loaded span crosses into 13 December, and some tick label must name that day as "13.12".
    QVERIFY2(std::any_of(labels.begin(), labels.end(), [](const QString &l) { return l.contains("13.12"); }),
             qPrintable(QStringList(labels.begin(), labels.end()).join(u'|')));
    QCOMPARE(chart.series(0).size(), std::size_t(5));
}

// Two earlier runs' files and the current one: only this instrument's rows
// inside the span come back, oldest file first, in the chart's series and
// units, with a restart mark where the second run began; rows of the
// current run (from the start on) and a row still being written do not.
void TestChartFile::historyReadsThisInstrumentsEarlierRows()
{
    QTemporaryDir dir;
    // Both runs are this instrument's. Only older adds a row of serial 999 and a row before the
    // span.
    QByteArray older = companionHeader(), newer = companionHeader(), current = companionHeader();
    older += csvRow(warsaw(2026, 12, 11, 8, 0, 0), 1, 1234, 100, 5000);   // before the span
    older += csvRow(warsaw(2026, 12, 11, 12, 0, 0), 2, 1234, 200, 5000);
    older += csvRow(warsaw(2026, 12, 11, 12, 0, 1), 3, 999, 666, 5000);   // another instrument
    for (int i = 0; i < 3600; ++i)                                        // an hour
        newer += csvRow(warsaw(2026, 12, 12, 9, 0, 0).addSecs(i), i + 1, 1234, qint16(i % 500), 4000);
    // Rows of jrt1.csv. The 11:00 row and the unended last row must not come back; the 10:59:59
    // row with the value 300 must.
    current += csvRow(warsaw(2026, 12, 12, 11, 0, 0), 1, 1234, 777, 4000); // this run's
    current += csvRow(warsaw(2026, 12, 12, 10, 59, 59), 1, 1234, 300, 4000);
    current += csvRow(warsaw(2026, 12, 12, 10, 59, 59), 1, 1234, 888, 4000).chopped(2);
    // Names sort by their stamps, whatever order the files were made in.
    QVERIFY(writeFile(dir.filePath("jrt1.20261212-110000.csv"), current.left(current.indexOf('\n') + 1)));
    // The dated copy of the current run holds only its header line.
    QVERIFY(writeFile(dir.filePath("jrt1.20261212-100000.csv"), newer));
    QVERIFY(writeFile(dir.filePath("jrt1.20261211-130000.csv"), older));
    QVERIFY(writeFile(dir.filePath("jrt1.csv"), current));
    QVERIFY(writeFile(dir.filePath("jrt1.txt"), "1\t10:15:20\t1\t2\r\n"));
    QVERIFY(writeFile(dir.filePath("jrt1.csv.20261212-103000.unwritten.csv"), older)); // not a dated log
    // Dated logs come first, ordered by the stamp in their names, then jrt1.csv. The
    // ".unwritten.csv" file and the .txt log are left out.
    QCOMPARE(HistoryLoader::historyFiles(dir.path()),
             (QStringList{dir.filePath("jrt1.20261211-130000.csv"), dir.filePath("jrt1.20261212-100000.csv"),
                          dir.filePath("jrt1.20261212-110000.csv"), dir.filePath("jrt1.csv")}));

    HistoryLoader loader;
    std::array<Points, 7> got;
    QVector<double> restarts;
    int rows = -1, largest = 0;
    QString problem;
    // Batches may arrive in any number. Each one's restart marks and seven series are appended in
    // order.
    connect(&loader, &HistoryLoader::pointsReady, this, [&](const HistoryBatch &b) {
        largest = std::max(largest, int(b.series[0].size()));
        for (std::size_t i = 0; i < 7; ++i)
            got[i] += b.series[i];
        restarts += b.restarts;
    });
    connect(&loader, &HistoryLoader::finished, this, [&](int n, const QString &p) {
        rows = n;
        problem = p;
    });
    // The span is the day up to 11:00 on 12 December. It leaves out the 08:00 row of 11 December.
    const double until = dayOf(2026, 12, 12, 11, 0, 0);
    QVERIFY(loader.start(dir.path(), 1234, until - 1, until));
    QVERIFY(QTest::qWaitFor([&] { return rows >= 0; }, 20000));
    QCOMPARE(problem, QString());
    // 1 row from older, 3600 from newer and 1 from jrt1.csv give 3602.
    QCOMPARE(rows, 1 + 3600 + 1);
    QVERIFY(largest <= HistoryLoader::BatchRows); // small blocks for the window
    QCOMPARE(got[0].size(), 3602);
    QCOMPARE(got[0].front(), QPointF(dayOf(2026, 12, 11, 12, 0, 0), 2.0));
    // newer's first row has i % 500 = 0, so its dew point shows as 0.0.
    QCOMPARE(got[0][1], QPointF(dayOf(2026, 12, 12, 9, 0, 0), 0.0));
    QCOMPARE(got[0].back(), QPointF(dayOf(2026, 12, 12, 10, 59, 59), 3.0));
    // The seven series in the live chart's units.
    const double x = dayOf(2026, 12, 11, 12, 0, 0);
    // The fixed csvRow readings in units, such as ambient 2215 as 22.15 and mirror 202 (dew point
    // 200 plus 2) as 2.02.
    const std::array<double, 7> units = {2.0, 30.5, 3.5, 20.0, -0.5, 2.02, 22.15};
    for (std::size_t i = 0; i < 7; ++i)
        QCOMPARE(got[i].front(), QPointF(x, units[i]));
    // Marks at the first row of newer and at the 10:59:59 row of jrt1.csv. No mark is put before
    // the first row returned.
    QCOMPARE(restarts, (QVector<double>{dayOf(2026, 12, 12, 9, 0, 0), dayOf(2026, 12, 12, 10, 59, 59)}));
}

// Runs come back in the order of their own times, whatever their names say
// (a clock set wrong when one was put aside), in either CSV dialect, with a
// break where each run begins; a FIFO or a link among the logs is passed by
// and never waited on.
void TestChartFile::historyOrdersRunsByTheirTimes()
{
    QTemporaryDir dir, outside;
    const CsvDialect excel = CsvDialect::spreadsheet(Polish);
    // The early run is in the Polish spreadsheet dialect and the late run in the default one, so
    // both dialects must be read within one history.
    QByteArray early = companionHeader(excel), late = companionHeader();
    for (int i = 0; i < 3; ++i) {
        early += csvRow(warsaw(2026, 12, 12, 8, 0, i), i + 1, 1234, qint16(100 + i), 4000, excel);
        late += csvRow(warsaw(2026, 12, 12, 9, 0, i), i + 1, 1234, qint16(200 + i), 4000);
    }
    // The later run under the earlier name.
    QVERIFY(writeFile(dir.filePath("jrt1.20261212-073000.csv"), late));
    // The names contradict the times: the 08:00 run carries the later stamp.
    QVERIFY(writeFile(dir.filePath("jrt1.20261212-093000.csv"), early));
    QVERIFY(writeFile(outside.filePath("theirs.csv"), late));
    // A link under a dated name pointing outside the folder. Its rows are the late run again and
    // must not appear a second time.
    QVERIFY(QFile::link(outside.filePath("theirs.csv"), dir.filePath("jrt1.20261212-100000.csv")));
    // A FIFO named jrt1.csv must be passed by, or the load would block and never finish.
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("jrt1.csv")).constData(), 0600), 0);

    HistoryLoader loader;
    Points got;
    QVector<double> restarts;
    int rows = -1;
    connect(&loader, &HistoryLoader::pointsReady, this, [&](const HistoryBatch &b) {
        got += b.series[0];
        restarts += b.restarts;
    });
    connect(&loader, &HistoryLoader::finished, this, [&](int n, const QString &) { rows = n; });
    const double until = dayOf(2026, 12, 12, 11, 0, 0);
    QVERIFY(loader.start(dir.path(), 1234, until - 1, until));
    QVERIFY(QTest::qWaitFor([&] { return rows >= 0; }, 20000));
    // Only the two real runs' 6 rows are returned: nothing from the link or the FIFO.
    QCOMPARE(rows, 6);
    COMPARE_POINTS(got, (Points{{dayOf(2026, 12, 12, 8, 0, 0), 1.0},
                                {dayOf(2026, 12, 12, 8, 0, 1), 1.01},
                                {dayOf(2026, 12, 12, 8, 0, 2), 1.02},
                                {dayOf(2026, 12, 12, 9, 0, 0), 2.0},
                                {dayOf(2026, 12, 12, 9, 0, 1), 2.01},
                                {dayOf(2026, 12, 12, 9, 0, 2), 2.02}}));
    // One mark, where the later run begins, and none before the first row.
    QCOMPARE(restarts, (QVector<double>{dayOf(2026, 12, 12, 9, 0, 0)}));
}

// QTEST_MAIN creates an application object, which the ChartView widgets need.
QTEST_MAIN(TestChartFile)
#include "tst_chartfile.moc"
