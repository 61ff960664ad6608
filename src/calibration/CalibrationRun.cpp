#include "CalibrationRun.h"

#include "CsvText.h"
#include "FileErrors.h"
#include "Humidity.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <cmath>

namespace qvt::calibration {

namespace {

// The context of these texts in the translations.
struct RunTexts
{
    Q_DECLARE_TR_FUNCTIONS(qvt::calibration::Run)
};

QString quantityKey(Quantity q)
{
    return q == Quantity::DewPoint ? QStringLiteral("dew_point_C") : QStringLiteral("rh_pct");
}

QJsonValue optionalNumber(const std::optional<double> &v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

QJsonValue dof(double v)
{
    // JSON has no infinity: a Type B-only budget says null.
    return v < Infinite ? QJsonValue(v) : QJsonValue(QJsonValue::Null);
}

QJsonObject budgetJson(const Budget &b)
{
    return {{"combined", b.combined}, {"effective_dof", dof(b.effectiveDof)}, {"expanded_k2", b.expanded}};
}

// Reading back: each getter records the first problem and returns a harmless value.
struct Reader
{
    QString error;

    void fail(const QString &what)
    {
        if (error.isEmpty())
            error = what;
    }
    QJsonValue need(const QJsonObject &o, const char *key)
    {
        if (!o.contains(QLatin1String(key)))
            fail(RunTexts::tr("brak pola „%1”").arg(QLatin1String(key)));
        return o.value(QLatin1String(key));
    }
    QString text(const QJsonObject &o, const char *key)
    {
        const QJsonValue v = need(o, key);
        if (!v.isString() && !v.isUndefined())
            fail(RunTexts::tr("pole „%1” nie jest tekstem").arg(QLatin1String(key)));
        return v.toString();
    }
    double number(const QJsonObject &o, const char *key)
    {
        const QJsonValue v = need(o, key);
        if (!v.isDouble() && !v.isUndefined())
            fail(RunTexts::tr("pole „%1” nie jest liczbą").arg(QLatin1String(key)));
        return v.toDouble();
    }
    std::optional<double> optNumber(const QJsonObject &o, const char *key)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (!v.isDouble())
            fail(RunTexts::tr("pole „%1” nie jest liczbą").arg(QLatin1String(key)));
        return v.toDouble();
    }
    bool boolean(const QJsonObject &o, const char *key)
    {
        const QJsonValue v = need(o, key);
        if (!v.isBool() && !v.isUndefined())
            fail(RunTexts::tr("pole „%1” nie jest wartością logiczną").arg(QLatin1String(key)));
        return v.toBool();
    }
    QJsonArray array(const QJsonObject &o, const char *key)
    {
        const QJsonValue v = need(o, key);
        if (!v.isArray() && !v.isUndefined())
            fail(RunTexts::tr("pole „%1” nie jest listą").arg(QLatin1String(key)));
        return v.toArray();
    }
    QJsonObject object(const QJsonValue &v, const char *what)
    {
        if (!v.isObject())
            fail(RunTexts::tr("element listy „%1” nie jest obiektem").arg(QLatin1String(what)));
        return v.toObject();
    }
};

} // namespace

PointResult evaluate(const Run &run, const TakenPoint &point)
{
    PointResult r;
    r.stats = statistics(point.samples);
    PointInputs in;
    in.referenceUk2 = run.header.referenceUk2;
    in.ambientUk2 = run.header.ambientUk2;
    in.samples = r.stats.samples;
    in.dewPointC = r.stats.dewPointC;
    in.dewPointStdDevC = r.stats.dewPointStdDevC;
    in.driftC = r.stats.driftC;
    in.ambientC = r.stats.ambientC;
    in.ambientStdDevC = r.stats.ambientStdDevC;
    in.pressureHpa = r.stats.pressureHpa;
    r.dewPoint = dewPointBudget(in);
    const humidity::Quantities q =
        humidity::compute({humidity::PointKind::DewPoint, in.dewPointC, in.ambientC, in.pressureHpa});
    if (q.ok() && r.stats.samples > 0) {
        r.hasRh = true;
        r.rhPct = q.relativeHumidityPct;
        r.rh = relativeHumidityBudget(in);
    }
    for (std::size_t i = 0; i < run.instruments.size(); ++i) {
        InstrumentResult x;
        x.reading = i < point.readings.size() ? point.readings[i] : std::nullopt;
        const bool dp = run.instruments[i].quantity == Quantity::DewPoint;
        if (dp || r.hasRh) {
            x.expanded = dp ? r.dewPoint.expanded : r.rh.expanded;
            if (x.reading)
                x.deviation = *x.reading - (dp ? r.stats.dewPointC : r.rhPct);
        }
        r.instruments.push_back(x);
    }
    return r;
}

QString runFileName(const QDateTime &started)
{
    return QStringLiteral("calibration-%1.json").arg(started.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

QJsonObject toJson(const Run &run)
{
    const RunHeader &h = run.header;
    QJsonObject header{{"customer", h.customer},
                       {"operator", h.operatorName},
                       {"reference_certificate", h.referenceCertificate},
                       {"reference_due", h.referenceDue.isValid() ? h.referenceDue.toString(Qt::ISODate) : QString()},
                       {"reference_U_k2_C", h.referenceUk2},
                       {"ambient_U_k2_C", h.ambientUk2},
                       {"soak_s", h.soakSeconds},
                       {"averaging_s", h.averagingSeconds}};
    QJsonArray instruments;
    for (const InstrumentUnderTest &i : run.instruments)
        instruments.append(QJsonObject{{"name", i.name}, {"quantity", quantityKey(i.quantity)}});
    QJsonArray plan;
    for (const PlannedPoint &p : run.plan)
        plan.append(QJsonObject{{"label", p.label}, {"target_dew_point_C", optionalNumber(p.targetDewPointC)}});
    QJsonArray settings;
    for (const SettingsEntry &s : run.settingsAtStart)
        settings.append(QJsonObject{{"name", s.name}, {"value", s.value}});
    QJsonArray points;
    for (const TakenPoint &p : run.points) {
        QJsonArray samples;
        const double t0 = p.samples.empty() ? 0.0 : p.samples.front().t;
        for (const Sample &s : p.samples)
            samples.append(QJsonObject{{"t_s", s.t - t0},
                                       {"time_ms", double(s.wallMs)},
                                       {"dew_point_C", s.dewPointC},
                                       {"ambient_C", s.ambientC},
                                       {"pressure_hPa", s.pressureHpa},
                                       {"stable", s.stable}});
        QJsonArray readings;
        for (const auto &r : p.readings)
            readings.append(optionalNumber(r));
        // The results are for readers of the file; reopening computes them again
        // from the samples.
        const PointResult res = evaluate(run, p);
        QJsonObject results{{"samples", res.stats.samples},
                            {"dew_point_C", res.stats.dewPointC},
                            {"dew_point_sd_C", res.stats.dewPointStdDevC},
                            {"drift_C", res.stats.driftC},
                            {"ambient_C", res.stats.ambientC},
                            {"pressure_hPa", res.stats.pressureHpa},
                            {"rh_pct", res.hasRh ? QJsonValue(res.rhPct) : QJsonValue(QJsonValue::Null)},
                            {"dew_point_budget", budgetJson(res.dewPoint)},
                            {"rh_budget", res.hasRh ? QJsonValue(budgetJson(res.rh)) : QJsonValue(QJsonValue::Null)}};
        points.append(QJsonObject{{"label", p.label},
                                  {"target_dew_point_C", optionalNumber(p.targetDewPointC)},
                                  {"early", p.early},
                                  {"stable_throughout", p.stableThroughout},
                                  {"soak_s", p.soakSeconds},
                                  {"soak_held_s", p.soakHeldSeconds},
                                  {"averaging_s", p.averagingSeconds},
                                  {"samples", samples},
                                  {"readings", readings},
                                  {"results", results}});
    }
    QJsonArray trace;
    for (const TracePoint &t : run.trace)
        trace.append(QJsonArray{double(t.wallMs), t.dewPointC});
    return {{"format", RunFormat},
            {"started", run.started.toString(Qt::ISODateWithMs)},
            {"header", header},
            {"instruments", instruments},
            {"plan", plan},
            {"reference", QJsonObject{{"identity", run.identity}, {"serial", run.serial}, {"version", run.version}}},
            {"settings_at_start", settings},
            {"pressure_source", run.pressureSource},
            {"points", points},
            {"trace", trace}};
}

std::optional<Run> fromJson(const QJsonObject &o, QString *error)
{
    Reader rd;
    Run run;
    if (rd.number(o, "format") != RunFormat && rd.error.isEmpty())
        rd.fail(RunTexts::tr("nieznany format %1").arg(o.value(QLatin1String("format")).toDouble()));
    run.started = QDateTime::fromString(rd.text(o, "started"), Qt::ISODateWithMs);
    if (!run.started.isValid())
        rd.fail(RunTexts::tr("pole „started” nie jest datą i godziną"));

    const QJsonObject h = o.value(QLatin1String("header")).toObject();
    run.header.customer = rd.text(h, "customer");
    run.header.operatorName = rd.text(h, "operator");
    run.header.referenceCertificate = rd.text(h, "reference_certificate");
    run.header.referenceDue = QDate::fromString(rd.text(h, "reference_due"), Qt::ISODate);
    run.header.referenceUk2 = rd.number(h, "reference_U_k2_C");
    run.header.ambientUk2 = rd.number(h, "ambient_U_k2_C");
    run.header.soakSeconds = rd.number(h, "soak_s");
    run.header.averagingSeconds = rd.number(h, "averaging_s");

    for (const QJsonValue &v : rd.array(o, "instruments")) {
        const QJsonObject i = rd.object(v, "instruments");
        const QString q = rd.text(i, "quantity");
        if (q != quantityKey(Quantity::DewPoint) && q != quantityKey(Quantity::RelativeHumidity))
            rd.fail(RunTexts::tr("nieznana wielkość „%1”").arg(q));
        run.instruments.push_back(
            {rd.text(i, "name"), q == quantityKey(Quantity::DewPoint) ? Quantity::DewPoint : Quantity::RelativeHumidity});
    }
    for (const QJsonValue &v : rd.array(o, "plan")) {
        const QJsonObject p = rd.object(v, "plan");
        run.plan.push_back({rd.text(p, "label"), rd.optNumber(p, "target_dew_point_C")});
    }
    const QJsonObject ref = o.value(QLatin1String("reference")).toObject();
    run.identity = rd.text(ref, "identity");
    run.serial = rd.text(ref, "serial");
    run.version = rd.text(ref, "version");
    for (const QJsonValue &v : rd.array(o, "settings_at_start")) {
        const QJsonObject s = rd.object(v, "settings_at_start");
        run.settingsAtStart.push_back({rd.text(s, "name"), rd.text(s, "value")});
    }
    run.pressureSource = rd.text(o, "pressure_source");
    for (const QJsonValue &v : rd.array(o, "points")) {
        const QJsonObject p = rd.object(v, "points");
        TakenPoint tp;
        tp.label = rd.text(p, "label");
        tp.targetDewPointC = rd.optNumber(p, "target_dew_point_C");
        tp.early = rd.boolean(p, "early");
        tp.stableThroughout = rd.boolean(p, "stable_throughout");
        tp.soakSeconds = rd.number(p, "soak_s");
        tp.soakHeldSeconds = rd.number(p, "soak_held_s");
        tp.averagingSeconds = rd.number(p, "averaging_s");
        for (const QJsonValue &sv : rd.array(p, "samples")) {
            const QJsonObject s = rd.object(sv, "samples");
            tp.samples.push_back({rd.number(s, "t_s"), qint64(rd.number(s, "time_ms")), rd.number(s, "dew_point_C"),
                                  rd.number(s, "ambient_C"), rd.number(s, "pressure_hPa"), rd.boolean(s, "stable")});
        }
        const QJsonArray readings = rd.array(p, "readings");
        for (const QJsonValue &r : readings) {
            if (!r.isNull() && !r.isDouble())
                rd.fail(RunTexts::tr("odczyt przyrządu nie jest liczbą"));
            tp.readings.push_back(r.isDouble() ? std::optional<double>(r.toDouble()) : std::nullopt);
        }
        if (tp.readings.size() != run.instruments.size())
            rd.fail(RunTexts::tr("punkt „%1” ma %2 odczytów, a przyrządów jest %3")
                        .arg(tp.label)
                        .arg(tp.readings.size())
                        .arg(run.instruments.size()));
        run.points.push_back(std::move(tp));
    }
    for (const QJsonValue &v : o.value(QLatin1String("trace")).toArray()) {
        const QJsonArray a = v.toArray();
        if (a.size() == 2 && a[0].isDouble() && a[1].isDouble())
            run.trace.push_back({qint64(a[0].toDouble()), a[1].toDouble()});
    }
    if (!rd.error.isEmpty()) {
        if (error)
            *error = rd.error;
        return std::nullopt;
    }
    return run;
}

bool saveRun(const Run &run, const QString &path, QString *error)
{
    QSaveFile f(path);
    const QByteArray bytes = QJsonDocument(toJson(run)).toJson(QJsonDocument::Indented);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = RunTexts::tr("Nie można zapisać pliku przebiegu %1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

std::optional<Run> loadRun(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = RunTexts::tr("Nie można otworzyć pliku %1: %2").arg(path, fileErrorText(fileErrorCode(f)));
        return std::nullopt;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    if (doc.isNull() || !doc.isObject()) {
        if (error)
            *error = RunTexts::tr("Plik %1 nie jest plikiem przebiegu kalibracji: %2")
                         .arg(path, doc.isNull() ? pe.errorString() : RunTexts::tr("to nie jest obiekt JSON"));
        return std::nullopt;
    }
    QString why;
    std::optional<Run> run = fromJson(doc.object(), &why);
    if (!run && error)
        *error = RunTexts::tr("Plik %1 nie jest plikiem przebiegu kalibracji: %2").arg(path, why);
    return run;
}

namespace {

QString csvField(const QString &s)
{
    return QString::fromUtf8(qvt::csvField(s));
}

QString num(double v, int decimals)
{
    return QString::number(v, 'f', decimals);
}

QString num(const std::optional<double> &v, int decimals)
{
    return v ? num(*v, decimals) : QString();
}

} // namespace

QByteArray pointsCsv(const Run &run)
{
    QStringList head{"label",       "start",          "end",         "early",    "stable", "soak_s",
                     "samples",     "dew_point_C",    "dew_point_sd_C", "drift_C", "ambient_C", "pressure_hPa",
                     "rh_pct",      "U_dew_point_C",  "U_rh_pct"};
    for (const InstrumentUnderTest &i : run.instruments) {
        const QString unit = i.quantity == Quantity::DewPoint ? QStringLiteral("C") : QStringLiteral("pct");
        head << i.name + QStringLiteral(" reading_") + unit << i.name + QStringLiteral(" deviation_") + unit
             << i.name + QStringLiteral(" U_") + unit;
    }
    QString out;
    for (QString &h : head)
        h = csvField(h);
    out += head.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (const TakenPoint &p : run.points) {
        const PointResult r = evaluate(run, p);
        const auto stamp = [](qint64 ms) {
            return QDateTime::fromMSecsSinceEpoch(ms).toString(Qt::ISODate);
        };
        QStringList row{csvField(p.label),
                        p.samples.empty() ? QString() : stamp(p.samples.front().wallMs),
                        p.samples.empty() ? QString() : stamp(p.samples.back().wallMs),
                        p.early ? "yes" : "no",
                        p.stableThroughout ? "yes" : "no",
                        num(p.soakHeldSeconds, 0),
                        QString::number(r.stats.samples),
                        num(r.stats.dewPointC, 3),
                        num(r.stats.dewPointStdDevC, 4),
                        num(r.stats.driftC, 4),
                        num(r.stats.ambientC, 3),
                        num(r.stats.pressureHpa, 1),
                        r.hasRh ? num(r.rhPct, 2) : QString(),
                        num(r.dewPoint.expanded, 3),
                        r.hasRh ? num(r.rh.expanded, 2) : QString()};
        for (std::size_t i = 0; i < r.instruments.size(); ++i) {
            const int d = run.instruments[i].quantity == Quantity::DewPoint ? 3 : 2;
            row << num(r.instruments[i].reading, d) << num(r.instruments[i].deviation, d)
                << num(r.instruments[i].expanded, d);
        }
        out += row.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return out.toUtf8();
}

QString pointTakenDetails(const Run &run, const TakenPoint &point)
{
    const PointResult r = evaluate(run, point);
    QString s = QStringLiteral("label=%1 dew_point_C=%2 U_C=%3 n=%4 early=%5 stable=%6")
                    .arg(point.label, num(r.stats.dewPointC, 3), num(r.dewPoint.expanded, 3))
                    .arg(r.stats.samples)
                    .arg(point.early ? "yes" : "no", point.stableThroughout ? "yes" : "no");
    if (r.hasRh)
        s += QStringLiteral(" rh_pct=%1 U_rh_pct=%2").arg(num(r.rhPct, 2), num(r.rh.expanded, 2));
    return s;
}

} // namespace qvt::calibration
