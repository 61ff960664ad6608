/*
 * Saves, loads and checks calibration runs and laboratory profiles as JSON, recomputes each
 * point's results from its samples, and exports those results as CSV. Writing goes through toJson,
 * which recomputes every point with evaluate for the file's readers and seals the object with a
 * SHA-256 of its compact form; saveJson then replaces the file in one step. Reading goes through
 * fromJson, whose Reader keeps the first problem it meets, named by the field's dotted path, so a
 * damaged or edited file is refused whole rather than half-loaded. The CSVs, the point summary and
 * the saved results all call evaluate on the same run, so they print the same numbers.
 */
#include "CalibrationRun.h"

#include "CsvText.h"
#include "FileErrors.h"
#include "Humidity.h"

#include <QCoreApplication>
#include <QCryptographicHash>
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
    // Gives the anonymous helpers a tr() whose translation context is qvt::calibration::Run, so
    // every message below is looked up under that one context.
    Q_DECLARE_TR_FUNCTIONS(qvt::calibration::Run)
};

// The file's limits: what a run of this program can hold. Anything outside
// is damage, and a report made from it would print nonsense.
constexpr double MaxUk2C = 5.0;
// Seven days in seconds bounds every duration read back: soak, averaging, sample times and the
// stability window, and it also caps the planned sample count.
constexpr double MaxSeconds = 7 * 86400.0;
constexpr double MaxAmbientC = humidity::MaxAmbientC;
constexpr double MinPointC = humidity::MinPointC;
constexpr double MaxPointC = humidity::MaxDewPointC;
constexpr double MaxPressureHpa = humidity::MaxPressureHpa;
// Readings of RH items are accepted within these wider bounds, so values outside 0 to 100 % still
// load; dew-point items use the point range instead.
constexpr double MinRhReading = -50.0, MaxRhReading = 200.0;
// Upper bound for wall-clock milliseconds in samples and trace pairs; the lower bound used with it
// is zero.
constexpr qint64 MaxTimeMs = 4102444800000LL; // 2100-01-01

// Any quantity other than DewPoint is written as rh_pct; fromJson maps these two keys back and
// refuses any other.
QString quantityKey(Quantity q)
{
    return q == Quantity::DewPoint ? QStringLiteral("dew_point_C") : QStringLiteral("rh_pct");
}

// Phase key for the file and the CSVs; anything not FrostPoint is written as dew.
QString phaseKey(humidity::PointKind k)
{
    return k == humidity::PointKind::FrostPoint ? QStringLiteral("frost") : QStringLiteral("dew");
}

// An absent optional is written as JSON null, which Reader::optNumber reads back as absent.
QJsonValue optionalNumber(const std::optional<double> &v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

QJsonValue dof(double v)
{
    // JSON has no infinity: a Type B-only budget says null.
    return v < Infinite ? QJsonValue(v) : QJsonValue(QJsonValue::Null);
}

// Only the budget's summary goes into the run file; its components are written by budgetsCsv.
QJsonObject budgetJson(const Budget &b)
{
    return {{"combined", b.combined},
            {"effective_dof", dof(b.effectiveDof)},
            {"coverage_factor", b.coverageFactor},
            {"expanded", b.expanded}};
}

// An unset date is written as an empty string, which Reader::date reads back as an invalid date
// without an error.
QString dateText(const QDate &d)
{
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

QJsonObject certificateJson(const Certificate &c)
{
    return {{"number", c.number}, {"issued_by", c.issuedBy}, {"issued", dateText(c.issued)}, {"due", dateText(c.due)}};
}

QJsonObject chamberJson(const Chamber &c)
{
    return {{"name", c.name}, {"identity", c.identity}, {"homogeneity_C", c.homogeneityC}, {"stability_C", c.stabilityC}};
}

// Reading back: each getter records the first problem, named by the field's
// path in the file, and returns a harmless value.
struct Reader
{
    // Holds the first problem only; empty means everything read so far is good.
    QString error;
    // Format of the file being read; fromJson sets it before reading fields so need() knows which
    // fields may be absent.
    int format = RunFormat;

    // Later failures are dropped, so the message always names the earliest problem in the order
    // the fields are read.
    void fail(const QString &field, const QString &what)
    {
        if (error.isEmpty())
            error = RunTexts::tr("pole „%1”: %2").arg(field, what);
    }
    // Builds the dotted path shown in messages: with where empty, the key alone; with where "lab"
    // and key "name", "lab.name"; combined with at(), paths read like points[3].samples[12].t_s.
    static QString path(const QString &where, const char *key)
    {
        return where.isEmpty() ? QLatin1String(key) : where + QLatin1Char('.') + QLatin1String(key);
    }
    // Fields added in format 2 may be absent from a format 1 file.
    QJsonValue need(const QJsonObject &o, const QString &where, const char *key, bool sinceFormat2 = false)
    {
        // A missing key is an error unless it is marked as newer and the file is format 1. A
        // missing key yields an undefined value, which the typed getters below pass over without
        // adding a type error.
        if (!o.contains(QLatin1String(key)) && !(sinceFormat2 && format < 2))
            fail(path(where, key), RunTexts::tr("brak pola"));
        return o.value(QLatin1String(key));
    }
    QString text(const QJsonObject &o, const QString &where, const char *key, bool since2 = false)
    {
        const QJsonValue v = need(o, where, key, since2);
        // A wrong type is recorded, but the getter still returns the conversion (here an empty
        // string), so reading can go on to the end without special cases.
        if (!v.isString() && !v.isUndefined())
            fail(path(where, key), RunTexts::tr("nie jest tekstem"));
        return v.toString();
    }
    QDate date(const QJsonObject &o, const QString &where, const char *key, bool since2 = false)
    {
        const QString t = text(o, where, key, since2);
        const QDate d = QDate::fromString(t, Qt::ISODate);
        // An empty text is allowed and gives an invalid date, meaning no date; only a non-empty
        // text that is not an ISO date is an error.
        if (!t.isEmpty() && !d.isValid())
            fail(path(where, key), RunTexts::tr("„%1” nie jest datą").arg(t));
        return d;
    }
    bool checkRange(const QString &field, double x, double lo, double hi)
    {
        // NaN and infinities fail as well as values outside the bounds; the bounds are inclusive,
        // so a homogeneity of exactly 50 passes.
        if (!std::isfinite(x) || x < lo || x > hi) {
            fail(field, RunTexts::tr("wartość %1 poza zakresem %2 … %3").arg(x).arg(lo).arg(hi));
            return false;
        }
        return true;
    }
    double number(const QJsonObject &o, const QString &where, const char *key, double lo, double hi,
                  double absent = 0.0, bool since2 = false)
    {
        const QJsonValue v = need(o, where, key, since2);
        // An absent field, legal only when since2 excuses it, gives the caller's default;
        // otherwise need has already recorded it as missing.
        if (v.isUndefined())
            return absent;
        if (!v.isDouble()) {
            fail(path(where, key), RunTexts::tr("nie jest liczbą"));
            return absent;
        }
        // An out-of-range value is still returned after the error is recorded; the callers refuse
        // the whole object when any error exists, so the value is not used.
        checkRange(path(where, key), v.toDouble(), lo, hi);
        return v.toDouble();
    }
    std::optional<double> optNumber(const QJsonObject &o, const QString &where, const char *key, double lo, double hi)
    {
        const QJsonValue v = need(o, where, key);
        // The key must be present, but an explicit null means no value, mirroring optionalNumber
        // on the writing side.
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (!v.isDouble()) {
            fail(path(where, key), RunTexts::tr("nie jest liczbą"));
            return std::nullopt;
        }
        checkRange(path(where, key), v.toDouble(), lo, hi);
        return v.toDouble();
    }
    bool boolean(const QJsonObject &o, const QString &where, const char *key, bool since2 = false)
    {
        const QJsonValue v = need(o, where, key, since2);
        if (!v.isBool() && !v.isUndefined())
            fail(path(where, key), RunTexts::tr("nie jest wartością logiczną"));
        return v.toBool();
    }
    QJsonArray array(const QJsonObject &o, const QString &where, const char *key, bool since2 = false)
    {
        const QJsonValue v = need(o, where, key, since2);
        if (!v.isArray() && !v.isUndefined())
            fail(path(where, key), RunTexts::tr("nie jest listą"));
        return v.toArray();
    }
    QJsonObject object(const QJsonObject &o, const QString &where, const char *key, bool since2 = false)
    {
        const QJsonValue v = need(o, where, key, since2);
        if (!v.isObject() && !v.isUndefined())
            fail(path(where, key), RunTexts::tr("nie jest obiektem"));
        return v.toObject();
    }
    // For array items: a non-object item is an error and reads as an empty object, whose fields
    // then read as missing, though only the first error is kept.
    QJsonObject element(const QJsonValue &v, const QString &field)
    {
        if (!v.isObject())
            fail(field, RunTexts::tr("nie jest obiektem"));
        return v.toObject();
    }
    Certificate certificate(const QJsonObject &o, const QString &where)
    {
        // The fields are read inside a braced initialiser, which C++ evaluates left to right, so
        // the first bad field in this order names the error; the same holds for chamber and the
        // sample and correction rows.
        return {text(o, where, "number"), text(o, where, "issued_by"), date(o, where, "issued"), date(o, where, "due")};
    }
    Chamber chamber(const QJsonObject &o, const QString &where)
    {
        return {text(o, where, "name"), text(o, where, "identity"), number(o, where, "homogeneity_C", 0, 50),
                number(o, where, "stability_C", 0, 50)};
    }
};

// Indexes a path: at("points", 2) gives "points[2]".
QString at(const QString &field, qsizetype i)
{
    return QStringLiteral("%1[%2]").arg(field).arg(i);
}

// Shared by the lab profile file, where L is empty and paths start at the field, and by newer run
// files, where L is "lab". It uses the caller's Reader, so a run's first error may come from its
// lab part.
LabProfile readLab(Reader &rd, const QJsonObject &lab, const QString &L)
{
    LabProfile p;
    p.name = rd.text(lab, L, "name");
    p.address = rd.text(lab, L, "address");
    p.accreditation = rd.text(lab, L, "accreditation");
    p.place = rd.text(lab, L, "place");
    const QJsonArray chambers = rd.array(lab, L, "chambers");
    for (qsizetype i = 0; i < chambers.size(); ++i) {
        const QString w = at(L + QStringLiteral(".chambers"), i);
        p.chambers.push_back(rd.chamber(rd.element(chambers[i], w), w));
    }
    p.reference = rd.certificate(rd.object(lab, L, "reference_certificate"), L + QStringLiteral(".reference_certificate"));
    const QJsonArray corrections = rd.array(lab, L, "reference_corrections");
    for (qsizetype i = 0; i < corrections.size(); ++i) {
        const QString w = at(L + QStringLiteral(".reference_corrections"), i);
        const QJsonObject c = rd.element(corrections[i], w);
        // Corrections and their k=2 uncertainties share the uncertainty limit; the uncertainty may
        // not be negative, the correction may.
        const CorrectionRow row{rd.number(c, w, "point_C", MinPointC, MaxPointC),
                                rd.number(c, w, "correction_C", -MaxUk2C, MaxUk2C), rd.number(c, w, "U_k2_C", 0, MaxUk2C)};
        // Rows must rise strictly in point_C: referenceAt interpolates between neighbours and
        // divides by their spacing, so a repeated point would divide by zero. Example: a row at
        // -20 after a row at -20 fails here.
        if (!p.referenceCorrections.empty() && row.pointC <= p.referenceCorrections.back().pointC)
            rd.fail(w + QStringLiteral(".point_C"), RunTexts::tr("wiersze nie rosną"));
        p.referenceCorrections.push_back(row);
    }
    p.referenceDriftC = rd.number(lab, L, "reference_drift_C", 0, MaxUk2C);
    p.ambient = rd.certificate(rd.object(lab, L, "ambient_certificate"), L + QStringLiteral(".ambient_certificate"));
    p.authoriserName = rd.text(lab, L, "authoriser_name");
    p.authoriserFunction = rd.text(lab, L, "authoriser_function");
    return p;
}

} // namespace

// Inverse of readLab: the keys written here are the ones readLab requires.
QJsonObject labProfileJson(const LabProfile &lab)
{
    QJsonArray chambers, corrections;
    for (const Chamber &c : lab.chambers)
        chambers.append(chamberJson(c));
    for (const CorrectionRow &c : lab.referenceCorrections)
        corrections.append(QJsonObject{{"point_C", c.pointC}, {"correction_C", c.correctionC}, {"U_k2_C", c.uk2C}});
    return {{"name", lab.name},
            {"address", lab.address},
            {"accreditation", lab.accreditation},
            {"place", lab.place},
            {"chambers", chambers},
            {"reference_certificate", certificateJson(lab.reference)},
            {"reference_corrections", corrections},
            {"reference_drift_C", lab.referenceDriftC},
            {"ambient_certificate", certificateJson(lab.ambient)},
            {"authoriser_name", lab.authoriserName},
            {"authoriser_function", lab.authoriserFunction}};
}

std::optional<LabProfile> labProfileFromJson(const QJsonObject &o, QString *error)
{
    // A fresh Reader keeps the current format, so no field is excused as newer and a profile file
    // must have them all.
    Reader rd;
    LabProfile p = readLab(rd, o, {});
    if (!rd.error.isEmpty()) {
        if (error)
            *error = rd.error;
        return std::nullopt;
    }
    return p;
}

// Written whole or not at all: the old file stays until the new one is complete.
static bool saveJson(const QJsonObject &o, const QString &path, const QString &failure, QString *error)
{
    // QSaveFile writes to a temporary file and replaces path only on commit(); a failed open, a
    // short write or a failed commit leaves the old file in place and puts the path and the error
    // text into failure's two placeholders.
    QSaveFile f(path);
    const QByteArray bytes = QJsonDocument(o).toJson(QJsonDocument::Indented);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = failure.arg(path, f.errorString());
        return false;
    }
    return true;
}

bool saveLabProfile(const LabProfile &lab, const QString &path, QString *error)
{
    return saveJson(labProfileJson(lab), path, RunTexts::tr("Nie można zapisać profilu laboratorium %1: %2"), error);
}

std::optional<LabProfile> loadLabProfile(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = RunTexts::tr("Nie można otworzyć pliku %1: %2").arg(path, fileErrorText(fileErrorCode(f)));
        return std::nullopt;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    // why starts as the parse error when the text is not JSON; labProfileFromJson overwrites it
    // with the first field error; valid JSON that is not an object gets its own reason.
    QString why = doc.isNull() ? pe.errorString() : QString();
    std::optional<LabProfile> p;
    if (doc.isObject())
        p = labProfileFromJson(doc.object(), &why);
    else if (why.isEmpty())
        why = RunTexts::tr("to nie jest obiekt JSON");
    // Every failure ends here with the file's path in front of the reason.
    if (!p && error)
        *error = RunTexts::tr("Profil laboratorium %1 jest uszkodzony: %2").arg(path, why);
    return p;
}

// Lists, as sentences for the operator, the certificates not valid on today; an empty list means
// nothing to warn about. The run header's reference certificate number and due date, when set,
// each take precedence over the lab profile's independently.
QStringList expiredCertificates(const Run &run, const QDate &today)
{
    QStringList out;
    const QString reference = run.header.referenceCertificate.isEmpty() ? run.lab.reference.number
                                                                         : run.header.referenceCertificate;
    const QDate referenceDue = run.header.referenceDue.isValid() ? run.header.referenceDue : run.lab.reference.due;
    // A reference with no due date at all is reported, while a missing ambient due date is not; a
    // due date equal to today still counts as valid.
    if (!referenceDue.isValid())
        out << RunTexts::tr("świadectwo wzorcowania wzorca %1 nie ma daty ważności").arg(reference);
    else if (referenceDue < today)
        out << RunTexts::tr("świadectwo wzorcowania wzorca %1 straciło ważność %2")
                   .arg(reference, referenceDue.toString(Qt::ISODate));
    if (run.lab.ambient.due.isValid() && run.lab.ambient.due < today)
        out << RunTexts::tr("świadectwo wzorcowania czujnika temperatury otoczenia %1 straciło ważność %2")
                   .arg(run.lab.ambient.number, run.lab.ambient.due.toString(Qt::ISODate));
    return out;
}

// At or above 0 °C the point is always dew. Below zero the phase stored with the point wins;
// without one, means below FrostBelowC are frost and the rest dew.
humidity::PointKind pointPhase(const TakenPoint &point, double meanC)
{
    if (meanC >= 0.0)
        return humidity::PointKind::DewPoint;
    if (point.phase)
        return *point.phase;
    return meanC < FrostBelowC ? humidity::PointKind::FrostPoint : humidity::PointKind::DewPoint;
}

// Finds the correction and k=2 uncertainty of the reference at reading x from the lab's correction
// table. With no table only the header's uncertainty is set and fromTable stays false.
ReferenceAt referenceAt(const Run &run, double x)
{
    const std::vector<CorrectionRow> &t = run.lab.referenceCorrections;
    ReferenceAt r;
    if (t.empty()) {
        r.uk2C = run.header.referenceUk2;
        return r;
    }
    r.fromTable = true;
    // Outside the table the nearest end row is used, not extrapolated; outside is set unless x
    // equals that end exactly. Example: rows from -40 to 20 °C and x = -45 take the -40 row with
    // outside true, while x = -40 takes it with outside false.
    if (x <= t.front().pointC || x >= t.back().pointC) {
        const CorrectionRow &end = x <= t.front().pointC ? t.front() : t.back();
        r.correctionC = end.correctionC;
        r.uk2C = end.uk2C;
        r.outside = x != end.pointC;
        return r;
    }
    // Here x lies strictly between the first and last points, so some row has x <= t[i].pointC and
    // both values are interpolated linearly. Example: rows (-20, 0.10, 0.20) and (0, 0.30, 0.40),
    // x = -5: f = 15/20 = 0.75, correction 0.10 + 0.75·0.20 = 0.25, U 0.20 + 0.75·0.20 = 0.35.
    for (std::size_t i = 1; i < t.size(); ++i) {
        if (x <= t[i].pointC) {
            const CorrectionRow &a = t[i - 1], &b = t[i];
            const double f = (x - a.pointC) / (b.pointC - a.pointC);
            r.correctionC = a.correctionC + f * (b.correctionC - a.correctionC);
            r.uk2C = a.uk2C + f * (b.uk2C - a.uk2C);
            break;
        }
    }
    return r;
}

// Computes one point's results from its samples alone, so they never depend on results stored in a
// file. The steps follow their dependencies: the mean reading picks the phase and the table
// correction, the corrected reference feeds the dew-point budget and the RH computation, and both
// feed the instruments' budgets.
PointResult evaluate(const Run &run, const TakenPoint &point)
{
    PointResult r;
    r.stats = statistics(point.samples);
    r.phase = pointPhase(point, r.stats.dewPointC);
    r.correction = referenceAt(run, r.stats.dewPointC);
    // Example: a mean reading of -10.20 °C with a correction of +0.15 gives a reference of -10.05
    // °C.
    r.referenceC = r.stats.dewPointC + r.correction.correctionC;
    PointInputs in;
    in.kind = r.phase;
    in.referenceUk2 = r.correction.uk2C;
    in.referenceDriftC = run.lab.referenceDriftC;
    in.ambientUk2 = run.header.ambientUk2;
    in.samples = r.stats.samples;
    // Budgets and RH use the corrected reference, not the raw mean.
    in.dewPointC = r.referenceC;
    in.dewPointStdDevC = r.stats.dewPointStdDevC;
    in.driftC = r.stats.driftC;
    in.ambientC = r.stats.ambientC;
    in.ambientStdDevC = r.stats.ambientStdDevC;
    // RH over water does not depend on the pressure: with none known, the
    // standard atmosphere lets the library compute it.
    in.pressureHpa = r.stats.pressureHpa >= humidity::MinPressureHpa ? r.stats.pressureHpa : 1013.25;
    r.dewPoint = dewPointBudget(in);
    const humidity::Quantities q = humidity::compute({r.phase, in.dewPointC, in.ambientC, in.pressureHpa});
    // RH and its budget exist only when the humidity library accepts the inputs and the point has
    // samples; otherwise hasRh stays false and RH instruments get no budget.
    if (q.ok() && r.stats.samples > 0) {
        r.hasRh = true;
        r.rhPct = q.relativeHumidityPct;
        r.rh = relativeHumidityBudget(in);
    }
    for (std::size_t i = 0; i < run.instruments.size(); ++i) {
        const InstrumentUnderTest &item = run.instruments[i];
        InstrumentResult x;
        // Readings are matched to instruments by index; a point with fewer lists gives the extra
        // instruments no readings, and then no mean or spread is taken, so reading stays empty.
        x.readings = i < point.readings.size() ? point.readings[i] : std::vector<double>{};
        if (!x.readings.empty()) {
            double mean = 0.0;
            meanAndSpread(x.readings, &mean, &x.readingStdDev);
            x.reading = mean;
        }
        const bool dp = item.quantity == Quantity::DewPoint;
        // A dew-point item needs only samples; an RH item also needs the reference RH.
        if ((dp || r.hasRh) && r.stats.samples > 0) {
            ItemInputs ii;
            ii.relativeHumidity = !dp;
            ii.resolution = item.resolution;
            ii.readings = x.readings;
            ii.chamberHomogeneityC = run.chamber.homogeneityC;
            ii.chamberStabilityC = run.chamber.stabilityC;
            x.budget = itemBudget(in, ii);
            // hasBudget follows the components, so an itemBudget with none leaves the item without
            // an uncertainty.
            x.hasBudget = !x.budget.components.empty();
            x.expanded = x.budget.expanded;
            // Deviation is item minus reference in the item's own quantity. Example: an RH item
            // reading 45.30 % against a reference of 45.12 % gives +0.18; without a mean reading
            // there is no deviation.
            if (x.reading)
                x.deviation = *x.reading - (dp ? r.referenceC : r.rhPct);
        }
        r.instruments.push_back(std::move(x));
    }
    return r;
}

// Names the file by the start time to the second, in the time zone the QDateTime carries; two runs
// started in the same second would get the same name.
QString runFileName(const QDateTime &started)
{
    return QStringLiteral("calibration-%1.json").arg(started.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

// Takes the object by value so removing the stored hash leaves the caller's object untouched. The
// hash covers the compact JSON of everything else; QJsonObject serializes keys in sorted order, so
// insertion order does not change it, and a reader recomputes it over the object as parsed.
QString contentHash(QJsonObject object)
{
    object.remove(QStringLiteral("content_sha256"));
    return QString::fromLatin1(
        QCryptographicHash::hash(QJsonDocument(object).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256)
            .toHex());
}

// Always writes the current format with every field, including those format 1 lacked, so a saved
// run reads back as the newest format.
QJsonObject toJson(const Run &run)
{
    const RunHeader &h = run.header;
    QJsonObject header{{"customer", h.customer},
                       {"operator", h.operatorName},
                       {"reference_certificate", h.referenceCertificate},
                       {"reference_due", dateText(h.referenceDue)},
                       {"reference_U_k2_C", h.referenceUk2},
                       {"ambient_U_k2_C", h.ambientUk2},
                       {"soak_s", h.soakSeconds},
                       {"averaging_s", h.averagingSeconds},
                       {"certificate_number", h.certificateNumber},
                       {"environment", h.environment}};
    const QJsonObject labJson = labProfileJson(run.lab);
    const QJsonObject stability{{"window_s", run.stability.windowSeconds},
                                {"max_drift_C_per_h", run.stability.maxDriftPerHour},
                                {"max_sd_C", run.stability.maxStdDev},
                                {"min_samples", run.stability.minSamples}};
    QJsonArray instruments;
    for (const InstrumentUnderTest &i : run.instruments)
        instruments.append(QJsonObject{{"name", i.name},
                                       {"quantity", quantityKey(i.quantity)},
                                       {"maker", i.maker},
                                       {"type", i.type},
                                       {"serial", i.serial},
                                       {"condition", i.condition},
                                       {"resolution", i.resolution}});
    QJsonArray plan;
    for (const PlannedPoint &p : run.plan)
        plan.append(QJsonObject{{"label", p.label}, {"target_dew_point_C", optionalNumber(p.targetDewPointC)}});
    QJsonArray settings;
    for (const SettingsEntry &s : run.settingsAtStart)
        settings.append(QJsonObject{{"name", s.name}, {"value", s.value}});
    QJsonArray points;
    for (const TakenPoint &p : run.points) {
        QJsonArray samples;
        // Sample times are stored relative to the point's first sample, so t_s starts at 0 for
        // each point; wall-clock time is kept beside it in milliseconds as a double.
        const double t0 = p.samples.empty() ? 0.0 : p.samples.front().t;
        for (const Sample &s : p.samples)
            samples.append(QJsonObject{{"t_s", s.t - t0},
                                       {"time_ms", double(s.wallMs)},
                                       {"dew_point_C", s.dewPointC},
                                       {"ambient_C", s.ambientC},
                                       {"pressure_hPa", s.pressureHpa},
                                       {"stable", s.stable}});
        QJsonArray readings;
        // One array per instrument, in instrument order, each holding every reading taken for that
        // item.
        for (const std::vector<double> &r : p.readings) {
            QJsonArray one;
            for (double x : r)
                one.append(x);
            readings.append(one);
        }
        // The results are for readers of the file; reopening computes them again
        // from the samples.
        const PointResult res = evaluate(run, p);
        QJsonArray items;
        for (const InstrumentResult &x : res.instruments)
            items.append(QJsonObject{{"reading", optionalNumber(x.reading)},
                                     {"deviation", optionalNumber(x.deviation)},
                                     {"budget", x.hasBudget ? QJsonValue(budgetJson(x.budget)) : QJsonValue()}});
        QJsonObject results{{"samples", res.stats.samples},
                            {"phase", phaseKey(res.phase)},
                            {"mean_reading_C", res.stats.dewPointC},
                            {"correction_C", res.correction.correctionC},
                            {"reference_C", res.referenceC},
                            {"reading_sd_C", res.stats.dewPointStdDevC},
                            {"drift_C", res.stats.driftC},
                            {"ambient_C", res.stats.ambientC},
                            {"pressure_hPa", res.stats.pressureHpa},
                            {"rh_pct", res.hasRh ? QJsonValue(res.rhPct) : QJsonValue(QJsonValue::Null)},
                            {"reference_budget", budgetJson(res.dewPoint)},
                            {"rh_budget", res.hasRh ? QJsonValue(budgetJson(res.rh)) : QJsonValue(QJsonValue::Null)},
                            {"instruments", items}};
        points.append(QJsonObject{{"label", p.label},
                                  {"target_dew_point_C", optionalNumber(p.targetDewPointC)},
                                  {"early", p.early},
                                  {"stable_throughout", p.stableThroughout},
                                  {"soak_s", p.soakSeconds},
                                  {"soak_held_s", p.soakHeldSeconds},
                                  {"averaging_s", p.averagingSeconds},
                                  {"planned_samples", p.plannedSamples},
                                  {"interrupted", p.interrupted},
                                  {"phase", p.phase ? QJsonValue(phaseKey(*p.phase)) : QJsonValue(QJsonValue::Null)},
                                  {"samples", samples},
                                  {"readings", readings},
                                  {"results", results}});
    }
    QJsonArray trace;
    for (const TracePoint &t : run.trace)
        trace.append(QJsonArray{double(t.wallMs), t.dewPointC});
    QJsonObject o{{"format", RunFormat},
                  {"started", run.started.toString(Qt::ISODateWithMs)},
                  {"ended", run.ended.isValid() ? run.ended.toString(Qt::ISODateWithMs) : QString()},
                  {"continues", run.continues},
                  {"header", header},
                  {"lab", labJson},
                  {"chamber", chamberJson(run.chamber)},
                  {"stability_criteria", stability},
                  {"instruments", instruments},
                  {"plan", plan},
                  {"reference", QJsonObject{{"identity", run.identity}, {"serial", run.serial}, {"version", run.version}}},
                  {"settings_at_start", settings},
                  {"pressure_source", run.pressureSource},
                  {"points", points},
                  {"trace", trace}};
    // Inserted last because contentHash removes this key and hashes the rest, which must match
    // what fromJson recomputes.
    o.insert(QStringLiteral("content_sha256"), contentHash(o));
    return o;
}

// Rebuilds a run from a parsed file of format 1 or the current one, refusing it if any problem was
// recorded. Stored results are not read: evaluate recomputes them from the samples.
std::optional<Run> fromJson(const QJsonObject &o, QString *error)
{
    Reader rd;
    Run run;
    const QJsonValue format = o.value(QLatin1String("format"));
    // The format is checked before the Reader is used because it decides which fields may be
    // missing; any other number, or a non-number, stops at once.
    if (!format.isDouble() || (format.toDouble() != 1 && format.toDouble() != RunFormat)) {
        if (error)
            *error = RunTexts::tr("pole „format”: nieznany format %1")
                         .arg(format.isDouble() ? QString::number(format.toDouble()) : format.toVariant().toString());
        return std::nullopt;
    }
    // From here on need() excuses the fields marked v2 when the file is format 1.
    rd.format = format.toInt();
    const bool v2 = true; // marks the fields a format 1 file lacks
    if (rd.format >= 2) {
        // Only newer files carry a hash. It is compared only when it was read without error, so a
        // missing hash is reported as missing rather than as a mismatch; any edit after saving
        // fails the load.
        const QString stored = rd.text(o, {}, "content_sha256");
        if (rd.error.isEmpty() && stored != contentHash(o))
            rd.fail(QStringLiteral("content_sha256"), RunTexts::tr("nie zgadza się z treścią pliku (plik zmieniony)"));
        run.contentSha256 = stored;
    }
    run.started = QDateTime::fromString(rd.text(o, {}, "started"), Qt::ISODateWithMs);
    if (!run.started.isValid())
        rd.fail(QStringLiteral("started"), RunTexts::tr("nie jest datą i godziną"));
    // An empty ended is allowed; only a non-empty text that does not parse is an error.
    const QString ended = rd.text(o, {}, "ended", v2);
    run.ended = QDateTime::fromString(ended, Qt::ISODateWithMs);
    if (!ended.isEmpty() && !run.ended.isValid())
        rd.fail(QStringLiteral("ended"), RunTexts::tr("nie jest datą i godziną"));
    run.continues = rd.text(o, {}, "continues", v2);

    const QString H = QStringLiteral("header");
    const QJsonObject h = rd.object(o, {}, "header");
    run.header.customer = rd.text(h, H, "customer");
    run.header.operatorName = rd.text(h, H, "operator");
    run.header.referenceCertificate = rd.text(h, H, "reference_certificate");
    run.header.referenceDue = rd.date(h, H, "reference_due");
    run.header.referenceUk2 = rd.number(h, H, "reference_U_k2_C", 0, MaxUk2C);
    run.header.ambientUk2 = rd.number(h, H, "ambient_U_k2_C", 0, MaxUk2C);
    run.header.soakSeconds = rd.number(h, H, "soak_s", 0, MaxSeconds);
    // Averaging must last at least one second, while soak may be zero.
    run.header.averagingSeconds = rd.number(h, H, "averaging_s", 1, MaxSeconds);
    run.header.certificateNumber = rd.text(h, H, "certificate_number", v2);
    run.header.environment = rd.text(h, H, "environment", v2);

    // The lab, chamber and stability criteria are filled only for format 2 and later; a format 1
    // run keeps their defaults.
    const QJsonObject lab = rd.object(o, {}, "lab", v2);
    if (rd.format >= 2) {
        run.lab = readLab(rd, lab, QStringLiteral("lab"));
        run.chamber = rd.chamber(rd.object(o, {}, "chamber"), QStringLiteral("chamber"));
        const QString S = QStringLiteral("stability_criteria");
        const QJsonObject st = rd.object(o, {}, "stability_criteria");
        run.stability.windowSeconds = rd.number(st, S, "window_s", 1, MaxSeconds);
        run.stability.maxDriftPerHour = rd.number(st, S, "max_drift_C_per_h", 0, 100);
        run.stability.maxStdDev = rd.number(st, S, "max_sd_C", 0, 100);
        // At least three samples; the double is truncated to int.
        run.stability.minSamples = int(rd.number(st, S, "min_samples", 3, 1e6));
    }

    const QJsonArray instruments = rd.array(o, {}, "instruments");
    for (qsizetype k = 0; k < instruments.size(); ++k) {
        const QString w = at(QStringLiteral("instruments"), k);
        const QJsonObject i = rd.element(instruments[k], w);
        // A bad quantity key is recorded, and the item is still filled, as RH, so reading can
        // continue to the end.
        const QString q = rd.text(i, w, "quantity");
        if (q != quantityKey(Quantity::DewPoint) && q != quantityKey(Quantity::RelativeHumidity))
            rd.fail(w + QStringLiteral(".quantity"), RunTexts::tr("nieznana wielkość „%1”").arg(q));
        InstrumentUnderTest item;
        item.name = rd.text(i, w, "name");
        item.quantity = q == quantityKey(Quantity::DewPoint) ? Quantity::DewPoint : Quantity::RelativeHumidity;
        item.maker = rd.text(i, w, "maker", v2);
        item.type = rd.text(i, w, "type", v2);
        item.serial = rd.text(i, w, "serial", v2);
        item.condition = rd.text(i, w, "condition", v2);
        item.resolution = rd.number(i, w, "resolution", 0, 10, 0.0, v2);
        run.instruments.push_back(item);
    }
    const QJsonArray plan = rd.array(o, {}, "plan");
    for (qsizetype k = 0; k < plan.size(); ++k) {
        const QString w = at(QStringLiteral("plan"), k);
        const QJsonObject p = rd.element(plan[k], w);
        run.plan.push_back({rd.text(p, w, "label"), rd.optNumber(p, w, "target_dew_point_C", MinPointC, MaxPointC)});
    }
    const QJsonObject ref = rd.object(o, {}, "reference");
    const QString R = QStringLiteral("reference");
    run.identity = rd.text(ref, R, "identity");
    run.serial = rd.text(ref, R, "serial");
    run.version = rd.text(ref, R, "version");
    const QJsonArray settings = rd.array(o, {}, "settings_at_start");
    for (qsizetype k = 0; k < settings.size(); ++k) {
        const QString w = at(QStringLiteral("settings_at_start"), k);
        const QJsonObject s = rd.element(settings[k], w);
        run.settingsAtStart.push_back({rd.text(s, w, "name"), rd.text(s, w, "value")});
    }
    run.pressureSource = rd.text(o, {}, "pressure_source");
    if (run.pressureSource != QLatin1String("instrument") && run.pressureSource != QLatin1String("operator")
        && run.pressureSource != QLatin1String("none"))
        rd.fail(QStringLiteral("pressure_source"), RunTexts::tr("nieznane źródło „%1”").arg(run.pressureSource));

    const QJsonArray points = rd.array(o, {}, "points");
    for (qsizetype k = 0; k < points.size(); ++k) {
        const QString w = at(QStringLiteral("points"), k);
        const QJsonObject p = rd.element(points[k], w);
        TakenPoint tp;
        tp.label = rd.text(p, w, "label");
        tp.targetDewPointC = rd.optNumber(p, w, "target_dew_point_C", MinPointC, MaxPointC);
        tp.early = rd.boolean(p, w, "early");
        tp.stableThroughout = rd.boolean(p, w, "stable_throughout");
        tp.soakSeconds = rd.number(p, w, "soak_s", 0, MaxSeconds);
        tp.soakHeldSeconds = rd.number(p, w, "soak_held_s", 0, MaxSeconds);
        tp.averagingSeconds = rd.number(p, w, "averaging_s", 0, MaxSeconds);
        tp.plannedSamples = int(rd.number(p, w, "planned_samples", 0, MaxSeconds, 0.0, v2));
        tp.interrupted = rd.boolean(p, w, "interrupted", v2);
        // In newer files phase must be present, but null means not chosen and is left empty for
        // pointPhase to decide.
        if (rd.format >= 2) {
            const QJsonValue ph = rd.need(p, w, "phase");
            if (ph.isString() && (ph.toString() == QLatin1String("dew") || ph.toString() == QLatin1String("frost")))
                tp.phase = ph.toString() == QLatin1String("frost") ? humidity::PointKind::FrostPoint
                                                                    : humidity::PointKind::DewPoint;
            else if (!ph.isNull() && !ph.isUndefined())
                rd.fail(w + QStringLiteral(".phase"), RunTexts::tr("ani „dew”, ani „frost”"));
        }
        const QString SW = w + QStringLiteral(".samples");
        const QJsonArray samples = rd.array(p, w, "samples");
        for (qsizetype j = 0; j < samples.size(); ++j) {
            const QString sw = at(SW, j);
            const QJsonObject s = rd.element(samples[j], sw);
            // time_ms is read as a double and truncated to whole milliseconds.
            const Sample x{rd.number(s, sw, "t_s", 0, MaxSeconds), qint64(rd.number(s, sw, "time_ms", 0, double(MaxTimeMs))),
                           rd.number(s, sw, "dew_point_C", MinPointC, MaxPointC),
                           rd.number(s, sw, "ambient_C", -MaxAmbientC, MaxAmbientC),
                           rd.number(s, sw, "pressure_hPa", 0, MaxPressureHpa), rd.boolean(s, sw, "stable")};
            // Equal times are allowed; only a step backwards fails.
            if (!tp.samples.empty() && x.t < tp.samples.back().t)
                rd.fail(sw + QStringLiteral(".t_s"), RunTexts::tr("czas cofa się"));
            tp.samples.push_back(x);
        }
        // A point is a mean with a spread: it needs two readings, and the
        // planned number unless it says why it has fewer.
        const int need = tp.early || tp.interrupted ? 2 : std::max(2, tp.plannedSamples);
        if (int(tp.samples.size()) < need && rd.error.isEmpty())
            rd.fail(SW, RunTexts::tr("%1 odczytów, potrzeba co najmniej %2").arg(tp.samples.size()).arg(need));
        const QJsonArray readings = rd.array(p, w, "readings");
        for (qsizetype i = 0; i < readings.size(); ++i) {
            const QString rw = at(w + QStringLiteral(".readings"), i);
            // The range follows the instrument at the same index: dew-point items use the point
            // range, RH items and any list beyond the instruments use the RH reading range.
            const bool dp = std::size_t(i) < run.instruments.size() && run.instruments[std::size_t(i)].quantity == Quantity::DewPoint;
            const double lo = dp ? MinPointC : MinRhReading, hi = dp ? MaxPointC : MaxRhReading;
            std::vector<double> values;
            const QJsonValue r = readings[i];
            // Format 1 held a single number or null per instrument, read here as a list of one or
            // none; in newer files a bare number or null is refused as not a list.
            if (rd.format < 2 && (r.isNull() || r.isDouble())) { // one reading or none
                if (r.isDouble() && rd.checkRange(rw, r.toDouble(), lo, hi))
                    values.push_back(r.toDouble());
            } else if (r.isArray()) {
                const QJsonArray a = r.toArray();
                for (qsizetype j = 0; j < a.size(); ++j) {
                    // Each bad element is recorded and skipped, so values holds only numbers in
                    // range.
                    if (!a[j].isDouble())
                        rd.fail(at(rw, j), RunTexts::tr("nie jest liczbą"));
                    else if (rd.checkRange(at(rw, j), a[j].toDouble(), lo, hi))
                        values.push_back(a[j].toDouble());
                }
            } else {
                rd.fail(rw, RunTexts::tr("nie jest listą liczb"));
            }
            tp.readings.push_back(std::move(values));
        }
        // Every point needs exactly one list per instrument, since evaluate pairs them by index.
        if (tp.readings.size() != run.instruments.size())
            rd.fail(w + QStringLiteral(".readings"), RunTexts::tr("punkt „%1” ma %2 list odczytów, a przyrządów jest %3")
                                                         .arg(tp.label)
                                                         .arg(tp.readings.size())
                                                         .arg(run.instruments.size()));
        run.points.push_back(std::move(tp));
    }
    const QJsonArray trace = rd.array(o, {}, "trace");
    for (qsizetype k = 0; k < trace.size(); ++k) {
        // A non-array item reads as an empty array and fails the size check. The loop stops at the
        // first malformed pair, while out-of-range pairs are recorded and still kept.
        const QJsonArray a = trace[k].toArray();
        if (a.size() != 2 || !a[0].isDouble() || !a[1].isDouble()) {
            rd.fail(at(QStringLiteral("trace"), k), RunTexts::tr("nie jest parą liczb"));
            break;
        }
        rd.checkRange(at(QStringLiteral("trace"), k), a[0].toDouble(), 0, double(MaxTimeMs));
        rd.checkRange(at(QStringLiteral("trace"), k), a[1].toDouble(), MinPointC, MaxPointC);
        run.trace.push_back({qint64(a[0].toDouble()), a[1].toDouble()});
    }
    // Format 1 had no end: what was saved is all there is.
    if (rd.format < 2 && !run.trace.empty())
        run.ended = QDateTime::fromMSecsSinceEpoch(run.trace.back().wallMs);
    // One exit after all reading, so the message is the first problem found anywhere in the file.
    if (!rd.error.isEmpty()) {
        if (error)
            *error = rd.error;
        return std::nullopt;
    }
    return run;
}

bool saveRun(const Run &run, const QString &path, QString *error)
{
    return saveJson(toJson(run), path, RunTexts::tr("Nie można zapisać pliku przebiegu %1: %2"), error);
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
    // Unparsable text and valid JSON that is not an object share the same lead with different
    // reasons, as do the field errors from fromJson below.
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

// Quotes through the shared CSV helper and turns its bytes back into a QString so rows can be
// joined as text and encoded to UTF-8 once.
QString csvField(const QString &s)
{
    return QString::fromUtf8(qvt::csvField(s));
}

// Fixed-point with the given decimals and a dot whatever the locale, so the CSVs read the same
// everywhere.
QString num(double v, int decimals)
{
    return QString::number(v, 'f', decimals);
}

// An absent value gives an empty cell.
QString num(const std::optional<double> &v, int decimals)
{
    return v ? num(*v, decimals) : QString();
}

// Shows the wall-clock time in local time as ISO text, without milliseconds.
QString stamp(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(Qt::ISODate);
}

// Degrees of freedom that dofShownInfinite reports as infinite print as inf; the rest with one
// decimal.
QString dofCsv(double v)
{
    return dofShownInfinite(v) ? QStringLiteral("inf") : num(v, 1);
}

// English keys for budget components in budgetsCsv; a value not handled by the switch gives an
// empty key.
QString sourceKey(Source s)
{
    switch (s) {
    case Source::Reference:
        return QStringLiteral("reference_certificate");
    case Source::Resolution:
        return QStringLiteral("reference_resolution");
    case Source::Repeatability:
        return QStringLiteral("reference_repeatability");
    case Source::Drift:
        return QStringLiteral("reference_drift_in_window");
    case Source::ReferenceDrift:
        return QStringLiteral("reference_drift_since_calibration");
    case Source::Ambient:
        return QStringLiteral("ambient_sensor");
    case Source::AmbientRepeatability:
        return QStringLiteral("ambient_repeatability");
    case Source::ChamberHomogeneity:
        return QStringLiteral("chamber_homogeneity");
    case Source::ChamberStability:
        return QStringLiteral("chamber_stability");
    case Source::ItemResolution:
        return QStringLiteral("item_resolution");
    case Source::ItemRepeatability:
        return QStringLiteral("item_repeatability");
    }
    return {};
}

} // namespace

// One CSV row per taken point, each recomputed with evaluate. The first 21 columns describe the
// point and the reference; each instrument then adds five in instrument order: its readings, mean,
// deviation, expanded uncertainty and coverage factor. Lines end in CR LF and the text is encoded
// as UTF-8.
QByteArray pointsCsv(const Run &run)
{
    QStringList head{"label",        "start",       "end",        "early",          "stable",       "interrupted",
                     "soak_s",       "samples",     "phase",      "reading_C",      "correction_C", "reference_C",
                     "reading_sd_C", "drift_C",     "ambient_C",  "pressure_hPa",   "rh_pct",       "U_reference_C",
                     "k_reference",  "U_rh_pct",    "k_rh"};
    for (const InstrumentUnderTest &i : run.instruments) {
        const QString unit = i.quantity == Quantity::DewPoint ? QStringLiteral("C") : QStringLiteral("pct");
        head << i.name + QStringLiteral(" readings") << i.name + QStringLiteral(" reading_") + unit
             << i.name + QStringLiteral(" deviation_") + unit << i.name + QStringLiteral(" U_") + unit
             << i.name + QStringLiteral(" k");
    }
    QString out;
    // Headers pass through csvField because instrument names are free text.
    for (QString &h : head)
        h = csvField(h);
    out += head.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (const TakenPoint &p : run.points) {
        const PointResult r = evaluate(run, p);
        // Only the label is free text here; yes/no, numbers and phase keys are fixed. Dew-point
        // values get three decimals, spread and drift four, RH two. The soak column holds the
        // seconds the soak was actually held.
        QStringList row{csvField(p.label),
                        p.samples.empty() ? QString() : stamp(p.samples.front().wallMs),
                        p.samples.empty() ? QString() : stamp(p.samples.back().wallMs),
                        p.early ? "yes" : "no",
                        p.stableThroughout ? "yes" : "no",
                        p.interrupted ? "yes" : "no",
                        num(p.soakHeldSeconds, 0),
                        QString::number(r.stats.samples),
                        phaseKey(r.phase),
                        num(r.stats.dewPointC, 3),
                        num(r.correction.correctionC, 3),
                        num(r.referenceC, 3),
                        num(r.stats.dewPointStdDevC, 4),
                        num(r.stats.driftC, 4),
                        num(r.stats.ambientC, 3),
                        num(r.stats.pressureHpa, 1),
                        r.hasRh ? num(r.rhPct, 2) : QString(),
                        num(r.dewPoint.expanded, 3),
                        num(r.dewPoint.coverageFactor, 2),
                        r.hasRh ? num(r.rh.expanded, 2) : QString(),
                        r.hasRh ? num(r.rh.coverageFactor, 2) : QString()};
        for (std::size_t i = 0; i < r.instruments.size(); ++i) {
            const InstrumentResult &x = r.instruments[i];
            // Three decimals for dew-point items and two for RH, for readings, mean, deviation and
            // expanded uncertainty alike.
            const int d = run.instruments[i].quantity == Quantity::DewPoint ? 3 : 2;
            QStringList values;
            for (double v : x.readings)
                values << num(v, d);
            // All readings share one cell, separated by spaces, so the column count stays fixed
            // whatever the number of readings.
            row << csvField(values.join(QLatin1Char(' '))) << num(x.reading, d) << num(x.deviation, d)
                << (x.hasBudget ? num(x.expanded, d) : QString())
                << (x.hasBudget ? num(x.budget.coverageFactor, 2) : QString());
        }
        out += row.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return out.toUtf8();
}

// One line per budget component, then three summary lines (combined with its effective dof,
// coverage factor, expanded), for the reference budget, the reference RH budget when there is one,
// and each instrument budget that has components. Numbers use six significant digits.
QByteArray budgetsCsv(const Run &run)
{
    QString out = QStringLiteral("point,budget,unit,component,distribution,u_xi,c_i,contribution,dof\r\n");
    const auto add = [&out](const QString &point, const QString &budget, const QString &unit, const Budget &b) {
        // Every line starts with point, budget and unit; summary lines leave distribution, u_xi
        // and c_i empty so all lines keep nine fields.
        const QString lead = csvField(point) + QLatin1Char(',') + csvField(budget) + QLatin1Char(',') + unit + QLatin1Char(',');
        for (const Component &c : b.components)
            out += lead + sourceKey(c.source) + QLatin1Char(',')
                   + (c.distribution == Distribution::Normal ? QStringLiteral("normal") : QStringLiteral("rectangular"))
                   + QLatin1Char(',') + QString::number(c.standardUncertainty, 'g', 6) + QLatin1Char(',')
                   + QString::number(c.sensitivity, 'g', 6) + QLatin1Char(',') + QString::number(c.contribution(), 'g', 6)
                   + QLatin1Char(',') + dofCsv(c.degreesOfFreedom) + QStringLiteral("\r\n");
        out += lead + QStringLiteral("combined,,,,%1,%2\r\n").arg(QString::number(b.combined, 'g', 6), dofCsv(b.effectiveDof));
        out += lead + QStringLiteral("coverage_factor,,,,%1,\r\n").arg(num(b.coverageFactor, 2));
        out += lead + QStringLiteral("expanded,,,,%1,\r\n").arg(QString::number(b.expanded, 'g', 6));
    };
    for (const TakenPoint &p : run.points) {
        const PointResult r = evaluate(run, p);
        add(p.label, QStringLiteral("reference"), QStringLiteral("C"), r.dewPoint);
        if (r.hasRh)
            add(p.label, QStringLiteral("reference_rh"), QStringLiteral("pct"), r.rh);
        for (std::size_t i = 0; i < r.instruments.size(); ++i)
            if (r.instruments[i].hasBudget)
                add(p.label, run.instruments[i].name,
                    run.instruments[i].quantity == Quantity::DewPoint ? QStringLiteral("C") : QStringLiteral("pct"),
                    r.instruments[i].budget);
    }
    return out.toUtf8();
}

// A one-line key=value summary of a point, fixed-point and independent of locale, with the RH
// fields appended only when the point has an RH value.
QString pointTakenDetails(const Run &run, const TakenPoint &point)
{
    const PointResult r = evaluate(run, point);
    QString s = QStringLiteral("label=%1 dew_point_C=%2 U_C=%3 n=%4 early=%5 stable=%6")
                    .arg(point.label, num(r.referenceC, 3), num(r.dewPoint.expanded, 3))
                    .arg(r.stats.samples)
                    .arg(point.early ? "yes" : "no", point.stableThroughout ? "yes" : "no");
    s += QStringLiteral(" phase=%1 interrupted=%2").arg(phaseKey(r.phase), point.interrupted ? "yes" : "no");
    if (r.hasRh)
        s += QStringLiteral(" rh_pct=%1 U_rh_pct=%2").arg(num(r.rhPct, 2), num(r.rh.expanded, 2));
    return s;
}

} // namespace qvt::calibration
