#pragma once

#include "PointTaker.h"
#include "StabilityTracker.h"
#include "Uncertainty.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

namespace qvt::calibration {

// What an instrument under test reads.
enum class Quantity { RelativeHumidity, DewPoint };

struct InstrumentUnderTest
{
    QString name;
    Quantity quantity = Quantity::RelativeHumidity;
    QString maker;
    QString type;
    QString serial;
    QString condition;       // as received
    double resolution = 0.0; // its display step, in its unit
};

struct PlannedPoint
{
    QString label;
    std::optional<double> targetDewPointC;
};

// One row of the reference's certificate: at a reading, the correction to add
// and its expanded uncertainty (k = 2).
struct CorrectionRow
{
    double pointC = 0.0;
    double correctionC = 0.0;
    double uk2C = 0.0;
};

struct Certificate
{
    QString number;
    QString issuedBy; // who calibrated it
    QDate issued;
    QDate due;
};

struct Chamber
{
    QString name;     // chamber or generator
    QString identity; // its serial or inventory number
    double homogeneityC = 0.0; // half-width of its temperature gradient, °C
    double stabilityC = 0.0;   // half-width of its temperature variation, °C
};

// The lab's own data, kept once and copied into every run so that a run's
// report never depends on today's profile.
struct LabProfile
{
    QString name;
    QString address;
    QString accreditation;
    QString place; // where calibrations are made, when not at the address
    std::vector<Chamber> chambers;
    Certificate reference;
    std::vector<CorrectionRow> referenceCorrections; // by reading, ascending
    double referenceDriftC = 0.0; // half-width of the drift between calibrations
    Certificate ambient;
    QString authoriserName;
    QString authoriserFunction;
};

struct RunHeader
{
    QString customer; // customer or object
    QString operatorName;
    QString referenceCertificate;
    QDate referenceDue;
    double referenceUk2 = 0.0; // the reference's U of dew point, k = 2, °C, where the certificate has no table
    double ambientUk2 = 0.0;   // the ambient sensor's stated U, k = 2, °C
    double soakSeconds = 600.0;
    double averagingSeconds = 300.0;
    QString certificateNumber;
    QString environment; // the lab's conditions during the run, as the operator states them
};

struct SettingsEntry
{
    QString name;
    QString value;
};

struct TracePoint
{
    qint64 wallMs = 0;
    double dewPointC = 0.0;
};

// A point as it was taken: the raw readings of its window and what the
// operator typed. Everything else is computed from these (evaluate()).
struct TakenPoint
{
    QString label;
    std::optional<double> targetDewPointC;
    bool early = false;
    bool stableThroughout = true;
    double soakSeconds = 0.0; // the soak asked for
    double soakHeldSeconds = 0.0;
    double averagingSeconds = 0.0;
    std::vector<Sample> samples;
    std::vector<std::vector<double>> readings; // per instrument under test, in its quantity
    // What the mirror held; stated by the operator below 0 °C.
    std::optional<humidity::PointKind> phase;
    bool interrupted = false; // the port was lost or silent inside the window
    int plannedSamples = 0;   // readings the window was planned to hold
};

struct Run
{
    QDateTime started;
    QDateTime ended; // valid: the run is a closed record
    QString continues; // the run this one continues: its file and content hash
    RunHeader header;
    LabProfile lab;
    Chamber chamber;
    humidity::StabilityLimits stability;
    std::vector<InstrumentUnderTest> instruments;
    std::vector<PlannedPoint> plan;
    QString identity; // the instrument's identity reply
    QString serial;
    QString version;
    std::vector<SettingsEntry> settingsAtStart;
    QString pressureSource; // "instrument", "operator" or "none"
    std::vector<TakenPoint> points;
    std::vector<TracePoint> trace; // the dew point over the run, thinned
    QString contentSha256; // as read from the file; empty for a run not loaded
};

// Below 0 °C the mirror may hold ice. Unless the operator said which, a
// reading below FrostBelowC is a frost point; between it and 0 °C the
// operator is asked, and a point with no answer is taken as dew.
inline constexpr double FrostBelowC = -20.0;
humidity::PointKind pointPhase(const TakenPoint &point, double meanC);
// True when a reading at meanC needs the operator's word on dew or frost.
inline bool phaseToAsk(double meanC) { return meanC < 0.0 && meanC >= FrostBelowC; }

// The certificate's correction and U at a reading: linear between the rows,
// the end row's outside them (outside is then true). No table: no
// correction and the header's U.
struct ReferenceAt
{
    double correctionC = 0.0;
    double uk2C = 0.0;
    bool fromTable = false;
    bool outside = false;
};
ReferenceAt referenceAt(const Run &run, double readingC);

struct InstrumentResult
{
    std::vector<double> readings;
    std::optional<double> reading;   // the mean of its readings
    double readingStdDev = 0.0;
    std::optional<double> deviation; // reading - reference, in the instrument's quantity
    bool hasBudget = false;
    Budget budget;                   // of the deviation
    double expanded = 0.0;           // its U
};

struct PointResult
{
    Statistics stats;
    humidity::PointKind phase = humidity::PointKind::DewPoint;
    ReferenceAt correction;
    double referenceC = 0.0; // the mean reading plus the certificate's correction
    bool hasRh = false;
    double rhPct = 0.0; // from the reference value and the ambient temperature
    Budget dewPoint;
    Budget rh; // empty when hasRh is false
    std::vector<InstrumentResult> instruments;
};

PointResult evaluate(const Run &run, const TakenPoint &point);

// The lab profile, kept once (the page keeps it in the user's configuration)
// and copied into every run. Read with the run file's limits.
QJsonObject labProfileJson(const LabProfile &lab);
std::optional<LabProfile> labProfileFromJson(const QJsonObject &object, QString *error);
bool saveLabProfile(const LabProfile &lab, const QString &path, QString *error);
std::optional<LabProfile> loadLabProfile(const QString &path, QString *error);

// What forbids starting the run on that day: the reference's certificate
// without a due date or past it, the ambient sensor's past it. Each names the
// certificate.
QStringList expiredCertificates(const Run &run, const QDate &today);

// calibration-<yyyyMMdd-HHmmss>.json
QString runFileName(const QDateTime &started);

inline constexpr int RunFormat = 2;
// The run as written, content_sha256 included.
QJsonObject toJson(const Run &run);
// SHA-256 (hex) of the object without its content_sha256, written compact:
// JSON objects keep their keys sorted, so the text is the same every time.
QString contentHash(QJsonObject object);
// Empty with *error set when the object is not a run of a known format or a
// value is outside its field's limits; the message names the field.
std::optional<Run> fromJson(const QJsonObject &object, QString *error);

// Written whole or not at all (a temporary file renamed over the old one).
bool saveRun(const Run &run, const QString &path, QString *error);
std::optional<Run> loadRun(const QString &path, QString *error);

// The points as CSV: fixed English header, C-locale numbers, CR LF lines.
QByteArray pointsCsv(const Run &run);
// Every budget of every point, one component a line, then u_c, ν_eff, k and U.
QByteArray budgetsCsv(const Run &run);

// The details of the "point-taken" event.
QString pointTakenDetails(const Run &run, const TakenPoint &point);

} // namespace qvt::calibration
