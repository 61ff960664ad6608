/*
 * Builds a calibration certificate for a Run. reportHtml lays out, as HTML, the lab and item
 * header, the method and traceability, a results table with one row per taken point, and each
 * point's uncertainty budgets. paintRunPlot draws the reference dew point over time, with the
 * averaging windows and each point's mean. writeReport paginates that HTML onto landscape A4 PDF
 * pages, each framed by a title band and a "page n of N" foot, then adds a final page with the
 * plot, the run file's hash and the signature lines. writeReportFiles writes the PDF first and
 * then two CSV files beside it.
 */
#include "CalibrationReport.h"

#include "FileErrors.h"
#include "StabilityTracker.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPainterPath>
#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace qvt::calibration {

namespace {

// The context of these texts in the translations.
struct ReportTexts
{
    Q_DECLARE_TR_FUNCTIONS(qvt::calibration::Report)
};

QString esc(const QString &s)
{
    return s.toHtmlEscaped();
}

QString num(double v, int decimals, const QLocale &locale)
{
    // "1 010,0" would read as two numbers in a table.
    QLocale l = locale;
    l.setNumberOptions(l.numberOptions() | QLocale::OmitGroupSeparator);
    // For example, -0.0004 with 3 decimals formats as "-0,000" in Polish and is stripped to
    // "0,000". The check rereads the digits after the sign, so -0.0006 keeps its "-0,001".
    QString s = l.toString(v, 'f', decimals);
    // "-0,000" says a sign that the value does not have.
    if (s.startsWith(l.negativeSign()) && l.toDouble(s.mid(l.negativeSign().size())) == 0.0)
        s.remove(0, l.negativeSign().size());
    return s;
}

QString sig(double v, int significant, const QLocale &l)
{
    // Zero is caught first because log10(0) is minus infinity.
    if (v == 0.0)
        return QStringLiteral("0");
    // The decimal count that leaves `significant` significant digits. For 0.01234 with 3,
    // floor(log10) is -2, so decimals = 3 − 1 + 2 = 4, giving "0,0123". For 1234 with 3 the count
    // would be -1 and is clamped to 0, giving "1234": integer digits are never cut.
    const int decimals = std::max(0, significant - 1 - int(std::floor(std::log10(std::fabs(v)))));
    return num(v, decimals, l);
}

QString dofText(double v, const QLocale &l)
{
    // Shows ∞ wherever dofShownInfinite says so; every other value gets one decimal.
    return dofShownInfinite(v) ? QStringLiteral("∞") : num(v, 1, l);
}

QString sourceText(Source s)
{
    // Each Source has its own translatable label; a value outside the enum falls through to an
    // empty string.
    switch (s) {
    case Source::Reference:
        return ReportTexts::tr("Wzorzec: świadectwo wzorcowania (U/2)");
    case Source::Resolution:
        return ReportTexts::tr("Wzorzec: rozdzielczość 0,01 °C");
    case Source::Repeatability:
        return ReportTexts::tr("Wzorzec: powtarzalność s/√n");
    case Source::Drift:
        return ReportTexts::tr("Wzorzec: dryf w oknie uśredniania");
    case Source::ReferenceDrift:
        return ReportTexts::tr("Wzorzec: dryf od ostatniego wzorcowania");
    case Source::Ambient:
        return ReportTexts::tr("Czujnik temperatury otoczenia (U/2)");
    case Source::AmbientRepeatability:
        return ReportTexts::tr("Temperatura otoczenia: powtarzalność s/√n");
    case Source::ChamberHomogeneity:
        return ReportTexts::tr("Komora: niejednorodność temperatury");
    case Source::ChamberStability:
        return ReportTexts::tr("Komora: niestabilność temperatury");
    case Source::ItemResolution:
        return ReportTexts::tr("Przyrząd wzorcowany: rozdzielczość");
    case Source::ItemRepeatability:
        return ReportTexts::tr("Przyrząd wzorcowany: powtarzalność s/√m");
    }
    return {};
}

QString durationText(double seconds)
{
    // Rounded to whole seconds, with negatives shown as 0 s. Under a minute only seconds are
    // shown; otherwise seconds are zero-padded, so 125.4 gives "2 min 05 s".
    const qint64 s = qint64(std::llround(std::max(0.0, seconds)));
    if (s < 60)
        return QStringLiteral("%1 s").arg(s);
    return QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Four-digit years in both languages: ISO 8601.
QString dateText(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("—");
}

QString dateTimeText(const QDateTime &t)
{
    // An invalid time prints as a dash, as an unfinished run's end does.
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("—");
}

QString timeText(qint64 ms)
{
    // Converted in the local zone of the machine writing the report, and the text names no zone.
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString orDash(const QString &s)
{
    // Blank or whitespace-only fields print as a dash. Any other text is kept as given, untrimmed.
    return s.trimmed().isEmpty() ? QStringLiteral("—") : s;
}

QString pressureSourceText(const QString &source)
{
    // Any other source word, including an empty one, reads as unknown.
    if (source == QLatin1String("instrument"))
        return ReportTexts::tr("ustawienie przyrządu wzorcowego, nie pomiar");
    if (source == QLatin1String("operator"))
        return ReportTexts::tr("wartość wpisana przez operatora, nie pomiar");
    return ReportTexts::tr("nieznane");
}

QString phaseText(humidity::PointKind k)
{
    return k == humidity::PointKind::FrostPoint ? ReportTexts::tr("punkt szronu") : ReportTexts::tr("punkt rosy");
}

QString phaseSymbol(humidity::PointKind k)
{
    return k == humidity::PointKind::FrostPoint ? QStringLiteral("Tf") : QStringLiteral("Td");
}

// One row per component, then the combined and expanded rows. Standard uncertainties show 3
// significant digits and sensitivities 4. Contributions and u_c get two decimals more than U: for
// the dew point, called with 3, contributions show 5 decimals and U shows 3.
QString budgetTable(const QString &title, const Budget &b, const QString &unit, const QLocale &l, int decimals)
{
    QString h = QStringLiteral("<p style=\"margin-top:4px\"><b>%1</b></p>").arg(esc(title));
    h += QStringLiteral("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\">");
    h += QStringLiteral("<tr><th>%1</th><th>%2</th><th>%3</th><th>%4</th><th>%5</th><th>%6</th></tr>")
             .arg(ReportTexts::tr("Składowa"), ReportTexts::tr("Rozkład"), ReportTexts::tr("u(xᵢ)"),
                  ReportTexts::tr("cᵢ"), ReportTexts::tr("|cᵢ|·u(xᵢ) [%1]").arg(unit), ReportTexts::tr("νᵢ"));
    for (const Component &c : b.components) {
        h += QStringLiteral("<tr><td>%1</td><td>%2</td><td align=\"right\">%3</td><td align=\"right\">%4</td>"
                            "<td align=\"right\">%5</td><td align=\"right\">%6</td></tr>")
                 .arg(esc(sourceText(c.source)),
                      c.distribution == Distribution::Normal ? ReportTexts::tr("normalny") : ReportTexts::tr("prostokątny"),
                      sig(c.standardUncertainty, 3, l), sig(c.sensitivity, 4, l), num(c.contribution(), decimals + 2, l),
                      dofText(c.degreesOfFreedom, l));
    }
    // The label spans the first four columns, so u_c falls under the contribution column and ν_eff
    // under νᵢ.
    h += QStringLiteral("<tr><td colspan=\"4\">%1</td><td align=\"right\">%2</td><td align=\"right\">%3</td></tr>")
             .arg(ReportTexts::tr("Niepewność złożona u_c; efektywna liczba stopni swobody ν_eff"),
                  num(b.combined, decimals + 2, l), dofText(b.effectiveDof, l));
    // The expanded row leaves the ν column empty; its label carries k and the unit.
    h += QStringLiteral("<tr><td colspan=\"4\"><b>%1</b></td><td align=\"right\"><b>%2</b></td><td></td></tr>")
             .arg(ReportTexts::tr("Niepewność rozszerzona U = k·u_c, k = %1 [%2]").arg(num(b.coverageFactor, 2, l), unit),
                  num(b.expanded, decimals, l));
    return h + QStringLiteral("</table>");
}

QString unitOf(Quantity q)
{
    // Every quantity other than DewPoint is labelled %RH.
    return q == Quantity::DewPoint ? QStringLiteral("°C") : QStringLiteral("%RH");
}

} // namespace

QString dewPointText(double c, const QLocale &locale)
{
    // Dew point always shows 3 decimals and relative humidity 2, in the table cells as in the
    // budget headings.
    return num(c, 3, locale);
}

QString rhText(double pct, const QLocale &locale)
{
    return num(pct, 2, locale);
}

QString quantityText(Quantity q, double v, const QLocale &locale)
{
    return q == Quantity::DewPoint ? dewPointText(v, locale) : rhText(v, locale);
}

QString certificateTitle(const Run &run)
{
    return ReportTexts::tr("Świadectwo wzorcowania nr %1").arg(orDash(run.header.certificateNumber));
}

QDate issueDate(const Run &run)
{
    // An unfinished run is dated with the current day, so its issue date follows the day it is
    // printed.
    return run.ended.isValid() ? run.ended.date() : QDate::currentDate();
}

// Builds the certificate in sections. The row lambda escapes only its key, so each value passed to
// it is escaped by the caller, with esc around user texts.
QString reportHtml(const Run &run, const ReportOptions &o)
{
    const QLocale &l = o.locale;
    const RunHeader &h = run.header;
    const LabProfile &lab = run.lab;
    QString html = QStringLiteral("<html><body style=\"font-size:8pt\">");
    html += QStringLiteral("<p align=\"center\" style=\"font-size:13pt\"><b>%1</b></p>").arg(esc(certificateTitle(run)));
    // A run with no end time is marked as a draft under the title.
    if (!run.ended.isValid())
        html += QStringLiteral("<p align=\"center\"><b>%1</b></p>")
                    .arg(ReportTexts::tr("WERSJA ROBOCZA: przebieg nie jest zakończony"));
    const auto row = [](const QString &k, const QString &v) {
        return QStringLiteral("<tr><td width=\"28%\"><b>%1</b></td><td>%2</td></tr>").arg(esc(k), v);
    };
    html += QStringLiteral("<table width=\"100%\" cellpadding=\"2\">");
    html += row(ReportTexts::tr("Laboratorium wzorcujące:"),
                esc(QStringLiteral("%1, %2").arg(orDash(lab.name), orDash(lab.address))));
    html += row(ReportTexts::tr("Numer akredytacji:"), esc(orDash(lab.accreditation)));
    html += row(ReportTexts::tr("Zleceniodawca:"), esc(orDash(h.customer)));
    // An empty place falls back to the lab's address.
    html += row(ReportTexts::tr("Miejsce wzorcowania:"), esc(orDash(lab.place.isEmpty() ? lab.address : lab.place)));
    html += row(ReportTexts::tr("Data wzorcowania:"),
                esc(QStringLiteral("%1 … %2").arg(dateTimeText(run.started), dateTimeText(run.ended))));
    html += row(ReportTexts::tr("Data wystawienia:"), esc(dateText(issueDate(run))));
    html += row(ReportTexts::tr("Warunki środowiskowe w laboratorium:"), esc(orDash(h.environment)));
    html += QStringLiteral("</table>");

    // The items, each with its own fields.
    html += QStringLiteral("<p><b>%1</b></p>").arg(ReportTexts::tr("Przedmiot wzorcowania"));
    html += QStringLiteral("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\"><tr>");
    for (const QString &x : {ReportTexts::tr("Oznaczenie"), ReportTexts::tr("Producent"), ReportTexts::tr("Typ"),
                             ReportTexts::tr("Nr seryjny"), ReportTexts::tr("Stan przy przyjęciu"),
                             ReportTexts::tr("Wielkość"), ReportTexts::tr("Rozdzielczość")})
        html += QStringLiteral("<th>%1</th>").arg(esc(x));
    html += QStringLiteral("</tr>");
    for (const InstrumentUnderTest &i : run.instruments)
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td><td>%6</td><td align=\"right\">%7</td></tr>")
                    .arg(esc(i.name), esc(orDash(i.maker)), esc(orDash(i.type)), esc(orDash(i.serial)),
                         esc(orDash(i.condition)),
                         i.quantity == Quantity::DewPoint ? ReportTexts::tr("temperatura punktu rosy/szronu")
                                                          : ReportTexts::tr("wilgotność względna"),
                         esc(QStringLiteral("%1 %2").arg(l.toString(i.resolution, 'g', 6), unitOf(i.quantity))));
    html += QStringLiteral("</table>");

    // Method, means, traceability.
    html += QStringLiteral("<table width=\"100%\" cellpadding=\"2\">");
    const humidity::StabilityLimits &st = run.stability;
    html += row(ReportTexts::tr("Metoda:"),
                esc(ReportTexts::tr("porównanie bezpośrednie z higrometrem wzorcowym z lustrem chłodzonym w komorze "
                                    "klimatycznej; w każdym punkcie odczyty wzorca uśrednione w oknie %1 po "
                                    "wygrzewaniu %2 w stanie stabilnym")
                        .arg(durationText(h.averagingSeconds), durationText(h.soakSeconds))));
    html += row(ReportTexts::tr("Kryterium stabilności:"),
                esc(ReportTexts::tr("w oknie %1: dryf punktu rosy co najwyżej %2 °C/h i odchylenie standardowe co "
                                    "najwyżej %3 °C, co najmniej %4 odczytów")
                        .arg(durationText(st.windowSeconds), num(st.maxDriftPerHour, 3, l), num(st.maxStdDev, 3, l))
                        .arg(st.minSamples)));
    html += row(ReportTexts::tr("Komora / generator:"),
                esc(QStringLiteral("%1, %2; %3")
                        .arg(orDash(run.chamber.name), orDash(run.chamber.identity),
                             ReportTexts::tr("niejednorodność ±%1 °C, niestabilność ±%2 °C")
                                 .arg(num(run.chamber.homogeneityC, 2, l), num(run.chamber.stabilityC, 2, l)))));
    html += row(ReportTexts::tr("Wzorzec:"),
                esc(ReportTexts::tr("higrometr z lustrem chłodzonym %1, numer seryjny %2, wersja %3")
                        .arg(orDash(run.identity), orDash(run.serial), orDash(run.version))));
    QStringList settings;
    for (const SettingsEntry &s : run.settingsAtStart)
        settings << QStringLiteral("%1: %2").arg(s.name, s.value);
    // All settings at the start of the run, joined with "; ", or a dash when there are none.
    html += row(ReportTexts::tr("Ustawienia wzorca:"), esc(settings.isEmpty() ? QStringLiteral("—") : settings.join(QStringLiteral("; "))));
    QString pressure = ReportTexts::tr("—");
    // The last entry named Pressure, or its translated name, wins. Without one the dash stays.
    for (const SettingsEntry &s : run.settingsAtStart)
        if (s.name == QLatin1String("Pressure") || s.name == ReportTexts::tr("Ciśnienie"))
            pressure = s.value;
    html += row(ReportTexts::tr("Ciśnienie:"),
                esc(ReportTexts::tr("%1 (%2); wilgotność względna nad wodą od ciśnienia nie zależy")
                        .arg(pressure, pressureSourceText(run.pressureSource))));
    const Certificate &rc = lab.reference;
    html += row(ReportTexts::tr("Spójność pomiarowa:"),
                esc(ReportTexts::tr("wzorzec wzorcowany przez %1, świadectwo nr %2 z %3, ważne do %4; czujnik "
                                    "temperatury otoczenia wzorcowany przez %5, świadectwo nr %6 z %7, ważne do %8. "
                                    "Wyniki są spójne z państwowymi wzorcami jednostek miar przez te świadectwa.")
                        .arg(orDash(rc.issuedBy), orDash(h.referenceCertificate.isEmpty() ? rc.number : h.referenceCertificate),
                             dateText(rc.issued), dateText(h.referenceDue.isValid() ? h.referenceDue : rc.due),
                             orDash(lab.ambient.issuedBy), orDash(lab.ambient.number), dateText(lab.ambient.issued),
                             dateText(lab.ambient.due))));
    if (!run.continues.isEmpty())
        html += row(ReportTexts::tr("Kontynuacja przebiegu:"), esc(run.continues));
    html += QStringLiteral("</table>");

    // One row per point.
    html += QStringLiteral("<p><b>%1</b></p>").arg(ReportTexts::tr("Wyniki wzorcowania"));
    html += QStringLiteral("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\" style=\"font-size:7pt\"><tr>");
    const auto th = [](const QString &text, int span = 1, int rows = 1) {
        return QStringLiteral("<th colspan=\"%1\" rowspan=\"%2\">%3</th>").arg(span).arg(rows).arg(esc(text));
    };
    // Two header rows. Point, Time and Notes span both rows; Reference spans its six sub-columns,
    // and each instrument spans four. This matches the cell count of every data row below.
    html += th(ReportTexts::tr("Punkt"), 1, 2) + th(ReportTexts::tr("Czas (okno uśredniania)"), 1, 2)
            + th(ReportTexts::tr("Wzorzec"), 6);
    for (const InstrumentUnderTest &i : run.instruments)
        html += th(QStringLiteral("%1 [%2]").arg(i.name, unitOf(i.quantity)), 4);
    html += th(ReportTexts::tr("Uwagi"), 1, 2);
    html += QStringLiteral("</tr><tr>");
    for (const QString &x : {ReportTexts::tr("Td/Tf [°C]"), ReportTexts::tr("U [°C]"), ReportTexts::tr("t [°C]"),
                             ReportTexts::tr("RH [%]"), ReportTexts::tr("U [%]"), ReportTexts::tr("n")})
        html += th(x);
    for (std::size_t i = 0; i < run.instruments.size(); ++i)
        html += th(ReportTexts::tr("wskazanie")) + th(ReportTexts::tr("błąd")) + th(ReportTexts::tr("U")) + th(ReportTexts::tr("k"));
    html += QStringLiteral("</tr>");
    // Each point is evaluated once, and the results are reused by the budget section further down.
    std::vector<PointResult> results;
    for (const TakenPoint &p : run.points)
        results.push_back(evaluate(run, p));
    for (std::size_t k = 0; k < run.points.size(); ++k) {
        const TakenPoint &p = run.points[k];
        const PointResult &r = results[k];
        // The window's first sample is shown with its date and the last with time only. A point
        // without samples shows a dash.
        const QString when = p.samples.empty() ? QStringLiteral("—")
                                               : QStringLiteral("%1<br>… %2")
                                                     .arg(timeText(p.samples.front().wallMs),
                                                          QDateTime::fromMSecsSinceEpoch(p.samples.back().wallMs)
                                                              .toString(QStringLiteral("HH:mm:ss")));
        // Eight cells, matching the Point and Time columns plus the six reference sub-columns. RH
        // and its U show a dash when the point has no RH result.
        QStringList cells{esc(p.label), when,
                          QStringLiteral("%1 %2").arg(phaseSymbol(r.phase), dewPointText(r.referenceC, l)),
                          dewPointText(r.dewPoint.expanded, l), num(r.stats.ambientC, 2, l),
                          r.hasRh ? rhText(r.rhPct, l) : QStringLiteral("—"),
                          r.hasRh ? rhText(r.rh.expanded, l) : QStringLiteral("—"), QString::number(r.stats.samples)};
        // r.instruments and run.instruments share one index; the run's entry supplies the quantity
        // and so the decimals. m is the count of the item's readings averaged.
        for (std::size_t i = 0; i < r.instruments.size(); ++i) {
            const InstrumentResult &x = r.instruments[i];
            const Quantity q = run.instruments[i].quantity;
            cells << (x.reading ? quantityText(q, *x.reading, l) + QStringLiteral(" (m = %1)").arg(x.readings.size())
                                : QStringLiteral("—"))
                  << (x.deviation ? quantityText(q, *x.deviation, l) : QStringLiteral("—"))
                  << (x.hasBudget ? quantityText(q, x.expanded, l) : QStringLiteral("—"))
                  << (x.hasBudget ? num(x.budget.coverageFactor, 2, l) : QStringLiteral("—"));
        }
        // The stability verdict and the phase always come first, then the early, interrupted and
        // out-of-table notes as they apply.
        QStringList notes{QString::fromUtf8(humidity::verdictText(
            p.stableThroughout ? humidity::Verdict::Stable : humidity::Verdict::NotStable, o.language))};
        notes << phaseText(r.phase);
        if (p.early)
            notes << ReportTexts::tr("pobrany przed czasem");
        if (p.interrupted)
            notes << ReportTexts::tr("okno przerwane (%1 z %2 odczytów)").arg(r.stats.samples).arg(p.plannedSamples);
        if (r.correction.outside)
            notes << ReportTexts::tr("poza zakresem tabeli poprawek wzorca");
        cells << notes.join(QStringLiteral("<br>"));
        html += QStringLiteral("<tr>");
        // The first two columns and the notes column stay left-aligned; every numeric cell between
        // them is aligned right.
        for (int c = 0; c < cells.size(); ++c)
            html += QStringLiteral("<td%1>%2</td>")
                        .arg(c <= 1 || c == cells.size() - 1 ? QString() : QStringLiteral(" align=\"right\""), cells[c]);
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");
    html += QStringLiteral("<p>%1</p>")
                .arg(esc(ReportTexts::tr(
                    "Błąd = wskazanie przyrządu (średnia z m odczytów) − wartość wzorca. Wartość wzorca = średnia "
                    "odczytów wzorca w oknie + poprawka ze świadectwa wzorca. Td: punkt rosy (nad wodą), Tf: punkt "
                    "szronu (nad lodem); wilgotność względna wzorca obliczona z Td lub Tf i temperatury otoczenia t "
                    "(Sonntag 1990, WMO), zawsze względem wody. U przy wzorcu: niepewność wartości wzorca; U przy "
                    "przyrządzie: niepewność jego błędu, z jego rozdzielczością, powtarzalnością i komorą.")));
    html += QStringLiteral("<p><b>%1</b></p>")
                .arg(esc(ReportTexts::tr(
                    "Podana niepewność rozszerzona pomiaru jest iloczynem niepewności standardowej pomiaru i "
                    "współczynnika rozszerzenia k, który dla rozkładu t przy efektywnej liczbie stopni swobody ν_eff "
                    "odpowiada prawdopodobieństwu rozszerzenia około 95 %. Niepewność standardową pomiaru wyznaczono "
                    "zgodnie z dokumentem EA-4/02 M.")));
    html += QStringLiteral("<p><b>%1</b></p>").arg(esc(ReportTexts::tr("Wyniki dotyczą wyłącznie przedmiotu wzorcowania.")));

    // Every point's budgets, written out.
    html += QStringLiteral("<p style=\"margin-top:10px; font-size:10pt\"><b>%1</b></p>").arg(ReportTexts::tr("Budżety niepewności"));
    // Per point, the reference value's budget always comes first, then the RH budget when there is
    // one, then each item that has a budget. Dew point is shown with 3 decimals and RH with 2.
    for (std::size_t k = 0; k < run.points.size(); ++k) {
        const TakenPoint &p = run.points[k];
        const PointResult &r = results[k];
        html += QStringLiteral("<p style=\"margin-top:8px\"><b>%1</b> %2</p>")
                    .arg(ReportTexts::tr("Punkt %1:").arg(esc(p.label)),
                         esc(ReportTexts::tr("%1 = %2 °C (%3; średni odczyt %4 °C, poprawka %5 °C%6), s = %7 °C, n = %8, "
                                             "dryf w oknie %9 °C, t = %10 °C")
                                 .arg(phaseSymbol(r.phase), dewPointText(r.referenceC, l), phaseText(r.phase),
                                      dewPointText(r.stats.dewPointC, l), dewPointText(r.correction.correctionC, l),
                                      r.correction.fromTable ? ReportTexts::tr(", U wzorca %1 °C z tabeli świadectwa")
                                                                   .arg(dewPointText(r.correction.uk2C, l))
                                                             : ReportTexts::tr(", U wzorca %1 °C").arg(dewPointText(r.correction.uk2C, l)),
                                      num(r.stats.dewPointStdDevC, 4, l))
                                 .arg(r.stats.samples)
                                 .arg(num(r.stats.driftC, 4, l), num(r.stats.ambientC, 2, l))));
        html += budgetTable(ReportTexts::tr("Wartość wzorca, %1 [°C]").arg(phaseText(r.phase)), r.dewPoint,
                            QStringLiteral("°C"), l, 3);
        if (r.hasRh)
            html += budgetTable(ReportTexts::tr("Wilgotność względna wzorca, RH = %1 %").arg(rhText(r.rhPct, l)), r.rh,
                                QStringLiteral("%RH"), l, 2);
        for (std::size_t i = 0; i < r.instruments.size(); ++i)
            if (r.instruments[i].hasBudget)
                html += budgetTable(ReportTexts::tr("Błąd przyrządu %1").arg(run.instruments[i].name),
                                    r.instruments[i].budget, unitOf(run.instruments[i].quantity), l,
                                    run.instruments[i].quantity == Quantity::DewPoint ? 3 : 2);
    }
    html += QStringLiteral("</body></html>");
    return html;
}

void paintRunPlot(QPainter &g, const Run &run, const QSize &size, const QLocale &locale)
{
    // Trace points and every taken point's samples are merged into one line. Pair ordering sorts
    // by time, and equal times by value.
    std::vector<std::pair<qint64, double>> line;
    for (const TracePoint &t : run.trace)
        line.emplace_back(t.wallMs, t.dewPointC);
    for (const TakenPoint &p : run.points)
        for (const Sample &s : p.samples)
            line.emplace_back(s.wallMs, s.dewPointC);
    std::sort(line.begin(), line.end());

    g.save();
    g.setRenderHint(QPainter::Antialiasing);
    QFont f = g.font();
    // The text scales with the plot height, with at least 10 px; the 620-pixel-high report plot
    // gets 20 px.
    f.setPixelSize(std::max(10, size.height() / 30));
    g.setFont(f);
    // Margins are kept for the value labels at left and the time labels below. For 1800×620 the
    // area starts at x 144, y 31 and is 1602 wide by 508.4 high.
    const QRectF area(size.width() * 0.08, size.height() * 0.05, size.width() * 0.89, size.height() * 0.82);
    g.setPen(QPen(Qt::black, 1.5));
    g.drawRect(area);
    if (line.empty()) {
        g.drawText(area, Qt::AlignCenter, ReportTexts::tr("Brak odczytów"));
        g.restore();
        return;
    }
    qint64 t0 = line.front().first, t1 = line.back().first;
    // A single instant would make X divide by zero, so a second is added.
    if (t1 == t0)
        t1 = t0 + 1000;
    double lo = line.front().second, hi = lo;
    for (const auto &[t, v] : line) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // The padding is 8 % of the range but at least 0.05 °C, so a flat line never makes Y divide by
    // zero. A range of 2.0 gets 0.16.
    const double pad = std::max(0.05, (hi - lo) * 0.08);
    lo -= pad;
    hi += pad;
    const auto X = [&](qint64 t) { return area.left() + area.width() * double(t - t0) / double(t1 - t0); };
    const auto Y = [&](double v) { return area.bottom() - area.height() * (v - lo) / (hi - lo); };

    // The averaging windows.
    for (const TakenPoint &p : run.points) {
        if (p.samples.empty())
            continue;
        const double a = X(p.samples.front().wallMs), b = X(p.samples.back().wallMs);
        // At least 2 units wide, so a one-sample window still shows.
        g.fillRect(QRectF(a, area.top(), std::max(2.0, b - a), area.height()), QColor(255, 220, 150, 160));
    }
    // Axes: five ticks each way.
    g.setPen(QPen(Qt::gray, 0.8, Qt::DotLine));
    for (int i = 0; i <= 5; ++i) {
        const double v = lo + (hi - lo) * i / 5.0, y = Y(v);
        g.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        // Time ticks use integer arithmetic, so each is a whole millisecond inside t0…t1.
        const qint64 t = t0 + (t1 - t0) * i / 5;
        const double x = X(t);
        g.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    }
    g.setPen(Qt::black);
    const double th = f.pixelSize() * 1.4;
    for (int i = 0; i <= 5; ++i) {
        const double v = lo + (hi - lo) * i / 5.0, y = Y(v);
        g.drawText(QRectF(0, y - th / 2, area.left() - 6, th), Qt::AlignRight | Qt::AlignVCenter, num(v, 2, locale));
        const qint64 t = t0 + (t1 - t0) * i / 5;
        g.drawText(QRectF(X(t) - 80, area.bottom() + 4, 160, th), Qt::AlignCenter,
                   locale.toString(QDateTime::fromMSecsSinceEpoch(t).time(), QStringLiteral("HH:mm:ss")));
    }
    // The caption names the first reading's full local date and time; the tick labels show only
    // the time.
    g.drawText(QRectF(0, area.bottom() + th + 4, size.width(), th), Qt::AlignCenter, ReportTexts::tr("czas (od %1)").arg(QDateTime::fromMSecsSinceEpoch(t0).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    g.save();
    // Rotated about a point left of the area, so the caption reads bottom to top along the value
    // axis.
    g.translate(f.pixelSize() * 0.8, area.center().y());
    g.rotate(-90);
    g.drawText(QRectF(-area.height() / 2, -th / 2, area.height(), th), Qt::AlignCenter, ReportTexts::tr("punkt rosy [°C]"));
    g.restore();

    QPainterPath path;
    path.moveTo(X(line.front().first), Y(line.front().second));
    for (const auto &[t, v] : line)
        path.lineTo(X(t), Y(v));
    // Clipped only while the line is drawn; the markers and labels after it may spill past the
    // frame.
    g.setClipRect(area);
    g.setPen(QPen(QColor(20, 60, 180), 2.0));
    g.drawPath(path);
    // Each point's mean at the middle of its window, with its label.
    g.setClipping(false);
    for (const TakenPoint &p : run.points) {
        if (p.samples.empty())
            continue;
        // The mean is recomputed from the samples with statistics(), not taken from the evaluated
        // results.
        const Statistics s = statistics(p.samples);
        // Placed at the middle of the window's time span, at the height of the mean dew point.
        const QPointF c(X((p.samples.front().wallMs + p.samples.back().wallMs) / 2), Y(s.dewPointC));
        g.setPen(QPen(QColor(200, 30, 30), 2.5));
        g.setBrush(QColor(200, 30, 30));
        g.drawEllipse(c, 6, 6);
        g.drawText(QRectF(c.x() - 100, c.y() - th * 1.6, 200, th), Qt::AlignCenter, p.label);
    }
    g.restore();
}

QImage runPlot(const Run &run, const QSize &size, const QLocale &locale)
{
    // White RGB32 background, because the plot paints only lines and text.
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter g(&img);
    paintRunPlot(g, run, size, locale);
    return img;
}

bool writeReport(const Run &run, const QString &pdfPath, const ReportOptions &options, QString *error)
{
    // The PDF writer says nothing when it cannot write: find out first, with the
    // reason the operator can act on.
    {
        // Opening for writing creates or truncates the file before the PDF writer does, and gives
        // a file error that can be shown.
        QFile probe(pdfPath);
        if (!probe.open(QIODevice::WriteOnly)) {
            if (error)
                *error = ReportTexts::tr("Nie można zapisać raportu %1: %2").arg(pdfPath, fileErrorText(fileErrorCode(probe)));
            return false;
        }
    }
    QPdfWriter pdf(pdfPath);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(15, 12, 15, 12),
                                  QPageLayout::Millimeter));
    // At 300 dpi the bands are 90 pixels (0.3 inch) high; all the coordinates below are in these
    // pixels.
    pdf.setResolution(300);
    pdf.setTitle(certificateTitle(run));
    pdf.setCreator(QStringLiteral("QVT10"));
    QPainter g;
    if (!g.begin(&pdf)) {
        if (error)
            *error = ReportTexts::tr("Nie można zapisać raportu %1").arg(pdfPath);
        return false;
    }
    const QRectF page = pdf.pageLayout().paintRectPixels(pdf.resolution());
    // A band at the top for the certificate's title and one at the foot for
    // "page n of N": on every page, so that a loose page says what it is.
    const double band = pdf.resolution() * 0.3;
    // The body is the printable area less the top and foot bands.
    const QSizeF body(page.width(), page.height() - 2 * band);

    QTextDocument doc;
    // The layout measures text on the PDF device, so the page breaks match what is printed.
    doc.documentLayout()->setPaintDevice(&pdf);
    doc.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    doc.setHtml(reportHtml(run, options));
    // The page size is set to the body, so pageCount counts body-sized slices of the HTML.
    doc.setPageSize(body);
    const int textPages = doc.pageCount();
    // One more page than the text needs, for the plot and signatures.
    const int pages = textPages + 1;
    QFont small(QStringLiteral("DejaVu Sans"), 7);
    const QString title = certificateTitle(run);
    // Draws in page coordinates, so each call comes after the painter's transform is restored.
    const auto frame = [&](int n) {
        g.setFont(small);
        g.setPen(Qt::black);
        g.drawText(QRectF(0, 0, body.width(), band * 0.8), Qt::AlignLeft | Qt::AlignVCenter, run.lab.name);
        g.drawText(QRectF(0, 0, body.width(), band * 0.8), Qt::AlignRight | Qt::AlignVCenter, title);
        g.setPen(QPen(Qt::black, 2));
        g.drawLine(QPointF(0, band * 0.85), QPointF(body.width(), band * 0.85));
        const double foot = band + body.height();
        g.drawLine(QPointF(0, foot + band * 0.15), QPointF(body.width(), foot + band * 0.15));
        g.drawText(QRectF(0, foot + band * 0.2, body.width(), band * 0.8), Qt::AlignLeft | Qt::AlignVCenter, title);
        g.drawText(QRectF(0, foot + band * 0.2, body.width(), band * 0.8), Qt::AlignRight | Qt::AlignVCenter,
                   ReportTexts::tr("strona %1 z %2").arg(n).arg(pages));
    };
    for (int i = 0; i < textPages; ++i) {
        if (i > 0)
            pdf.newPage();
        g.save();
        // Shifts slice i of the document up so that it starts just below the top band. On the
        // second page (i = 1), the document from y = body.height() on is drawn from y = band.
        g.translate(0, band - i * body.height());
        // The clip rectangle is in document coordinates, so only slice i is drawn.
        doc.drawContents(&g, QRectF(0, i * body.height(), body.width(), body.height()));
        g.restore();
        frame(i + 1);
    }

    // The last page: the plot, drawn as vectors, the signatures and the end mark.
    pdf.newPage();
    // The frame is drawn before the translate; after it, y = 0 is the top of the body.
    frame(pages);
    g.translate(0, band);
    QFont heading(QStringLiteral("DejaVu Sans"), 11, QFont::Bold);
    g.setFont(heading);
    g.setPen(Qt::black);
    const double line = QFontMetricsF(heading, &pdf).height();
    g.drawText(QRectF(0, 0, body.width(), line * 1.5), Qt::AlignLeft | Qt::AlignVCenter,
               ReportTexts::tr("Przebieg odczytu wzorca"));
    // The plot is painted at a logical 1800×620 and scaled to the body width, keeping that aspect:
    // a width w gets a height of w × 620 / 1800.
    const QSize plotSize(1800, 620);
    const double plotWidth = body.width();
    const double plotHeight = plotWidth * plotSize.height() / plotSize.width();
    g.save();
    g.translate(0, line * 1.8);
    g.scale(plotWidth / plotSize.width(), plotHeight / plotSize.height());
    paintRunPlot(g, run, plotSize, options.locale);
    g.restore();
    QFont text(QStringLiteral("DejaVu Sans"), 8);
    g.setFont(text);
    const double tl = QFontMetricsF(text, &pdf).height();
    double top = line * 1.8 + plotHeight + tl;
    g.drawText(QRectF(0, top, body.width(), tl * 1.2), Qt::AlignLeft | Qt::AlignVCenter,
               ReportTexts::tr("Plik przebiegu: %1, SHA-256 treści: %2")
                   .arg(runFileName(run.started), run.contentSha256.isEmpty() ? contentHash(toJson(run)) : run.contentSha256));
    top += tl * 2.2;
    const double half = body.width() / 2;
    const QString dots(60, QLatin1Char('.'));
    const QStringList who{ReportTexts::tr("Wzorcowanie wykonał: %1").arg(orDash(run.header.operatorName)),
                          ReportTexts::tr("Zatwierdził: %1, %2").arg(orDash(run.lab.authoriserName), orDash(run.lab.authoriserFunction))};
    // Two columns, operator left and approver right, each with a name line, a dotted line and a
    // caption below.
    for (int i = 0; i < 2; ++i) {
        g.drawText(QRectF(i * half, top, half, tl * 1.2), Qt::AlignLeft | Qt::AlignVCenter, who[i]);
        g.drawText(QRectF(i * half, top + tl * 3.5, half, tl * 1.2), Qt::AlignLeft | Qt::AlignVCenter, dots);
        g.drawText(QRectF(i * half, top + tl * 4.6, half, tl * 1.2), Qt::AlignLeft | Qt::AlignVCenter,
                   ReportTexts::tr("(data, podpis)"));
    }
    g.setFont(QFont(QStringLiteral("DejaVu Sans"), 9, QFont::Bold));
    g.drawText(QRectF(0, top + tl * 7, body.width(), tl * 1.5), Qt::AlignCenter,
               ReportTexts::tr("— Koniec świadectwa wzorcowania nr %1 —").arg(orDash(run.header.certificateNumber)));
    // An empty file after end is also taken as failure, since the writer itself reports none.
    if (!g.end() || QFileInfo(pdfPath).size() == 0) {
        if (error)
            *error = ReportTexts::tr("Nie można zapisać raportu %1").arg(pdfPath);
        return false;
    }
    return true;
}

QStringList writeReportFiles(const Run &run, const QString &pdfPath, const ReportOptions &options, QString *error)
{
    // Only a case-insensitive ".pdf" ending is cut. "run.PDF" gives "run.csv" and
    // "run-budgets.csv", while "report" becomes "report.csv".
    QString base = pdfPath;
    if (base.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        base.chop(4);
    const QString csv = base + QStringLiteral(".csv"), budgets = base + QStringLiteral("-budgets.csv");
    // The PDF comes first; if it fails, neither CSV is written.
    if (!writeReport(run, pdfPath, options, error))
        return {};
    for (const auto &[path, bytes] : {std::pair{csv, pointsCsv(run)}, std::pair{budgets, budgetsCsv(run)}}) {
        QSaveFile f(path);
        // QSaveFile replaces the target only on commit, so a short write or a failed commit leaves
        // any existing file unchanged. A PDF already written stays in place.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
            if (error)
                *error = ReportTexts::tr("Nie można zapisać pliku %1: %2").arg(path, f.errorString());
            return {};
        }
    }
    // All three paths only when every file was written; any failure returns an empty list.
    return {pdfPath, csv, budgets};
}

} // namespace qvt::calibration
