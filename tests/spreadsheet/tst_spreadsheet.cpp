// The spreadsheet dialect of jrt1.csv opened by a real spreadsheet: LibreOffice
// Calc, headless, under a Polish and an English locale, converts the file to
// a flat OpenDocument sheet, and every cell's type is read back from it.

#include "CompanionCsv.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QUrl>
#include <QXmlStreamReader>

using namespace qvt;

namespace {

struct Cell
{
    QString type; // office:value-type: float, date, string; empty for an empty cell
    QString text;
};

// The rows of the first table of a flat OpenDocument sheet.
QList<QList<Cell>> sheetRows(const QString &path)
{
    QFile f(path);
    QList<QList<Cell>> rows;
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    QXmlStreamReader xml(&f);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.qualifiedName() == QLatin1String("table:table-row")) {
            rows.append(QList<Cell>());
        } else if (xml.qualifiedName() == QLatin1String("table:table-cell") && !rows.isEmpty()) {
            Cell c;
            c.type = xml.attributes().value(QLatin1String("office:value-type")).toString();
            const int repeat = xml.attributes().value(QLatin1String("table:number-columns-repeated")).toInt();
            c.text = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            for (int i = 0; i < std::max(repeat, 1); ++i)
                rows.last().append(c);
        }
    }
    return rows;
}

} // namespace

class TestSpreadsheet : public QObject
{
    Q_OBJECT

    QString m_soffice;
    QTemporaryDir m_profile;

private slots:
    void initTestCase()
    {
        m_soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (m_soffice.isEmpty())
            QSKIP("LibreOffice Calc is not installed (Debian: apt-get install libreoffice-calc); "
                  "the spreadsheet dialect is not checked in a spreadsheet here");
    }

    // Every time a date, every number a number, the offset and the texts as
    // texts, a text that would start a formula kept as text.
    void calcReadsTheSpreadsheetDialect_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("language"); // the import's language, as LibreOffice numbers them
        QTest::newRow("pl_PL.UTF-8") << "pl_PL.UTF-8" << 1045;
        QTest::newRow("en_US.UTF-8") << "en_US.UTF-8" << 1033;
    }
    void calcReadsTheSpreadsheetDialect()
    {
        QFETCH(QString, locale);
        QFETCH(int, language);
        const CsvDialect dialect = CsvDialect::spreadsheet(QLocale(locale.section(QLatin1Char('.'), 0, 0)));
        QCOMPARE(dialect.separator, locale.startsWith(QLatin1String("pl")) ? ';' : ',');

        Reading row;
        row.time = QDateTime(QDate(2026, 12, 13), QTime(19, 8, 36), QTimeZone(3600));
        row.sampleCount = 17;
        row.serial = 4242;
        row.telemetry.DewPoint = -250;
        row.telemetry.RelativeHumidity = 4512;
        row.telemetry.AmbientTemperature = 2215;
        row.telemetry.MirrorTemperature = -248;
        row.telemetry.HeadTemperature = 3050;
        row.telemetry.MirrorCondensation = 35;
        row.pressureSource = PressureSource::Instrument;
        row.pressureHpa = 1013.25;
        row.quantities = humidity::compute({humidity::PointKind::DewPoint, -2.5, 22.15, 1013.25});
        Reading later = row;
        later.time = row.time.addSecs(1);
        later.sampleCount = 18;
        later.plausible = false; // a text in the last column

        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("jrt1.csv"));
        {
            QFile f(csv);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(companionHeader(dialect) + companionRow(row, dialect) + companionRow(later, dialect));
        }
        QProcess calc;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), locale);
        env.insert(QStringLiteral("LANG"), locale);
        calc.setProcessEnvironment(env);
        calc.start(m_soffice, {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                               QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(m_profile.path()).toString(),
                               QStringLiteral("--infilter=CSV:%1,34,76,1,,%2").arg(int(dialect.separator)).arg(language),
                               QStringLiteral("--convert-to"), QStringLiteral("fods"), QStringLiteral("--outdir"),
                               dir.path(), csv});
        QVERIFY(calc.waitForStarted(30000));
        QVERIFY2(calc.waitForFinished(300000), "LibreOffice did not finish");
        const QList<QList<Cell>> rows = sheetRows(dir.filePath(QStringLiteral("jrt1.fods")));
        QVERIFY2(rows.size() >= 3, qPrintable(QString::fromLocal8Bit(calc.readAllStandardError())));
        const QList<Cell> &header = rows[0];
        QCOMPARE(header.value(0).text, QStringLiteral("Date and time (local)"));
        QCOMPARE(header.value(1).text, QStringLiteral("UTC offset"));
        int numbers = 0;
        for (int r = 1; r <= 2; ++r) {
            const QList<Cell> &cells = rows[r];
            QCOMPARE(cells.value(0).type, QStringLiteral("date"));
            QCOMPARE(cells.value(1).type, QStringLiteral("string"));
            QCOMPARE(cells.value(1).text, QStringLiteral("UTC+01:00"));
            for (int c = 2; c < header.size(); ++c) {
                const QString name = header[c].text;
                const Cell cell = cells.value(c);
                if (name == QLatin1String("Pressure source") || name == QLatin1String("Humidity not computed because")) {
                    QVERIFY2(cell.type.isEmpty() || cell.type == QLatin1String("string"), qPrintable(name + ": " + cell.type));
                    continue;
                }
                if (cell.type.isEmpty())
                    continue; // no value (the implausible row's quantities)
                QVERIFY2(cell.type == QLatin1String("float"), qPrintable(name + ": " + cell.type + " " + cell.text));
                ++numbers;
            }
        }
        QVERIFY(numbers > 30);
    }

    // The guard the spreadsheet dialect puts before a text from outside.
    void formulaTextsAreGuarded()
    {
        const CsvDialect excel = CsvDialect::spreadsheet(QLocale(QLocale::Polish, QLocale::Poland));
        QCOMPARE(csvTextField(QStringLiteral("=HYPERLINK(\"x\")"), excel), QByteArray("\"'=HYPERLINK(\"\"x\"\")\""));
        QCOMPARE(csvTextField(QStringLiteral("+48 22"), excel), QByteArray("'+48 22"));
        QCOMPARE(csvTextField(QStringLiteral("-cmd"), excel), QByteArray("'-cmd"));
        QCOMPARE(csvTextField(QStringLiteral("@SUM(A1)"), excel), QByteArray("'@SUM(A1)"));
        QCOMPARE(csvTextField(QStringLiteral("a;=b"), excel), QByteArray("\"a;=b\""));
        QCOMPARE(csvTextField(QStringLiteral("=1;2"), excel), QByteArray("\"'=1;2\""));
        QCOMPARE(csvTextField(QStringLiteral("=1"), CsvDialect::rfc4180()), QByteArray("=1"));
    }
};

QTEST_GUILESS_MAIN(TestSpreadsheet)
#include "tst_spreadsheet.moc"
