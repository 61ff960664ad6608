#pragma once

#include "PointTaker.h"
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
};

struct PlannedPoint
{
    QString label;
    std::optional<double> targetDewPointC;
};

struct RunHeader
{
    QString customer; // customer or object
    QString operatorName;
    QString referenceCertificate;
    QDate referenceDue;
    double referenceUk2 = 0.0; // the reference's stated U of dew point, k = 2, °C
    double ambientUk2 = 0.0;   // the ambient sensor's stated U, k = 2, °C
    double soakSeconds = 600.0;
    double averagingSeconds = 300.0;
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
    std::vector<std::optional<double>> readings; // one per instrument under test
};

struct Run
{
    QDateTime started;
    RunHeader header;
    std::vector<InstrumentUnderTest> instruments;
    std::vector<PlannedPoint> plan;
    QString identity; // the instrument's identity reply
    QString serial;
    QString version;
    std::vector<SettingsEntry> settingsAtStart;
    QString pressureSource; // "instrument", "operator" or "none"
    std::vector<TakenPoint> points;
    std::vector<TracePoint> trace; // the dew point over the run, thinned
};

struct InstrumentResult
{
    std::optional<double> reading;
    std::optional<double> deviation; // reading - reference, in the instrument's quantity
    double expanded = 0.0;           // U (k = 2) of the reference in that quantity
};

struct PointResult
{
    Statistics stats;
    bool hasRh = false;
    double rhPct = 0.0; // from the mean dew point and ambient temperature
    Budget dewPoint;
    Budget rh; // empty when hasRh is false
    std::vector<InstrumentResult> instruments;
};

PointResult evaluate(const Run &run, const TakenPoint &point);

// calibration-<yyyyMMdd-HHmmss>.json
QString runFileName(const QDateTime &started);

inline constexpr int RunFormat = 1;
QJsonObject toJson(const Run &run);
// Empty with *error set when the object is not a run of this format.
std::optional<Run> fromJson(const QJsonObject &object, QString *error);

// Written whole or not at all (a temporary file renamed over the old one).
bool saveRun(const Run &run, const QString &path, QString *error);
std::optional<Run> loadRun(const QString &path, QString *error);

// The points as CSV: fixed English header, C-locale numbers, CR LF lines.
QByteArray pointsCsv(const Run &run);

// The details of the "point-taken" event.
QString pointTakenDetails(const Run &run, const TakenPoint &point);

} // namespace qvt::calibration
