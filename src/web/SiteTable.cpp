/*
 * Keeps one row per instrument serial, built only from broker messages handed to take, and renders
 * the rows as JSON for the site page. take sorts each topic into a discovery config (name, model,
 * link) or into a status, reading or alarm leaf under the topic prefix. Each accepted change
 * raises the version, and each refused message raises the ignored count. json works out each row's
 * active alarms and worst level itself, then sorts the rows with trouble first.
 */
#include "SiteTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <algorithm>

namespace qvt::web {

namespace {

// The serial of PREFIX/<serial>/<leaf>, or -1.
int serialOf(QByteArrayView middle)
{
    // Only plain decimals from 0 to 65535 pass. toInt would accept "+7", so a leading sign is
    // refused explicitly: "1234" gives 1234, while "+7" and "70000" give -1.
    bool ok = false;
    const int n = middle.toByteArray().toInt(&ok);
    return ok && n >= 0 && n <= 65535 && !middle.startsWith('+') && !middle.startsWith('-') ? n : -1;
}

std::optional<QJsonObject> object(const QByteArray &payload)
{
    QJsonParseError e{};
    const QJsonDocument d = QJsonDocument::fromJson(payload, &e);
    // A payload that parses but is not an object, such as an array, counts as unreadable too.
    if (e.error != QJsonParseError::NoError || !d.isObject())
        return std::nullopt;
    return d.object();
}

// Only a page of the web: a link the browser would run is never offered.
QString safeUrl(const QString &text)
{
    // Anything but an absolute http or https URL with a host becomes an empty string, so a
    // relative or javascript: link never reaches the page.
    const QUrl u(text, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !u.host().isEmpty()
        ? u.toString() : QString();
}

// Lower is worse: 0 alarm, 1 warning, 2 not measuring, 3 fine.
int trouble(const QJsonObject &o)
{
    const QString worst = o.value("worst").toString();
    if (worst == QLatin1String("alarm"))
        return 0;
    if (worst == QLatin1String("warning"))
        return 1;
    return o.value("status").toString() == QLatin1String("online") ? 3 : 2;
}

} // namespace

// With the defaults the prefixes become "qvt/" and "homeassistant/sensor/qvt10_". The trailing
// slash and "qvt10_" let take match a topic by startsWith alone.
SiteTable::SiteTable(QString topicPrefix, QString discoveryPrefix, int capacity)
    : m_prefix(topicPrefix.toUtf8() + '/'), m_discovery(discoveryPrefix.toUtf8() + "/sensor/qvt10_"), m_capacity(capacity)
{
}

void SiteTable::setBrokerConnected(bool connected)
{
    if (connected != m_broker) {
        m_broker = connected;
        ++m_version;
    }
}

bool SiteTable::ignore()
{
    // Returns false so that every refusal in take can be written as return ignore().
    ++m_ignored;
    return false;
}

SiteTable::Row *SiteTable::row(int serial)
{
    auto it = m_rows.find(serial);
    if (it != m_rows.end())
        return &*it;
    // An existing serial is always found. Only a new serial past capacity is refused, and m_full,
    // which nothing here clears, is reported by json.
    if (m_rows.size() >= m_capacity) {
        m_full = true;
        return nullptr;
    }
    return &*m_rows.insert(serial, Row{});
}

bool SiteTable::take(const QByteArray &topic, const QByteArray &payload)
{
    if (payload.size() > MaxPayload)
        return ignore();
    if (topic.startsWith(m_discovery) && topic.endsWith("/dew_point_c/config")) {
        // 19 is the length of "/dew_point_c/config", so the slice is what lies between the prefix
        // and that suffix: "homeassistant/sensor/qvt10_1234/dew_point_c/config" gives "1234".
        const int serial = serialOf(QByteArrayView(topic).sliced(m_discovery.size(), topic.size() - m_discovery.size() - 19));
        if (serial < 0)
            return ignore();
        // Removing a serial that has no row returns false without counting as ignored.
        if (payload.isEmpty()) // the config removed: the instrument is gone for good
            return m_rows.remove(serial) ? (++m_version, true) : false;
        const auto o = object(payload);
        if (!o)
            return ignore();
        Row *r = row(serial);
        if (!r)
            return ignore();
        const QJsonObject dev = o->value("device").toObject();
        // Name and model are cut to 100 characters, and a missing field gives an empty string.
        r->name = dev.value("name").toString().left(100);
        r->model = dev.value("model").toString().left(100);
        r->url = safeUrl(dev.value("configuration_url").toString());
        ++m_version;
        return true;
    }
    if (!topic.startsWith(m_prefix))
        return ignore();
    // For "qvt/1234/status", rest is "1234/status", the serial is 1234 and the leaf is "status". A
    // leaf with further slashes matches no branch and is ignored.
    const QByteArrayView rest = QByteArrayView(topic).sliced(m_prefix.size());
    const qsizetype slash = rest.indexOf('/');
    if (slash < 0)
        return ignore();
    const int serial = serialOf(rest.first(slash));
    const QByteArrayView leaf = rest.sliced(slash + 1);
    if (serial < 0)
        return ignore();
    if (leaf == "status") {
        static const QList<QByteArray> known{"online", "lost", "no-reply", "offline"};
        if (payload.isEmpty())
            return m_rows.remove(serial) ? (++m_version, true) : false;
        // The payload must be one of the four words exactly, case included.
        if (!known.contains(payload))
            return ignore();
        Row *r = row(serial);
        if (!r)
            return ignore();
        r->status = QString::fromLatin1(payload);
    } else if (leaf == "reading" || leaf == "alarm") {
        const auto o = object(payload);
        if (!o)
            return ignore();
        Row *r = row(serial);
        if (!r)
            return ignore();
        (leaf == "reading" ? r->reading : r->alarm) = *o;
    } else {
        return ignore();
    }
    ++m_version;
    return true;
}

QByteArray SiteTable::json() const
{
    // Only these reading keys, and only when their values are numbers, go into values.
    static const char *const keys[] = {"dew_point_c", "ambient_temperature_c", "relative_humidity_pct", "mirror_temperature_c"};
    std::vector<QJsonObject> list;
    list.reserve(size_t(m_rows.size()));
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
        const Row &r = it.value();
        QJsonObject o{{"serial", it.key()}, {"status", r.status.isEmpty() ? QStringLiteral("unknown") : r.status},
                      {"name", r.name}, {"model", r.model}, {"url", r.url}};
        QJsonObject values;
        for (const char *k : keys)
            if (r.reading.value(QLatin1String(k)).isDouble())
                values.insert(QLatin1String(k), r.reading.value(QLatin1String(k)));
        o.insert("values", values);
        if (r.reading.value("time").isString())
            o.insert("time", r.reading.value("time"));
        // Only an explicit false marks a reading implausible; a missing key does not.
        if (r.reading.value("plausible") == QJsonValue(false))
            o.insert("implausible", true);
        // Active alarms only; the worst is worked out here, not trusted from the message.
        QJsonArray active;
        QString worst = QStringLiteral("none");
        const QJsonObject alarms = r.alarm.value("alarms").toObject();
        // At most 50 active alarms are kept per row, and inactive entries do not use up that
        // limit.
        for (auto a = alarms.begin(); a != alarms.end() && active.size() < 50; ++a) {
            const QJsonObject s = a.value().toObject();
            if (!s.value("active").toBool())
                continue;
            // Any level other than "alarm" is shown as a warning. An alarm sets worst for good,
            // while a warning only replaces none.
            const QString level = s.value("level").toString() == QLatin1String("alarm") ? QStringLiteral("alarm") : QStringLiteral("warning");
            if (level == QLatin1String("alarm") || worst == QLatin1String("none"))
                worst = level;
            QJsonObject e{{"id", a.key().left(100)}, {"level", level}, {"acknowledged", s.value("acknowledged").toBool()},
                          {"limit", s.value("limit").toString().left(100)}};
            if (s.value("value").isDouble())
                e.insert("value", s.value("value"));
            active.append(e);
        }
        o.insert("alarms", active);
        o.insert("worst", worst);
        list.push_back(o);
    }
    // Trouble first, then by serial (the map's order, kept by a stable sort).
    std::stable_sort(list.begin(), list.end(), [](const QJsonObject &a, const QJsonObject &b) { return trouble(a) < trouble(b); });
    QJsonArray out;
    for (const QJsonObject &o : list)
        out.append(o);
    // The ignored counter goes out as a double, the number type that JSON values hold.
    return QJsonDocument(QJsonObject{{"instruments", out}, {"broker", m_broker}, {"ignored", double(m_ignored)}, {"full", m_full}})
        .toJson(QJsonDocument::Compact);
}

} // namespace qvt::web
