#pragma once

// Checks a JSON value against the JSON Schema subset our schemas use: type,
// required, properties, additionalProperties (true/false or a schema), items, minItems,
// const, enum, pattern, minimum, maximum, and our annotations x-decimals and
// x-significant (the value sits on that resolution). Returns the first
// mismatch with its path, or an empty string.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cmath>

namespace qvt::test {

inline QJsonObject loadSchema(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read the schema %s", qPrintable(path));
    QJsonParseError e;
    const QJsonDocument d = QJsonDocument::fromJson(f.readAll(), &e);
    if (e.error != QJsonParseError::NoError || !d.isObject())
        qFatal("the schema %s is not a JSON object: %s", qPrintable(path), qPrintable(e.errorString()));
    return d.object();
}

// True when v is a whole multiple of 10^-decimals, within rounding of doubles.
inline bool onResolution(double v, int decimals)
{
    const double scaled = v * std::pow(10.0, decimals);
    return std::fabs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, std::fabs(scaled));
}

inline QString schemaMismatch(const QJsonValue &value, const QJsonObject &schema, const QString &path = QStringLiteral("$"))
{
    const QString type = schema.value(QStringLiteral("type")).toString();
    if (!type.isEmpty()) {
        bool ok = false;
        if (type == QLatin1String("object")) ok = value.isObject();
        else if (type == QLatin1String("array")) ok = value.isArray();
        else if (type == QLatin1String("string")) ok = value.isString();
        else if (type == QLatin1String("boolean")) ok = value.isBool();
        else if (type == QLatin1String("number")) ok = value.isDouble();
        else if (type == QLatin1String("integer")) ok = value.isDouble() && value.toDouble() == std::floor(value.toDouble());
        if (!ok)
            return QStringLiteral("%1: not of type %2").arg(path, type);
    }
    if (schema.contains(QStringLiteral("const")) && value != schema.value(QStringLiteral("const")))
        return QStringLiteral("%1: not the constant %2").arg(path, schema.value(QStringLiteral("const")).toVariant().toString());
    if (schema.contains(QStringLiteral("enum")) && !schema.value(QStringLiteral("enum")).toArray().contains(value))
        return QStringLiteral("%1: not one of the enumerated values").arg(path);
    if (value.isString() && schema.contains(QStringLiteral("pattern"))) {
        const QRegularExpression re(schema.value(QStringLiteral("pattern")).toString());
        if (!re.match(value.toString()).hasMatch())
            return QStringLiteral("%1: '%2' does not match %3").arg(path, value.toString(), re.pattern());
    }
    if (value.isDouble()) {
        const double v = value.toDouble();
        if (schema.contains(QStringLiteral("minimum")) && v < schema.value(QStringLiteral("minimum")).toDouble())
            return QStringLiteral("%1: %2 below the minimum").arg(path).arg(v);
        if (schema.contains(QStringLiteral("maximum")) && v > schema.value(QStringLiteral("maximum")).toDouble())
            return QStringLiteral("%1: %2 above the maximum").arg(path).arg(v);
        int decimals = -1;
        if (schema.contains(QStringLiteral("x-decimals")))
            decimals = schema.value(QStringLiteral("x-decimals")).toInt();
        else if (schema.contains(QStringLiteral("x-significant")) && v != 0.0)
            decimals = std::max(0, schema.value(QStringLiteral("x-significant")).toInt() - 1
                                       - int(std::floor(std::log10(std::fabs(v)))));
        if (decimals >= 0 && !onResolution(v, decimals))
            return QStringLiteral("%1: %2 has more than %3 decimals").arg(path).arg(v, 0, 'g', 17).arg(decimals);
    }
    if (value.isObject()) {
        const QJsonObject o = value.toObject();
        for (const QJsonValue &r : schema.value(QStringLiteral("required")).toArray())
            if (!o.contains(r.toString()))
                return QStringLiteral("%1: '%2' is missing").arg(path, r.toString());
        const QJsonObject props = schema.value(QStringLiteral("properties")).toObject();
        const bool closed = schema.value(QStringLiteral("additionalProperties")) == QJsonValue(false);
        const QJsonObject others = schema.value(QStringLiteral("additionalProperties")).toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (!props.contains(it.key()) && !others.isEmpty()) {
                const QString m = schemaMismatch(it.value(), others, path + u'.' + it.key());
                if (!m.isEmpty())
                    return m;
                continue;
            }
            if (!props.contains(it.key())) {
                if (closed)
                    return QStringLiteral("%1: '%2' is not in the schema").arg(path, it.key());
                continue;
            }
            const QString m = schemaMismatch(it.value(), props.value(it.key()).toObject(), path + u'.' + it.key());
            if (!m.isEmpty())
                return m;
        }
    }
    if (value.isArray()) {
        const QJsonArray a = value.toArray();
        if (a.size() < schema.value(QStringLiteral("minItems")).toInt(0))
            return QStringLiteral("%1: fewer items than %2").arg(path).arg(schema.value(QStringLiteral("minItems")).toInt());
        const QJsonObject items = schema.value(QStringLiteral("items")).toObject();
        for (qsizetype i = 0; i < a.size(); ++i) {
            const QString m = schemaMismatch(a.at(i), items, QStringLiteral("%1[%2]").arg(path).arg(i));
            if (!m.isEmpty())
                return m;
        }
    }
    return {};
}

inline QString schemaMismatch(const QByteArray &json, const QJsonObject &schema)
{
    QJsonParseError e;
    const QJsonDocument d = QJsonDocument::fromJson(json, &e);
    if (e.error != QJsonParseError::NoError)
        return QStringLiteral("not JSON: ") + e.errorString();
    return schemaMismatch(d.isObject() ? QJsonValue(d.object()) : QJsonValue(d.array()), schema);
}

} // namespace qvt::test
