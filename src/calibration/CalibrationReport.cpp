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
    QString s = l.toString(v, 'f', decimals);
    // "-0,000" says a sign that the value does not have.
    if (s.startsWith(l.negativeSign()) && l.toDouble(s.mid(l.negativeSign().size())) == 0.0)
        s.remove(0, l.negativeSign().size());
    return s;
}

QString sig(double v, int significant, const QLocale &l)
{
    if (v == 0.0)
        return QStringLiteral("0");
    const int decimals = std::max(0, significant - 1 - int(std::floor(std::log10(std::fabs(v)))));
    return num(v, decimals, l);
}

QString dofText(double v, const QLocale &l)
{
    return v < Infinite ? num(v, 0, l) : QStringLiteral("∞");
}

QString sourceText(Source s)
{
    switch (s) {
    case Source::Reference:
        return ReportTexts::tr("Wzorzec (świadectwo, U/2)");
    case Source::Resolution:
        return ReportTexts::tr("Rozdzielczość 0,01 °C");
    case Source::Repeatability:
        return ReportTexts::tr("Powtarzalność s/√n");
    case Source::Drift:
        return ReportTexts::tr("Dryf w oknie uśredniania");
    case Source::Ambient:
        return ReportTexts::tr("Temperatura otoczenia (U/2)");
    case Source::AmbientRepeatability:
        return ReportTexts::tr("Powtarzalność temperatury otoczenia s/√n");
    }
    return {};
}

QString durationText(double seconds)
{
    const qint64 s = qint64(std::llround(std::max(0.0, seconds)));
    if (s < 60)
        return QStringLiteral("%1 s").arg(s);
    return QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString pressureSourceText(const QString &source)
{
    if (source == QLatin1String("instrument"))
        return ReportTexts::tr("z bloku ustawień przyrządu");
    if (source == QLatin1String("operator"))
        return ReportTexts::tr("wpisane przez operatora");
    return ReportTexts::tr("brak źródła");
}

QString budgetTable(const Budget &b, const QString &unit, const QString &sensUnit, const QLocale &l, int decimals)
{
    QString h = QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">");
    h += QStringLiteral("<tr><th>%1</th><th>%2</th><th>%3</th><th>%4</th><th>%5</th><th>%6</th></tr>")
             .arg(ReportTexts::tr("Składowa"), ReportTexts::tr("Rozkład"), ReportTexts::tr("u(xᵢ) [°C]"), ReportTexts::tr("cᵢ [%1]").arg(sensUnit),
                  ReportTexts::tr("|cᵢ|·u(xᵢ) [%1]").arg(unit), ReportTexts::tr("νᵢ"));
    for (const Component &c : b.components) {
        h += QStringLiteral("<tr><td>%1</td><td>%2</td><td align=\"right\">%3</td><td align=\"right\">%4</td>"
                            "<td align=\"right\">%5</td><td align=\"right\">%6</td></tr>")
                 .arg(esc(sourceText(c.source)),
                      c.distribution == Distribution::Normal ? ReportTexts::tr("normalny") : ReportTexts::tr("prostokątny"),
                      num(c.standardUncertainty, 4, l), sig(c.sensitivity, 4, l), num(c.contribution(), decimals + 1, l),
                      dofText(c.degreesOfFreedom, l));
    }
    h += QStringLiteral("<tr><td colspan=\"4\"><b>%1</b></td><td align=\"right\"><b>%2</b></td><td></td></tr>")
             .arg(ReportTexts::tr("Niepewność złożona u_c"), num(b.combined, decimals + 1, l));
    h += QStringLiteral("<tr><td colspan=\"4\">%1</td><td align=\"right\">%2</td><td></td></tr>")
             .arg(ReportTexts::tr("Efektywna liczba stopni swobody ν_eff (Welch-Satterthwaite)"), dofText(b.effectiveDof, l));
    h += QStringLiteral("<tr><td colspan=\"4\"><b>%1</b></td><td align=\"right\"><b>%2</b></td><td></td></tr>")
             .arg(ReportTexts::tr("Niepewność rozszerzona U (k = 2) [%1]").arg(unit), num(b.expanded, decimals, l));
    return h + QStringLiteral("</table>");
}

} // namespace

QString dewPointText(double c, const QLocale &locale)
{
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

QString reportHtml(const Run &run, const ReportOptions &o)
{
    const QLocale &l = o.locale;
    const RunHeader &h = run.header;
    QString html = QStringLiteral("<html><body style=\"font-size:8pt\">");
    html += QStringLiteral("<h2>%1</h2>").arg(ReportTexts::tr("Protokół wzorcowania higrometrów"));
    const auto row = [](const QString &k, const QString &v) {
        return QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>").arg(esc(k), esc(v));
    };
    html += QStringLiteral("<table cellpadding=\"2\">");
    html += row(ReportTexts::tr("Zleceniodawca / obiekt:"), h.customer);
    html += row(ReportTexts::tr("Wykonał:"), h.operatorName);
    html += row(ReportTexts::tr("Rozpoczęto:"), l.toString(run.started, QLocale::ShortFormat));
    html += row(ReportTexts::tr("Wzorzec:"), ReportTexts::tr("higrometr z lustrem chłodzonym %1, numer seryjny %2, wersja %3")
                                    .arg(run.identity, run.serial, run.version));
    html += row(ReportTexts::tr("Świadectwo wzorcowania wzorca:"),
                ReportTexts::tr("%1, ważne do %2")
                    .arg(h.referenceCertificate,
                         h.referenceDue.isValid() ? l.toString(h.referenceDue, QLocale::ShortFormat) : QString()));
    html += row(ReportTexts::tr("Niepewność wzorca (k = 2):"), ReportTexts::tr("%1 °C punktu rosy").arg(dewPointText(h.referenceUk2, l)));
    html += row(ReportTexts::tr("Niepewność czujnika temperatury otoczenia (k = 2):"), ReportTexts::tr("%1 °C").arg(num(h.ambientUk2, 2, l)));
    double pSum = 0;
    int pN = 0;
    for (const TakenPoint &p : run.points)
        for (const Sample &s : p.samples) {
            pSum += s.pressureHpa;
            ++pN;
        }
    html += row(ReportTexts::tr("Ciśnienie:"), ReportTexts::tr("%1 hPa (%2); RH nad wodą od ciśnienia nie zależy")
                                     .arg(pN ? num(pSum / pN, 1, l) : QStringLiteral("—"),
                                          pressureSourceText(run.pressureSource)));
    html += row(ReportTexts::tr("Wygrzewanie / uśrednianie:"),
                ReportTexts::tr("%1 / %2").arg(durationText(h.soakSeconds), durationText(h.averagingSeconds)));
    QStringList iut;
    for (const InstrumentUnderTest &i : run.instruments)
        iut << QStringLiteral("%1 (%2)").arg(i.name, i.quantity == Quantity::DewPoint ? ReportTexts::tr("punkt rosy, °C")
                                                                                     : ReportTexts::tr("wilgotność względna, %"));
    html += row(ReportTexts::tr("Przyrządy wzorcowane:"), iut.join(QStringLiteral("; ")));
    QStringList settings;
    for (const SettingsEntry &s : run.settingsAtStart)
        settings << QStringLiteral("%1 %2").arg(s.name, s.value);
    html += row(ReportTexts::tr("Ustawienia wzorca na początku:"), settings.join(QStringLiteral("; ")));
    html += QStringLiteral("</table>");

    // One row per point.
    html += QStringLiteral("<h3>%1</h3>").arg(ReportTexts::tr("Wyniki"));
    // Two header rows: the reference's columns, then three per instrument under test.
    html += QStringLiteral("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\" style=\"font-size:7pt\"><tr>");
    const auto th = [](const QString &text, int span = 1, int rows = 1) {
        return QStringLiteral("<th colspan=\"%1\" rowspan=\"%2\">%3</th>").arg(span).arg(rows).arg(esc(text));
    };
    html += th(ReportTexts::tr("Punkt"), 1, 2) + th(ReportTexts::tr("Wzorzec"), 6);
    for (const InstrumentUnderTest &i : run.instruments)
        html += th(QStringLiteral("%1 [%2]").arg(i.name, i.quantity == Quantity::DewPoint ? QStringLiteral("°C")
                                                                                      : QStringLiteral("%")),
                   3);
    html += th(ReportTexts::tr("Stabilność"), 1, 2) + th(ReportTexts::tr("Wygrzewanie"), 1, 2) + th(ReportTexts::tr("n"), 1, 2);
    html += QStringLiteral("</tr><tr>");
    for (const QString &x : {ReportTexts::tr("Td [°C]"), ReportTexts::tr("U(Td) [°C]"), ReportTexts::tr("t otocz. [°C]"), ReportTexts::tr("p [hPa]"), ReportTexts::tr("RH [%]"),
                             ReportTexts::tr("U(RH) [%]")})
        html += th(x);
    for (std::size_t i = 0; i < run.instruments.size(); ++i)
        html += th(ReportTexts::tr("odczyt")) + th(ReportTexts::tr("odchyłka")) + th(ReportTexts::tr("U"));
    html += QStringLiteral("</tr>");
    for (const TakenPoint &p : run.points) {
        const PointResult r = evaluate(run, p);
        QStringList cells{esc(p.label),
                          dewPointText(r.stats.dewPointC, l),
                          dewPointText(r.dewPoint.expanded, l),
                          num(r.stats.ambientC, 2, l),
                          num(r.stats.pressureHpa, 1, l),
                          r.hasRh ? rhText(r.rhPct, l) : QStringLiteral("—"),
                          r.hasRh ? rhText(r.rh.expanded, l) : QStringLiteral("—")};
        for (std::size_t i = 0; i < r.instruments.size(); ++i) {
            const InstrumentResult &x = r.instruments[i];
            const Quantity q = run.instruments[i].quantity;
            cells << (x.reading ? quantityText(q, *x.reading, l) : QStringLiteral("—"))
                  << (x.deviation ? quantityText(q, *x.deviation, l) : QStringLiteral("—"))
                  << (x.expanded > 0 ? quantityText(q, x.expanded, l) : QStringLiteral("—"));
        }
        QString verdict = QString::fromUtf8(humidity::verdictText(
            p.stableThroughout ? humidity::Verdict::Stable : humidity::Verdict::NotStable, o.language));
        if (p.early)
            verdict += QStringLiteral("<br>") + ReportTexts::tr("pobrany przed czasem");
        cells << verdict << ReportTexts::tr("%1 z %2").arg(durationText(p.soakHeldSeconds), durationText(p.soakSeconds))
              << QString::number(r.stats.samples);
        html += QStringLiteral("<tr>");
        for (int c = 0; c < cells.size(); ++c)
            html += QStringLiteral("<td%1>%2</td>")
                        .arg(c == 0 || c >= cells.size() - 3 ? QStringLiteral(" style=\"white-space:nowrap\"")
                                                           : QStringLiteral(" align=\"right\" style=\"white-space:nowrap\""),
                             cells[c]);
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");
    html += QStringLiteral("<p>%1</p>")
                .arg(ReportTexts::tr("Odchyłka = odczyt przyrządu − wartość wzorca. U: niepewność rozszerzona wartości wzorca "
                        "(k = 2) metodą GUM. RH wzorca obliczona z punktu rosy i temperatury otoczenia "
                        "(Sonntag 1990, WMO)."));

    // The budget of the first point, written out, on a page of its own with the plot.
    if (!run.points.empty()) {
        const TakenPoint &p = run.points.front();
        const PointResult r = evaluate(run, p);
        html += QStringLiteral("<h3 style=\"page-break-before: always\">%1</h3>")
                    .arg(ReportTexts::tr("Budżet niepewności punktu „%1”").arg(esc(p.label)));
        html += QStringLiteral("<p>%1</p>")
                    .arg(ReportTexts::tr("Td = %1 °C, s = %2 °C, n = %3, dryf w oknie = %4 °C, t otoczenia = %5 °C")
                             .arg(dewPointText(r.stats.dewPointC, l), num(r.stats.dewPointStdDevC, 4, l))
                             .arg(r.stats.samples)
                             .arg(num(r.stats.driftC, 4, l), num(r.stats.ambientC, 2, l)));
        html += QStringLiteral("<table width=\"100%\" cellpadding=\"0\"><tr><td valign=\"top\"><b>%1</b><br>%2</td>")
                    .arg(ReportTexts::tr("Punkt rosy"), budgetTable(r.dewPoint, QStringLiteral("°C"), QStringLiteral("1"), l, 3));
        if (r.hasRh)
            html += QStringLiteral("<td width=\"2%\"></td><td valign=\"top\"><b>%1</b><br>%2</td>")
                        .arg(ReportTexts::tr("Wilgotność względna (RH = %1 %)").arg(rhText(r.rhPct, l)),
                             budgetTable(r.rh, QStringLiteral("%"), QStringLiteral("%/°C"), l, 2));
        html += QStringLiteral("</tr></table>");
    }

    html += QStringLiteral("</body></html>");
    return html;
}

void paintRunPlot(QPainter &g, const Run &run, const QSize &size, const QLocale &locale)
{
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
    f.setPixelSize(std::max(10, size.height() / 30));
    g.setFont(f);
    const QRectF area(size.width() * 0.08, size.height() * 0.05, size.width() * 0.89, size.height() * 0.82);
    g.setPen(QPen(Qt::black, 1.5));
    g.drawRect(area);
    if (line.empty()) {
        g.drawText(area, Qt::AlignCenter, ReportTexts::tr("Brak odczytów"));
        g.restore();
        return;
    }
    qint64 t0 = line.front().first, t1 = line.back().first;
    if (t1 == t0)
        t1 = t0 + 1000;
    double lo = line.front().second, hi = lo;
    for (const auto &[t, v] : line) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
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
        g.fillRect(QRectF(a, area.top(), std::max(2.0, b - a), area.height()), QColor(255, 220, 150, 160));
    }
    // Axes: five ticks each way.
    g.setPen(QPen(Qt::gray, 0.8, Qt::DotLine));
    for (int i = 0; i <= 5; ++i) {
        const double v = lo + (hi - lo) * i / 5.0, y = Y(v);
        g.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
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
    g.drawText(QRectF(0, area.bottom() + th + 4, size.width(), th), Qt::AlignCenter, ReportTexts::tr("czas"));
    g.save();
    g.translate(f.pixelSize() * 0.8, area.center().y());
    g.rotate(-90);
    g.drawText(QRectF(-area.height() / 2, -th / 2, area.height(), th), Qt::AlignCenter, ReportTexts::tr("punkt rosy [°C]"));
    g.restore();

    QPainterPath path;
    path.moveTo(X(line.front().first), Y(line.front().second));
    for (const auto &[t, v] : line)
        path.lineTo(X(t), Y(v));
    g.setClipRect(area);
    g.setPen(QPen(QColor(20, 60, 180), 2.0));
    g.drawPath(path);
    // Each point's mean at the middle of its window, with its label.
    g.setClipping(false);
    for (const TakenPoint &p : run.points) {
        if (p.samples.empty())
            continue;
        const Statistics s = statistics(p.samples);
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
    pdf.setResolution(300);
    pdf.setTitle(ReportTexts::tr("Protokół wzorcowania higrometrów"));
    pdf.setCreator(QStringLiteral("QVT10"));
    QPainter g;
    if (!g.begin(&pdf)) {
        if (error)
            *error = ReportTexts::tr("Nie można zapisać raportu %1").arg(pdfPath);
        return false;
    }
    const QRectF page = pdf.pageLayout().paintRectPixels(pdf.resolution());
    const double footer = pdf.resolution() * 0.25; // a quarter inch for the page number
    const QSizeF body(page.width(), page.height() - footer);

    QTextDocument doc;
    doc.documentLayout()->setPaintDevice(&pdf);
    doc.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    doc.setHtml(reportHtml(run, options));
    doc.setPageSize(body);
    const int textPages = doc.pageCount();
    const int pages = textPages + 1;
    QFont small(QStringLiteral("DejaVu Sans"), 7);
    const auto pageNumber = [&](int n) {
        g.setFont(small);
        g.setPen(Qt::black);
        g.drawText(QRectF(0, body.height(), body.width(), footer), Qt::AlignRight | Qt::AlignBottom,
                   QStringLiteral("%1 / %2").arg(n).arg(pages));
    };
    for (int i = 0; i < textPages; ++i) {
        if (i > 0)
            pdf.newPage();
        g.save();
        g.translate(0, -i * body.height());
        doc.drawContents(&g, QRectF(0, i * body.height(), body.width(), body.height()));
        g.restore();
        pageNumber(i + 1);
    }

    // The last page: the plot, drawn as vectors, and the signatures.
    pdf.newPage();
    QFont heading(QStringLiteral("DejaVu Sans"), 11, QFont::Bold);
    g.setFont(heading);
    g.setPen(Qt::black);
    const double line = QFontMetricsF(heading, &pdf).height();
    g.drawText(QRectF(0, 0, body.width(), line * 1.5), Qt::AlignLeft | Qt::AlignVCenter, ReportTexts::tr("Przebieg punktu rosy"));
    const QSize plotSize(1800, 700);
    const double plotWidth = body.width();
    const double plotHeight = plotWidth * plotSize.height() / plotSize.width();
    g.save();
    g.translate(0, line * 1.8);
    g.scale(plotWidth / plotSize.width(), plotHeight / plotSize.height());
    paintRunPlot(g, run, plotSize, options.locale);
    g.restore();
    QFont text(QStringLiteral("DejaVu Sans"), 9);
    g.setFont(text);
    const double top = line * 1.8 + plotHeight + line * 2;
    const double half = body.width() / 2;
    const QString dots(60, QLatin1Char('.'));
    const QStringList who{ReportTexts::tr("Wykonał (data, podpis):"), ReportTexts::tr("Sprawdził (data, podpis):")};
    for (int i = 0; i < 2; ++i) {
        g.drawText(QRectF(i * half, top, half, line * 1.5), Qt::AlignLeft | Qt::AlignVCenter, who[i]);
        g.drawText(QRectF(i * half, top + line * 4, half, line * 1.5), Qt::AlignLeft | Qt::AlignVCenter, dots);
    }
    pageNumber(pages);
    if (!g.end() || QFileInfo(pdfPath).size() == 0) {
        if (error)
            *error = ReportTexts::tr("Nie można zapisać raportu %1").arg(pdfPath);
        return false;
    }
    return true;
}

} // namespace qvt::calibration
