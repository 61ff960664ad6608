// The humidity quantities as the operator gets them: the companion log
// jrt1.csv, the monitor's pressure and its remembered settings, the Humidity
// page and the verdict on the Hygrometer page.

#include "CompanionCsv.h"
#include "ErrorBox.h"
#include "HumidityMonitor.h"
#include "HumidityPage.h"
#include "MainWindow.h"
#include "Session.h"
#include "SimProcess.h"
#include "UseLanguage.h"
#include "UserError.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <optional>
#include <cmath>

using namespace qvt;

namespace {

// RFC 4180 read back independently of the writer: quoted fields may hold
// commas, doubled quotes and line breaks; records end with CR LF.
QList<QStringList> parseCsv(const QByteArray &bytes, QString *error, QChar separator = u',')
{
    // Decodes the bytes as UTF-8 first, so the index counts characters of the decoded text, not
    // bytes. Works as a small state machine: field collects the current field, record the fields
    // of the current record, and fieldStarted tells whether the current field already has content
    // or a closed quoted part. On the first error it sets *error and returns only the records
    // completed so far.
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> records;
    QStringList record;
    QString field;
    qsizetype i = 0;
    // Besides marking a field in progress, this flag lets a quote open a quoted field only at a
    // field's very start, and lets the end-of-text check tell a finished record from an
    // unterminated one.
    bool fieldStarted = false;
    while (i < text.size()) {
        const QChar c = text.at(i);
        // Inside quotes a doubled quote stands for one literal quote and a lone quote closes the
        // field. For example, "say ""hi""" reads back as say "hi". Commas, CR and LF inside the
        // quotes are kept as text.
        if (!fieldStarted && c == QLatin1Char('"')) {
            ++i;
            while (true) {
                // The text ended before a closing quote. The partial field and record are dropped,
                // so the caller sees only complete records.
                if (i >= text.size()) {
                    *error = QStringLiteral("unterminated quote");
                    return records;
                }
                if (text.at(i) == QLatin1Char('"')) {
                    if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text.at(i++);
            }
            // The closed quoted field counts as started even when it was empty (""). This way a
            // following quote is rejected as a bare quote, and text that ends right here is
            // reported as lacking its CR LF.
            fieldStarted = true;
            // After a closing quote only the separator, a CR or the end of the text may follow.
            // The end of the text is left to the final check, which then fails because
            // fieldStarted is set.
            if (i < text.size() && text.at(i) != separator && text.at(i) != QLatin1Char('\r')) {
                *error = QStringLiteral("text after a closing quote");
                return records;
            }
            // The separator or CR is not consumed here. The next pass reaches it and ends the
            // field or the record.
            continue;
        }
        // Empty fields are kept, so "a,,b" gives three fields, and a record ending in a separator
        // gets an empty last field.
        if (c == separator) {
            record << field;
            field.clear();
            fieldStarted = false;
            ++i;
        } else if (c == QLatin1Char('\r')) {
            // Only CR LF ends a record. A lone CR would otherwise be silently taken as a line
            // break and hide a writer that emits the wrong ending.
            if (i + 1 >= text.size() || text.at(i + 1) != QLatin1Char('\n')) {
                *error = QStringLiteral("CR without LF");
                return records;
            }
            record << field;
            records << record;
            record.clear();
            field.clear();
            fieldStarted = false;
            i += 2;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('"')) {
            *error = QStringLiteral("bare LF or quote in an unquoted field");
            return records;
        } else {
            field += c;
            fieldStarted = true;
            ++i;
        }
    }
    // Well-formed input ends right after a CR LF, leaving no field or record in progress. Empty
    // input gives no records and no error.
    if (fieldStarted || !record.isEmpty())
        *error = QStringLiteral("last record without CR LF");
    return records;
}

// Returns an empty list whenever parsing failed, so a size or content comparison fails visibly
// instead of passing on a partial read. The reason goes to the test log.
QList<QStringList> parseOk(const QByteArray &bytes)
{
    QString error;
    const QList<QStringList> r = parseCsv(bytes, &error);
    if (!error.isEmpty())
        qWarning("CSV: %s", qPrintable(error));
    return error.isEmpty() ? r : QList<QStringList>{};
}

// The cell of the column whose header starts with name.
QString cell(const QStringList &header, const QStringList &row, const QString &name)
{
    // The first header that starts with name wins, so the prefixes used by the tests must be long
    // enough to be unambiguous. For example, "Frost [" picks the raw Frost column and not "Frost
    // point", and "Relative humidity [%]" avoids "Relative humidity over water".
    for (int i = 0; i < header.size() && i < row.size(); ++i)
        if (header.at(i).startsWith(name))
            return row.at(i);
    // A missing column gives a visible placeholder rather than an empty string. Otherwise the
    // checks that expect an empty cell would pass for a column that is not there at all.
    return QStringLiteral("<no column %1>").arg(name);
}

// Raw instrument fields with known values. Temperatures and humidity are in hundredths, as the
// readback shows: DewPoint -250 is written as -2.50 and RelativeHumidity 4512 as 45.12. The 16-bit
// extremes (-32768 and 65535) check that those values are written as they stand.
Telemetry knownTelemetry()
{
    Telemetry t;
    t.DewPoint = -250;
    t.HeadTemperature = 2550;
    t.MirrorCondensation = 255;
    t.PeltierPower = 200;
    t.RelativeHumidity = 4512;
    t.Frost = -1;
    t.AmbientTemperature = 2215;
    t.MirrorTemperature = -248;
    t.ServiceValue1 = 11;
    t.ServiceValue2 = -22;
    t.ServiceValue3 = 33;
    t.ServiceValue4 = -32768;
    t.OperatingHalfDays = 65535;
    t.OperatingHours = 5;
    t.OperatingSeconds = 1200;
    return t;
}

// A reading as the cycle makes it, at the pressure the monitor keeps in use.
Reading cycle(const HumidityMonitor &m, int n, const QDateTime &time, int dewRaw, int ambientRaw = 2215)
{
    // The sample count stands for the line number in jrt1.txt that the companion row refers to.
    Reading r;
    r.sampleCount = n;
    r.time = time;
    r.telemetry = knownTelemetry();
    r.telemetry.DewPoint = qint16(dewRaw);
    r.telemetry.AmbientTemperature = qint16(ambientRaw);
    // The quantities are computed at the pressure the monitor uses when the reading is built. A
    // reading made before a pressure change therefore keeps the old pressure, which
    // monitorPressureSource relies on.
    computeQuantities(r, m.pressureInUse()->current());
    return r;
}

// Collects the text of every label and line edit under w, at any depth. The page tests use it to
// scan everything shown for NaN or infinity and to find the unit and formula labels.
QStringList labelTexts(const QWidget *w)
{
    QStringList out;
    for (const QLabel *l : w->findChildren<QLabel *>())
        out << l->text();
    for (const QLineEdit *e : w->findChildren<QLineEdit *>())
        out << e->text();
    return out;
}

} // namespace

// Every test starts from empty remembered settings, stored in a scratch folder, so results do not
// depend on earlier runs or on the user's real settings. The page and badge tests use a Polish
// locale, so decimal commas are expected in what the page shows.
class TestHumidityUi : public QObject
{
    Q_OBJECT

private:
    // Exists for the whole run; initTestCase points every user-scope QSettings file here, and the
    // folder is removed when the test object goes.
    QTemporaryDir m_settingsDir;

    // Clears the store the monitor and window read (organisation and application both QVT10) and
    // syncs it to disk. A HumidityMonitor created next then starts from defaults.
    void wipeSettings()
    {
        QSettings s(QStringLiteral("QVT10"), QStringLiteral("QVT10"));
        s.clear();
        s.sync();
    }

private slots:
    // The zone fixes the winter and summer offsets (+01:00 and +02:00) that the ISO time checks
    // expect.
    void initTestCase()
    {
        // Local times of a known zone, and remembered settings in a scratch place.
        qputenv("TZ", "Europe/Warsaw");
        // Both the native and the INI format are redirected, because the format QSettings uses by
        // default differs between platforms.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settingsDir.path());
        const QSettings s(QStringLiteral("QVT10"), QStringLiteral("QVT10"));
        // Checked before any test writes, so a redirect that failed stops the run instead of
        // touching real settings.
        QVERIFY2(s.fileName().startsWith(m_settingsDir.path()), qPrintable(s.fileName()));
    }

    // Runs before each test function, so settings written by one test never reach the next.
    void init() { wipeSettings(); }

    // --- the companion log -------------------------------------------------

    // The spreadsheet dialect, read back the way a Polish spreadsheet reads
    // it (';' between fields, the locale's decimal comma), gives the very
    // numbers of the default dialect, read back with '.'; the header is the
    // same after its byte order mark; a reading out of range as well. English
    // locales keep ',' and '.', with the mark.
    void csvSpreadsheetDialect()
    {
        const QLocale pl(QLocale::Polish, QLocale::Poland);
        // With a Polish locale the spreadsheet dialect uses ';' between fields, because ',' is the
        // locale's decimal mark. The English case below keeps ',' and '.' and still writes the
        // byte order mark.
        const CsvDialect excel = CsvDialect::spreadsheet(pl);
        QCOMPARE(excel.separator, ';');
        const CsvDialect us = CsvDialect::spreadsheet(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(us.separator, ',');
        QCOMPARE(us.decimalMark, QByteArray("."));
        QVERIFY(us.byteOrderMark);
        // An unknown dialect name gives an empty result rather than a default dialect.
        QVERIFY(!CsvDialect::fromName(QStringLiteral("tsv"), pl));
        QCOMPARE(CsvDialect::fromName(QStringLiteral("rfc4180"), pl)->separator, ',');

        Reading row;
        row.time = QDateTime(QDate(2026, 12, 12), QTime(10, 15, 20), QTimeZone(3600));
        row.sampleCount = 17;
        row.serial = 4242;
        row.telemetry = knownTelemetry();
        row.pressureSource = PressureSource::Instrument;
        row.pressureHpa = 1000.0;
        row.quantities = humidity::compute({humidity::PointKind::DewPoint, -2.5, 22.15, 1000.0});
        Reading outside = row;
        // A dew point of 30 °C above an ambient of 22.15 °C puts this row out of range. The
        // dialects are then also compared on rows whose computed cells are empty.
        outside.quantities = humidity::compute({humidity::PointKind::DewPoint, 30.0, 22.15, 1000.0});
        QVERIFY(!outside.quantities.ok());

        const QByteArray bom("\xEF\xBB\xBF");
        const QByteArray xlHeader = companionHeader(excel);
        QVERIFY(xlHeader.startsWith(bom));
        QString error;
        // The default header carries no byte order mark, so it is parsed as is. If it had one, the
        // mark would become part of the first header and the comparison of plain[0][0] would fail.
        const QList<QStringList> plain = parseCsv(companionHeader() + companionRow(row) + companionRow(outside), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The three mark bytes are stripped before parsing with ';', so the header texts can be
        // compared with the default dialect's.
        const QList<QStringList> xl = parseCsv(xlHeader.mid(3) + companionRow(row, excel) + companionRow(outside, excel), &error, u';');
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(xl.size(), 3);
        // The time as spreadsheets read a date, its offset in a column of its own.
        QCOMPARE(xl[0].mid(0, 2), (QStringList{"Date and time (local)", "UTC offset"}));
        QCOMPARE(plain[0][0], QStringLiteral("Date and time (ISO 8601 local with UTC offset)"));
        // The spreadsheet dialect splits the time into two columns, so every later column is
        // shifted by one. Column c of the default file matches column c + 1 of the spreadsheet
        // file.
        QCOMPARE(xl[0].mid(2), plain[0].mid(1));
        QCOMPARE(xl[1].mid(0, 2), (QStringList{"2026-12-12 10:15:20", "UTC+01:00"}));
        QCOMPARE(plain[1][0], QStringLiteral("2026-12-12T10:15:20+01:00"));
        int numbers = 0;
        // Column 0, the time, is skipped here; it was checked separately above.
        for (int r = 1; r < 3; ++r) {
            QCOMPARE(xl[r].size(), plain[r].size() + 1);
            for (int c = 1; c < plain[r].size(); ++c) {
                bool isNumber = false;
                // A cell that the C locale reads as a number is compared by value. Anything else,
                // such as empty cells and texts, must be byte-for-byte the same in both dialects.
                const double v = QLocale::c().toDouble(plain[r][c], &isNumber);
                if (!isNumber) {
                    QCOMPARE(xl[r][c + 1], plain[r][c]);
                    continue;
                }
                bool ok = false;
                // The Polish locale reads the decimal comma. Reading both files to the same value
                // shows that only the decimal mark differs, not the digits.
                QCOMPARE(pl.toDouble(xl[r][c + 1], &ok), v);
                QVERIFY2(ok, qPrintable(xl[r][c + 1]));
                ++numbers;
            }
        }
        // Two rows with more than 30 numeric cells between them show that the value comparison
        // really ran on the numeric columns and was not skipped as text.
        QVERIFY(numbers > 30);
        // A dew point of -250 hundredths is written with two decimals and the comma mark in this
        // dialect.
        QCOMPARE(cell(xl[0], xl[1], QStringLiteral("Dew point")), QStringLiteral("-2,50"));
    }

    void csvRowReadsBack()
    {
        // A decimal comma in the locale must not reach the file.
        QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
        Reading row;
        row.time = QDateTime(QDate(2026, 12, 12), QTime(10, 15, 20), QTimeZone(3600));
        row.sampleCount = 17;
        row.serial = 4242;
        row.telemetry = knownTelemetry();
        row.pressureSource = PressureSource::Instrument;
        row.pressureHpa = 1000.0;
        humidity::Reading in;
        in.pointC = -2.5;
        in.ambientC = 22.15;
        in.pressureHpa = 1000.0;
        row.quantities = humidity::compute(in);
        QVERIFY(row.quantities.ok());

        const QList<QStringList> csv = parseOk(companionHeader() + companionRow(row));
        QLocale::setDefault(QLocale::c());
        QCOMPARE(csv.size(), 2);
        const QStringList &h = csv[0], &r = csv[1];
        // The header and the row have the same number of fields, so cell() cannot pair a header
        // with a field from another column.
        QCOMPARE(h.size(), companionColumnCount());
        QCOMPARE(r.size(), companionColumnCount());
        // Every header names its unit.
        for (const char *name : {"Dew point [°C]", "Relative humidity [%]", "Ambient temperature [°C]",
                                 "Mirror temperature [°C]", "Head temperature [°C]", "Pressure [hPa]",
                                 "Vapour pressure [hPa]", "Frost point [°C]", "Absolute humidity [g/m³]",
                                 "Mixing ratio [g/kg]", "Volume ratio [ppmV]", "Specific humidity [g/kg]"})
            QVERIFY2(h.contains(QString::fromUtf8(name)), name);

        QCOMPARE(r[0], QStringLiteral("2026-12-12T10:15:20+01:00"));
        QCOMPARE(cell(h, r, QStringLiteral("Line in jrt1.txt")), QStringLiteral("17"));
        QCOMPARE(cell(h, r, QStringLiteral("Serial number")), QStringLiteral("4242"));
        // Measured temperatures are written with a '.' and two decimals, even though the default
        // locale used a comma while writing.
        QCOMPARE(cell(h, r, QStringLiteral("Dew point")), QStringLiteral("-2.50"));
        QCOMPARE(cell(h, r, QStringLiteral("Relative humidity [%]")), QStringLiteral("45.12"));
        QCOMPARE(cell(h, r, QStringLiteral("Ambient temperature")), QStringLiteral("22.15"));
        QCOMPARE(cell(h, r, QStringLiteral("Mirror temperature")), QStringLiteral("-2.48"));
        QCOMPARE(cell(h, r, QStringLiteral("Head temperature")), QStringLiteral("25.50"));
        QCOMPARE(cell(h, r, QStringLiteral("Mirror condensation")), QStringLiteral("255"));
        QCOMPARE(cell(h, r, QStringLiteral("Peltier power")), QStringLiteral("200"));
        QCOMPARE(cell(h, r, QStringLiteral("Frost [")), QStringLiteral("-1"));
        QCOMPARE(cell(h, r, QStringLiteral("Service value 2")), QStringLiteral("-22"));
        QCOMPARE(cell(h, r, QStringLiteral("Service value 4")), QStringLiteral("-32768"));
        QCOMPARE(cell(h, r, QStringLiteral("Operating half-days")), QStringLiteral("65535"));
        QCOMPARE(cell(h, r, QStringLiteral("Operating seconds")), QStringLiteral("1200"));
        // The pressure is written with no decimals when it is a whole number.
        QCOMPARE(cell(h, r, QStringLiteral("Pressure [hPa]")), QStringLiteral("1000"));
        QCOMPARE(cell(h, r, QStringLiteral("Pressure source")), QStringLiteral("instrument"));
        // The reason column is empty for a reading inside the formulas' range.
        QCOMPARE(cell(h, r, QStringLiteral("Humidity not computed")), QString());

        // The quantities, against the Magnus approximation (WMO 2008, over
        // water, 6.112 hPa, 17.62, 243.12 °C) and f(1000 hPa) ≈ 1.0044:
        // e' ≈ 5.112 hPa. Six significant digits, '.' as the point.
        const double e = 6.112 * std::exp(17.62 * -2.5 / (243.12 - 2.5)) * 1.0044;
        // Reads a cell with the C locale. A failed read gives -1e9, so every ratio check below
        // fails instead of passing by chance.
        auto number = [&](const char *name) {
            bool ok = false;
            const QString text = cell(h, r, QString::fromUtf8(name));
            const double v = text.toDouble(&ok); // C locale
            if (!ok)
                qWarning("%s: %s", name, qPrintable(text));
            return ok ? v : -1e9;
        };
        // The 0.3 % tolerance covers the gap between the Magnus approximation and the library's
        // formulas. The expected e is 6.112·exp(17.62·-2.5/240.62)·1.0044, about 5.112 hPa.
        QVERIFY(std::fabs(number("Vapour pressure") / e - 1) < 3e-3);
        QVERIFY(std::fabs(number("Mixing ratio") / (621.98 * e / (1000 - e)) - 1) < 3e-3);
        QVERIFY(std::fabs(number("Specific humidity") / (621.98 * e / (1000 - 0.37802 * e)) - 1) < 3e-3);
        QVERIFY(std::fabs(number("Volume ratio") / (1e6 * e / (1000 - e)) - 1) < 3e-3);
        // ρv = e/(Rv T), Rv = 461.5 J/(kg K)
        QVERIFY(std::fabs(number("Absolute humidity") / (e * 100 / (461.5 * (22.15 + 273.15)) * 1000) - 1) < 3e-3);
        // Relative humidity is compared in percentage points, against the ratio of the two
        // saturation pressures. The enhancement factor is divided out of e first.
        QVERIFY(std::fabs(number("Relative humidity over water") - 100 * e / 1.0044 / (6.112 * std::exp(17.62 * 22.15 / (243.12 + 22.15)))) < 0.3);
        // A frost point lies above its dew point below 0 °C: about -2.25 °C here.
        const double frost = number("Frost point");
        // Below 0 °C the frost point must lie a little above the dew point of -2.5 °C. The window
        // of -2.35 to -2.15 °C brackets the expected value of about -2.25 °C.
        QVERIFY2(frost > -2.35 && frost < -2.15, qPrintable(QString::number(frost)));
        // Written to six significant digits: the values agree with the library's to that.
        QVERIFY(std::fabs(number("Mixing ratio") / row.quantities.mixingRatioGkg - 1) < 1e-5);
        QVERIFY(std::fabs(number("Specific humidity") / row.quantities.specificHumidityGkg - 1) < 1e-5);
    }

    void csvRowOutOfRange_data()
    {
        QTest::addColumn<int>("dewRaw");
        QTest::addColumn<int>("ambientRaw");
        QTest::addColumn<double>("pressure");
        QTest::addColumn<QString>("reason");
        // A dew point of 25.00 °C over an ambient of 20.00 °C. Each row expects the library's own
        // English reason text in the file.
        QTest::newRow("dew point above ambient") << 2500 << 2000 << 1013.25
                                                 << QString::fromUtf8(humidity::rangeText(humidity::Range::PointAboveAmbient, humidity::Language::English).data());
        // A dew point of -150.00 °C is below the -100 °C end of the formulas.
        QTest::newRow("dew point below -100") << -15000 << 2000 << 1013.25
                                              << QString::fromUtf8(humidity::rangeText(humidity::Range::PointTooLow, humidity::Language::English).data());
        // A pressure of zero stands for none read: the source stays unset and the reason is the
        // non-positive pressure.
        QTest::newRow("no pressure") << -250 << 2000 << 0.0
                                     << QString::fromUtf8(humidity::rangeText(humidity::Range::PressureNotPositive, humidity::Language::English).data());
    }

    void csvRowOutOfRange()
    {
        QFETCH(int, dewRaw);
        QFETCH(int, ambientRaw);
        QFETCH(double, pressure);
        QFETCH(QString, reason);
        Reading row;
        // An offset of minus five and a half hours checks that a negative offset with half-hours
        // is written as -05:30.
        row.time = QDateTime(QDate(2026, 7, 1), QTime(0, 0, 0), QTimeZone(-(5 * 3600 + 30 * 60)));
        row.telemetry = knownTelemetry();
        row.telemetry.DewPoint = qint16(dewRaw);
        row.telemetry.AmbientTemperature = qint16(ambientRaw);
        // The pressure source is set only for a real pressure, and the source cell is expected
        // empty exactly when pressure <= 0.
        if (pressure > 0) {
            row.pressureSource = PressureSource::Instrument;
            row.pressureHpa = pressure;
        }
        humidity::Reading in;
        in.pointC = dewRaw / 100.0;
        in.ambientC = ambientRaw / 100.0;
        in.pressureHpa = pressure;
        row.quantities = humidity::compute(in);
        const QByteArray bytes = companionRow(row);
        // Lowercasing catches "NaN", "nan", "inf" and "Infinity" alike. An out-of-range reading
        // must leave its cells empty rather than print a non-finite number.
        QVERIFY(!bytes.toLower().contains("nan"));
        QVERIFY(!bytes.toLower().contains("inf"));
        const QList<QStringList> csv = parseOk(companionHeader() + bytes);
        QCOMPARE(csv.size(), 2);
        const QStringList &h = csv[0], &r = csv[1];
        QCOMPARE(r.size(), companionColumnCount());
        QCOMPARE(r[0], QStringLiteral("2026-07-01T00:00:00-05:30"));
        // Every computed quantity, the enhancement factor included, is empty when the reading is
        // out of range.
        for (const char *name : {"Vapour pressure", "Frost point", "Relative humidity over water",
                                 "Absolute humidity", "Mixing ratio", "Volume ratio", "Specific humidity",
                                 "Enhancement factor"})
            QVERIFY2(cell(h, r, QString::fromUtf8(name)).isEmpty(), name);
        QCOMPARE(cell(h, r, QStringLiteral("Humidity not computed")), reason);
        QCOMPARE(cell(h, r, QStringLiteral("Pressure source")).isEmpty(), pressure <= 0);
        // The measured dew point is still written, with two decimals, when nothing can be computed
        // from it.
        QCOMPARE(cell(h, r, QStringLiteral("Dew point")), QString::number(dewRaw / 100.0, 'f', 2));
    }

    void csvFieldsQuoteOnlyWhenNeeded()
    {
        // The texts cover a plain value, a separator, embedded quotes, a CR LF inside the field,
        // an empty field and non-ASCII characters. Joined into one record, they must read back
        // exactly.
        const QStringList texts{QStringLiteral("plain"), QStringLiteral("a,b"), QStringLiteral("say \"hi\""),
                                QStringLiteral("two\r\nlines"), QString(), QStringLiteral("ż°³")};
        QByteArray line;
        for (const QString &t : texts)
            line += (line.isEmpty() ? "" : ",") + csvField(t);
        // A field that needs no quoting is written bare, without quotes.
        QCOMPARE(csvField(QStringLiteral("plain")), QByteArray("plain"));
        QCOMPARE(parseOk(line + "\r\n"), QList<QStringList>{texts});
    }

    void isoTimeCarriesTheLocalOffset()
    {
        // Local times, as the session stamps them, in the zone set for this test:
        // winter and summer offsets.
        QCOMPARE(isoDateTimeWithOffset(QDateTime(QDate(2026, 12, 12), QTime(10, 15, 20))),
                 QStringLiteral("2026-12-12T10:15:20+01:00"));
        // A summer time in the same zone gets +02:00, so the offset comes from the date and not
        // from a fixed value.
        QCOMPARE(isoDateTimeWithOffset(QDateTime(QDate(2026, 7, 1), QTime(23, 59, 59))),
                 QStringLiteral("2026-07-01T23:59:59+02:00"));
        // UTC is written as +00:00, not as Z, keeping one form for the regular expression used
        // against the emulator.
        QCOMPARE(isoDateTimeWithOffset(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc())),
                 QStringLiteral("2026-01-02T03:04:05+00:00"));
    }

    void csvFileKeepsRowsAndMakesADeletedFileAgain()
    {
        QTemporaryDir top;
        const QString folder = top.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(folder));
        const QDir dir(folder);
        // The companion file sits beside the log in the same folder, with .csv in place of .txt.
        const QString path = CompanionCsvFile::pathBeside(dir.filePath(QStringLiteral("jrt1.txt")));
        QCOMPARE(path, dir.filePath(QStringLiteral("jrt1.csv")));
        // A file left from an earlier run. After create() the contents are only the header and the
        // new row, so create() replaces the file rather than appending to it.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old contents\r\n");
        old.close();

        CompanionCsvFile file(path);
        file.create();
        QVERIFY(file.append("1\r\n").ok());
        auto contents = [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
        };
        QCOMPARE(contents(), companionHeader() + "1\r\n");

        // The file cannot be written (its folder is gone): rows are kept.
        QVERIFY(QDir(folder).removeRecursively());
        // While the file cannot be written, each append reports failure and keeps its row.
        // pending() counts the kept rows.
        QVERIFY(!file.append("2\r\n").ok());
        QVERIFY(!file.append("3\r\n").ok());
        QCOMPARE(file.pending(), std::size_t(2));
        // Back again: the file is made anew, header first, the kept rows in order.
        QVERIFY(QDir().mkpath(folder));
        // The first append that succeeds again remakes the file: header first, then the kept rows
        // in order, then the new one. It flags this with remade.
        const LogStatus back = file.append("4\r\n");
        QVERIFY(back.ok());
        QVERIFY(back.remade);
        QCOMPARE(file.pending(), std::size_t(0));
        QCOMPARE(contents(), companionHeader() + "2\r\n3\r\n4\r\n");

        // Unlike append, create() in a folder that does not exist throws a UserError instead of
        // keeping the rows.
        CompanionCsvFile bad(top.filePath(QStringLiteral("no/such/folder/jrt1.csv")));
        QVERIFY_THROWS_EXCEPTION(UserError, bad.create());
    }

    // --- the monitor ------------------------------------------------------

    void monitorPressureSource()
    {
        HumidityMonitor m;
        // With no pressure source, readings are out of range for a non-positive pressure, as the
        // first reading below shows.
        QCOMPARE(m.pressureSource(), PressureSource::None);
        const QDateTime t0(QDate(2026, 3, 1), QTime(12, 0));
        HumidityReading h = m.add(cycle(m, 1, t0, -250));
        QCOMPARE(h.quantities.range, humidity::Range::PressureNotPositive);
        // The instrument's DewPoint is a dew point: below 0 °C it has a frost point above it.
        QCOMPARE(h.dewPointC, -2.5);

        QSignalSpy changed(&m, &HumidityMonitor::pressureChanged);
        // The instrument's value is in hundredths of a bar, so 100 becomes 1000 hPa. The change is
        // announced once through pressureChanged.
        m.setInstrumentPressure(100); // hundredths of a bar
        QCOMPARE(m.pressureSource(), PressureSource::Instrument);
        QCOMPARE(m.pressureHpa(), 1000.0);
        QCOMPARE(changed.size(), 1);
        // A reading keeps the pressure it was made at: nothing is computed again.
        QCOMPARE(m.latest().quantities.range, humidity::Range::PressureNotPositive);
        // The next reading carries the new pressure, for every consumer.
        m.add(cycle(m, 2, t0.addSecs(1), -250));
        // Reading 2 is built after the change, so cycle() picks up 1000 hPa and the quantities are
        // computed.
        QVERIFY(m.latest().quantities.ok());
        QVERIFY(m.latest().quantities.hasFrostPoint);
        QVERIFY(m.latest().quantities.frostPointC > -2.5);
        const double mixingAt1bar = m.latest().quantities.mixingRatioGkg;

        QVERIFY(m.setOperatorPressureHpa(5000));
        QCOMPARE(m.pressureSource(), PressureSource::Operator);
        m.add(cycle(m, 3, t0.addSecs(2), -250));
        QCOMPARE(m.latest().pressureSource, PressureSource::Operator);
        // The mixing ratio goes roughly as e'/p, so five times the pressure gives about a fifth of
        // it. The enhancement factor rises from about 1.0044 to 1.0173, giving about 0.203, inside
        // the 0.01 tolerance.
        QVERIFY(std::fabs(m.latest().quantities.mixingRatioGkg / mixingAt1bar - 0.2) < 0.01);
        // A settings read meanwhile does not displace the operator's value.
        m.setInstrumentPressure(105);
        QCOMPARE(m.pressureHpa(), 5000.0);
        // Values below 10 hPa, above 20000 hPa, NaN and infinity are refused, and the operator's
        // 5000 hPa stays in use.
        for (double bad : {0.0, 5.0, 25000.0, std::nan(""), double(INFINITY)}) {
            QVERIFY(!m.setOperatorPressureHpa(bad));
            QCOMPARE(m.pressureHpa(), 5000.0);
        }
        // Clearing the override falls back to the instrument value received meanwhile: 105
        // hundredths, that is 1050 hPa.
        m.clearOperatorPressure();
        QCOMPARE(m.pressureSource(), PressureSource::Instrument);
        QCOMPARE(m.pressureHpa(), 1050.0);
        // The reading that add returns carries the pressure it was computed at and its sample
        // count.
        h = m.add(cycle(m, 4, t0.addSecs(3), -250));
        QCOMPARE(h.pressureHpa, 1050.0);
        QCOMPARE(h.sampleCount, 4);
    }

    // Each monitor lives in its own scope, so the settings it wrote are read only by a fresh
    // monitor created after it.
    void monitorRemembersBetweenRuns()
    {
        humidity::StabilityLimits limits;
        limits.windowSeconds = 1200;
        limits.maxDriftPerHour = 0.2;
        limits.maxStdDev = 0.01;
        {
            HumidityMonitor m;
            QVERIFY(m.setOperatorPressureHpa(2500.5));
            QVERIFY(m.setLimits(limits));
            humidity::StabilityLimits bad = limits;
            bad.windowSeconds = -1;
            // A limit set that is refused is not stored: the next monitor still finds a window of
            // 1200 s.
            QVERIFY(!m.setLimits(bad));
        }
        {
            HumidityMonitor m;
            QCOMPARE(m.pressureSource(), PressureSource::Operator);
            QCOMPARE(m.pressureHpa(), 2500.5);
            QCOMPARE(m.limits().windowSeconds, 1200.0);
            QCOMPARE(m.limits().maxDriftPerHour, 0.2);
            QCOMPARE(m.limits().maxStdDev, 0.01);
            // Clearing the operator pressure is remembered too, so the next monitor starts with no
            // pressure source at all, while the limits stay remembered.
            m.clearOperatorPressure();
        }
        {
            HumidityMonitor m;
            QCOMPARE(m.pressureSource(), PressureSource::None);
            QCOMPARE(m.limits().windowSeconds, 1200.0);
        }
        // A settings file edited into nonsense gives the defaults, not a broken tracker.
        {
            QSettings s(QStringLiteral("QVT10"), QStringLiteral("QVT10"));
            // A pressure that is not a number is dropped. A negative window makes the monitor take
            // all three default limits, 600 s, 0.10 and 0.05, even though the drift and spread
            // stored earlier were valid.
            s.setValue(QStringLiteral("humidity/operatorPressureHpa"), QStringLiteral("lots"));
            s.setValue(QStringLiteral("humidity/windowSeconds"), -5);
        }
        HumidityMonitor m;
        QCOMPARE(m.pressureSource(), PressureSource::None);
        QCOMPARE(m.limits().windowSeconds, 600.0);
        QCOMPARE(m.limits().maxDriftPerHour, 0.10);
        QCOMPARE(m.limits().maxStdDev, 0.05);
    }

    // --- the page -----------------------------------------------------------

    void pageShowsNoNanForOutOfRange_data()
    {
        QTest::addColumn<int>("dewRaw");
        QTest::addColumn<int>("ambientRaw");
        // A pressure of -1 means setInstrumentPressure is never called; 0 and negative values are
        // pressures read from the block.
        QTest::addColumn<int>("pressure"); // hundredths of a bar, 0: none read
        QTest::addColumn<int>("range");
        QTest::newRow("no pressure yet") << -250 << 2215 << -1 << int(humidity::Range::PressureNotPositive);
        QTest::newRow("pressure 0 in the block") << -250 << 2215 << 0 << int(humidity::Range::PressureNotPositive);
        QTest::newRow("negative pressure") << -250 << 2215 << -100 << int(humidity::Range::PressureNotPositive);
        QTest::newRow("dew point above ambient") << 3000 << 2000 << 100 << int(humidity::Range::PointAboveAmbient);
        QTest::newRow("dew point -150") << -15000 << 2000 << 100 << int(humidity::Range::PointTooLow);
        QTest::newRow("ambient 150") << 2000 << 15000 << 100 << int(humidity::Range::AmbientOutOfRange);
        // The 16-bit extremes give a dew point of -327.68 °C and 327670 hPa. The reported range is
        // the pressure one, so the pressure check is expected to win when several inputs are out.
        QTest::newRow("extremes") << -32768 << 32767 << 32767 << int(humidity::Range::PressureOutOfRange);
    }

    void pageShowsNoNanForOutOfRange()
    {
        QFETCH(int, dewRaw);
        QFETCH(int, ambientRaw);
        QFETCH(int, pressure);
        QFETCH(int, range);
        HumidityMonitor m;
        HumidityPage page(m, QLocale(QLocale::Polish, QLocale::Poland));
        StabilityBadge badge(m, QLocale(QLocale::Polish, QLocale::Poland));
        if (pressure >= 0)
            m.setInstrumentPressure(qint16(pressure));
        const QDateTime t0(QDate(2026, 3, 1), QTime(12, 0));
        // Fifteen readings 30 s apart, so that the badge also has enough samples to form a verdict
        // text.
        for (int i = 0; i < 15; ++i)
            m.add(cycle(m, i + 1, t0.addSecs(30 * i), dewRaw, ambientRaw));
        QCOMPARE(int(m.latest().quantities.range), range);
        // The badge's text is scanned along with every label and edit on the page.
        for (const QString &t : labelTexts(&page) + QStringList{badge.text()}) {
            QVERIFY2(!t.contains(QLatin1String("nan"), Qt::CaseInsensitive), qPrintable(t));
            QVERIFY2(!t.contains(QLatin1String("inf"), Qt::CaseInsensitive), qPrintable(t));
        }
        const QString reason = QString::fromUtf8(humidity::rangeText(humidity::Range(range), humidity::Language::Polish).data());
        QVERIFY2(page.findChild<QLabel *>(QStringLiteral("HumidityRangeReason"))->text().contains(reason),
                 qPrintable(reason));
        // An uncomputed quantity is shown as an em dash rather than a number or an empty label.
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("HumidityMixingRatio"))->text(), QStringLiteral("—"));
    }

    // Behind another tab the page does no work per reading, yet shows the
    // latest one the moment it comes to the front.
    void aPageBehindAnotherTabCatchesUpWhenShown()
    {
        HumidityMonitor m;
        QTabWidget tabs;
        tabs.addTab(new QWidget, QStringLiteral("front"));
        // The page goes into the second tab while a plain widget is in front, so the page starts
        // hidden.
        auto *page = new HumidityPage(m, QLocale(QLocale::Polish, QLocale::Poland));
        tabs.addTab(page, page->tabCaption());
        tabs.show();
        // Waiting for the window to be exposed makes the page's hidden state real before readings
        // arrive.
        QVERIFY(QTest::qWaitForWindowExposed(&tabs));
        m.setInstrumentPressure(100);
        const QDateTime t0(QDate(2026, 3, 1), QTime(12, 0));
        auto dew = [&] { return page->findChild<QLabel *>(QStringLiteral("HumidityDewPoint"))->text(); };
        m.add(cycle(m, 1, t0, -250));
        // While the page is hidden its labels keep the placeholder, even though a reading has
        // arrived.
        QCOMPARE(dew(), QStringLiteral("—"));
        m.add(cycle(m, 2, t0.addSecs(30), -310));
        tabs.setCurrentWidget(page);
        // Brought to the front, the page shows the latest reading (-3.10 °C), not the first one it
        // missed.
        QCOMPARE(dew(), QStringLiteral("-3,10"));
        m.add(cycle(m, 3, t0.addSecs(60), -320));
        // Once visible, the page follows each new reading at once.
        QCOMPARE(dew(), QStringLiteral("-3,20"));
    }

    void pageShowsQuantitiesAndVerdict()
    {
        HumidityMonitor m;
        const QLocale pl(QLocale::Polish, QLocale::Poland);
        HumidityPage page(m, pl);
        StabilityBadge badge(m, pl);
        QCOMPARE(page.tabCaption(), QStringLiteral("Wilgotność"));
        m.setInstrumentPressure(100);
        const QDateTime t0(QDate(2026, 3, 1), QTime(12, 0));
        // 20 steady readings over 9.5 minutes: enough for a verdict in a 10-minute window.
        for (int i = 0; i < 20; ++i)
            m.add(cycle(m, i + 1, t0.addSecs(30 * i), -250));
        auto text = [&](const char *name) { return page.findChild<QLabel *>(QLatin1String(name))->text(); };
        QCOMPARE(text("HumidityDewPoint"), QStringLiteral("-2,50"));
        QCOMPARE(text("HumidityAmbientTemperature"), QStringLiteral("22,15"));
        // At 1000 hPa and a dew point of -2.5 °C the vapour pressure is about 5.11 hPa, written
        // with a decimal comma.
        QVERIFY2(text("HumidityVapourPressure").startsWith(QLatin1String("5,1")), qPrintable(text("HumidityVapourPressure")));
        // The instrument's 100 hundredths are shown both as 1000 hPa and as 1 bar.
        QVERIFY(text("HumidityPressureInUse").contains(QLatin1String("1000 hPa (1 bar)")));
        QVERIFY(text("HumidityPressureInUse").contains(QStringLiteral("z ustawień przyrządu")));
        QCOMPARE(text("HumidityVerdict"), QStringLiteral("Stabilny"));
        // The verdict needs half the window covered: it began with the sample at
        // 5 min and has held until the last one at 9.5 min.
        QCOMPARE(text("HumidityHeld"), QStringLiteral("4 min 30 s"));
        QVERIFY2(badge.text().startsWith(QLatin1String("Punkt rosy: Stabilny")), qPrintable(badge.text()));
        // Units and formulas stand beside the values.
        const QStringList all = labelTexts(&page);
        for (const char *unit : {"hPa", "g/m³", "g/kg", "ppmV", "%"})
            QVERIFY2(all.contains(QString::fromUtf8(unit)), unit);
        // The formula is shown as written, with a '.' in its constant despite the Polish locale.
        QVERIFY(all.contains(QStringLiteral("r = 0.62198·e′/(p − e′), WMO")));

        // A fast rise: not stable.
        for (int i = 20; i < 30; ++i)
            m.add(cycle(m, i + 1, t0.addSecs(30 * i), -250 + (i - 19) * 20));
        // The verdict names each limit it breaks, with the value against it.
        QCOMPARE(text("HumidityVerdict"), QStringLiteral("Niestabilny: dryf 12,0 °C/h > 0,1, odch. std. 0,694 °C > 0,05"));
        // The badge puts its verdict on one line and the broken limits on the next. Ten rises of
        // 0.2 °C every 30 s make 24 °C/h on their own, but the drift fitted over the whole window
        // includes the flat samples and comes to 12.0 °C/h.
        QVERIFY2(badge.text().startsWith(QStringLiteral("Punkt rosy: Niestabilny\ndryf 12,0 °C/h > 0,1")), qPrintable(badge.text()));
        // A falling dew point is held against the negative limit; a spread
        // within its limit is not named.
        humidity::Stability falling;
        falling.verdict = humidity::Verdict::NotStable;
        falling.driftPerHour = -1.83;
        falling.stdDev = 0.01;
        // A falling drift is checked against the negative limit, so it reads "< -0,1". The spread
        // of 0.01 is within its 0.05 limit and is not named.
        QCOMPARE(failedLimitsText(falling, m.limits(), pl), QStringLiteral("dryf -1,83 °C/h < -0,1"));
        falling.verdict = humidity::Verdict::Stable;
        // A stable verdict names no limits, whatever the values in it.
        QCOMPARE(failedLimitsText(falling, m.limits(), pl), QString());

        // A translator installed while the page is open: the page follows it.
        std::optional<UseLanguage> english(std::in_place, true);
        QVERIFY(english->ok);
        // Delivers the pending language-change event, which makes the page translate its texts.
        QCoreApplication::processEvents();
        QCOMPARE(page.tabCaption(), QStringLiteral("Humidity"));
        // Only the words change: numbers keep the decimal comma of the locale the page was built
        // with.
        QVERIFY(text("HumidityVerdict").startsWith(QStringLiteral("Not stable: drift 12,0 °C/h > 0,1")));

        // A pressure outside the formulas' range says, where it is shown,
        // that it switches the quantities off.
        m.setInstrumentPressure(9900);
        // 9900 hundredths of a bar is 99000 hPa, above the 20000 hPa end, so the pressure line
        // warns that nothing is computed.
        QVERIFY2(text("HumidityPressureInUse").contains(QStringLiteral("no quantity is computed")),
                 qPrintable(text("HumidityPressureInUse")));
        // Removing the translator brings the Polish texts back, warning included.
        english.reset();
        QCoreApplication::processEvents();
        QVERIFY(text("HumidityPressureInUse").contains(QStringLiteral("żadna wielkość nie jest obliczana")));
        m.setInstrumentPressure(100);
        QVERIFY(!text("HumidityPressureInUse").contains(QStringLiteral("żadna wielkość")));
        // Installing English a second time shows that the badge follows language changes too, not
        // only the page.
        english.emplace(true);
        QCoreApplication::processEvents();
        QVERIFY(badge.text().startsWith(QLatin1String("Dew point: Not stable")));
    }

    void pageOverrideAndLimits()
    {
        HumidityMonitor m;
        HumidityPage page(m, QLocale(QLocale::Polish, QLocale::Poland));
        m.setInstrumentPressure(100);
        QStringList errors;
        // Error messages are collected here instead of being shown in a box. The hook captures a
        // local list, so it is cleared again before the test returns.
        boxHooks().error = [&](const QString &t) { errors << t; };
        auto *edit = page.findChild<QLineEdit *>(QStringLiteral("HumidityPressureEdit"));
        auto *set = page.findChild<QPushButton *>(QStringLiteral("HumidityPressureSet"));
        auto *back = page.findChild<QPushButton *>(QStringLiteral("HumidityPressureInstrument"));
        // Returning to the instrument's pressure is offered only while an operator pressure is in
        // use.
        QVERIFY(!back->isEnabled());

        edit->setText(QStringLiteral("1013x25"));
        set->click();
        edit->setText(QStringLiteral("5"));
        set->click();
        // The two refusals come in order: first the text is not a number, then the value is
        // outside 10 to 20000 hPa. Neither changes the source.
        QCOMPARE(errors, (QStringList{QStringLiteral("Własne ciśnienie: „1013x25” nie jest liczbą; wpisz np. 31,5."),
                                      QStringLiteral("Ciśnienie musi leżeć w zakresie od 10 do 20000 hPa, a nie 5 hPa.")}));
        QCOMPARE(m.pressureSource(), PressureSource::Instrument);

        // The parser also takes '.' when the locale's decimal mark is a comma.
        edit->setText(QStringLiteral("1013.25")); // a point under a decimal comma is taken too
        set->click();
        QCOMPARE(errors.size(), 2);
        QCOMPARE(m.pressureSource(), PressureSource::Operator);
        QCOMPARE(m.pressureHpa(), 1013.25);
        QVERIFY(back->isEnabled());
        QVERIFY(page.findChild<QLabel *>(QStringLiteral("HumidityPressureInUse"))->text().contains(QLatin1String("wpisane przez operatora")));
        back->click();
        QCOMPARE(m.pressureSource(), PressureSource::Instrument);
        // Going back to the instrument uses its last value, 100 hundredths, which is 1000 hPa
        // again.
        QCOMPARE(m.pressureHpa(), 1000.0);
        QVERIFY(!back->isEnabled());

        // Limits: all checked before any is taken.
        auto *window = page.findChild<QLineEdit *>(QStringLiteral("HumidityWindowEdit"));
        auto *drift = page.findChild<QLineEdit *>(QStringLiteral("HumidityMaxDriftEdit"));
        auto *stdDev = page.findChild<QLineEdit *>(QStringLiteral("HumidityMaxStdDevEdit"));
        auto *apply = page.findChild<QPushButton *>(QStringLiteral("HumidityLimitsApply"));
        // The window is edited in minutes, so the default 600 s shows as 10. The limits use the
        // locale's comma.
        QCOMPARE(window->text(), QStringLiteral("10"));
        QCOMPARE(drift->text(), QStringLiteral("0,1"));
        QCOMPARE(stdDev->text(), QStringLiteral("0,05"));
        // A valid window with an invalid drift is refused as a whole, so the window stays at 600
        // s.
        window->setText(QStringLiteral("20"));
        drift->setText(QStringLiteral("-1"));
        apply->click();
        QCOMPARE(errors.size(), 3);
        QCOMPARE(m.limits().windowSeconds, 600.0);
        drift->setText(QStringLiteral("0,2"));
        stdDev->setText(QStringLiteral("0,02"));
        apply->click();
        QCOMPARE(errors.size(), 3);
        // With every field valid, all three limits are taken at once. The 20 minutes become 1200
        // s.
        QCOMPARE(m.limits().windowSeconds, 1200.0);
        QCOMPARE(m.limits().maxDriftPerHour, 0.2);
        QCOMPARE(m.limits().maxStdDev, 0.02);
        // Too large for a number at all: refused, not taken as 0.
        const QString huge = "1" + QString(309, '0') + ",0";
        drift->setText(huge);
        apply->click();
        QCOMPARE(errors.size(), 4);
        QVERIFY2(errors.last().startsWith(QStringLiteral("Maks. |dryf| [°C/h]: „%1” nie jest liczbą").arg(huge)),
                 qPrintable(errors.last().right(60)));
        QCOMPARE(m.limits().maxDriftPerHour, 0.2);
        drift->setText(QStringLiteral("0,2"));
        boxHooks().error = nullptr;
        // A fresh monitor reads a spread limit of 0.02, so limits applied from the page are
        // remembered.
        HumidityMonitor again;
        QCOMPARE(again.limits().maxStdDev, 0.02);
    }

    // The window's setting of the CSV dialect: kept for the next start,
    // handed to the session for the next connect, and --csv-dialect wins.
    void csvDialectSettingOfTheWindow()
    {
        QTemporaryDir dir;
        StartOptions o;
        o.dataDir = dir.path();
        {
            MainWindow w(o);
            auto *box = w.findChild<QCheckBox *>(QStringLiteral("HumidityCsvSpreadsheet"));
            QVERIFY(box);
            // With nothing stored, the spreadsheet dialect is off in both the window and its
            // session.
            QVERIFY(!box->isChecked());
            QVERIFY(!w.session().csvSpreadsheet());
            box->click();
            // Clicking the box changes the session's setting at once, for its next connect.
            QVERIFY(w.session().csvSpreadsheet());
        }
        {
            MainWindow w(o);
            // A second window, built from the same options, restores the checked box from the
            // remembered settings.
            QVERIFY(w.findChild<QCheckBox *>(QStringLiteral("HumidityCsvSpreadsheet"))->isChecked());
            QVERIFY(w.session().csvSpreadsheet());
        }
        // A dialect given on the command line wins over the remembered box: both the box and the
        // session are off, although the stored setting is on.
        o.csvDialectGiven = true; // --csv-dialect rfc4180
        MainWindow w(o);
        QVERIFY(!w.findChild<QCheckBox *>(QStringLiteral("HumidityCsvSpreadsheet"))->isChecked());
        QVERIFY(!w.session().csvSpreadsheet());
    }

    void windowHasTheFifthPageAndAFreePlaceForTheVerdict()
    {
        MainWindow w;
        auto *tabs = w.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
        QVERIFY(tabs->count() >= 5); // later pages follow it
        // The humidity page is the fifth tab, index 4, and the Hygrometer page stays at index 2.
        QCOMPARE(tabs->widget(4), static_cast<QWidget *>(w.humidityPage));
        QCOMPARE(tabs->tabText(4), QStringLiteral("Wilgotność"));
        QCOMPARE(tabs->widget(2), w.ui.TabSheet3);
        // The badge overlaps nothing the operator sees on the Hygrometer page.
        const QRect badge = w.stabilityBadge->geometry();
        // Only direct children of the Hygrometer page that are visible are checked for overlap
        // with the badge.
        for (QWidget *c : w.ui.TabSheet3->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (c == w.stabilityBadge || c->isHidden())
                continue;
            QVERIFY2(!c->geometry().intersects(badge), qPrintable(c->objectName()));
        }
        // The badge must also end inside the page's width, so it is not cut off at the right.
        QVERIFY(badge.right() < w.ui.TabSheet3->width());
    }

    // --- against the emulator -----------------------------------------------

    void companionLogGrowsADatedRowPerReply()
    {
        test::SimProcess sim;
        QTemporaryDir dir;
        SessionOptions o;
        o.ports = {sim.device()};
        o.dataDir = dir.path();
        Session s(o);
        QSignalSpy started(&s, &Session::measuringStarted);
        QSignalSpy readings(&s, &Session::humidityReading);
        s.connectInstrument();
        QVERIFY(started.wait(10000));
        // Waits for at least three readings after measuring starts, giving the log and its
        // companion several rows to compare.
        QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= 3, 10000);
        s.stop();
        QCOMPARE(s.companionPath(), dir.filePath(QStringLiteral("jrt1.csv")));
        const HumidityReading last = readings.last().at(0).value<HumidityReading>();
        QCOMPARE(last.pressureSource, PressureSource::Instrument);
        QVERIFY(last.quantities.ok());

        QFile csvFile(dir.filePath(QStringLiteral("jrt1.csv")));
        QVERIFY(csvFile.open(QIODevice::ReadOnly));
        const QList<QStringList> csv = parseOk(csvFile.readAll());
        QFile logFile(dir.filePath(QStringLiteral("jrt1.txt")));
        QVERIFY(logFile.open(QIODevice::ReadOnly));
        const QList<QByteArray> log = logFile.readAll().split('\n');
        // Splitting on '\n' leaves an empty last element after the final line break, hence the
        // minus one.
        const int logLines = int(log.size()) - 1;
        // One header plus one row per log line: the companion file has exactly as many data rows
        // as jrt1.txt has lines.
        QCOMPARE(csv.size(), logLines + 1); // the header and a row per log line
        QVERIFY(logLines >= 3);
        const QStringList &h = csv[0];
        // Each row's time must carry an explicit numeric offset, with no Z and no fractional
        // seconds.
        const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d$"));
        for (int i = 1; i < csv.size(); ++i) {
            const QStringList &r = csv[i];
            QCOMPARE(r.size(), companionColumnCount());
            QVERIFY2(iso.match(r[0]).hasMatch(), qPrintable(r[0]));
            // A row's line number must equal the first tab-separated field of the log line at the
            // same position, so rows and lines stay paired in order.
            QCOMPARE(cell(h, r, QStringLiteral("Line in jrt1.txt")), QString::fromLatin1(log[i - 1].split('\t').first()));
            QCOMPARE(cell(h, r, QStringLiteral("Serial number")), QString::number(s.version().SerialNumber));
            QCOMPARE(cell(h, r, QStringLiteral("Pressure [hPa]")), QStringLiteral("1000"));
            QVERIFY(!cell(h, r, QStringLiteral("Mixing ratio")).isEmpty());
        }
    }
};

// Unlike the formula tests, this suite builds widgets, so it needs the application object that
// QTEST_MAIN creates.
QTEST_MAIN(TestHumidityUi)
#include "tst_humidity_ui.moc"
