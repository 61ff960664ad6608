/*
 * Turns the text a web server receives into values: a listen address, form and query fields,
 * cookies, the page language and CSV rows; it also escapes and fills HTML templates and makes and
 * compares random tokens. Each function works only on its arguments, with no shared state, so they
 * can be called in any order. parseListen is the one that can fail: it returns an empty optional
 * and writes the reason through its error pointer. The others always return a result, dropping
 * parts they cannot read.
 */
#include "WebText.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

namespace qvt::web {

std::optional<ListenAddress> parseListen(const QString &text, QString *error)
{
    // error must point to a string, as every refusal writes through it without a check.
    QString host;
    QString port = text.trimmed();
    // Bracketed IPv6: "[::1]:8080" gives close = 4, host "::1" (from index 1, length 3) and port
    // "8080" from index 6; a ']' not followed by ':' is refused.
    if (port.startsWith(u'[')) {
        const qsizetype close = port.indexOf(u']');
        if (close < 0 || port.mid(close + 1, 1) != QLatin1String(":")) {
            *error = QStringLiteral("'%1' is not ADDRESS:PORT ([::1]:8080 for IPv6)").arg(text);
            return std::nullopt;
        }
        host = port.mid(1, close - 1);
        port = port.mid(close + 2);
    } else if (const qsizetype colon = port.lastIndexOf(u':'); colon >= 0) {
        // The last colon splits host from port, so an unbracketed IPv6 address leaves a colon in
        // the host and is refused, while ":8080" leaves the host empty.
        host = port.left(colon);
        port = port.mid(colon + 1);
        if (host.contains(u':')) {
            *error = QStringLiteral("'%1': write an IPv6 address in brackets ([::1]:8080)").arg(text);
            return std::nullopt;
        }
    }
    bool ok = false;
    const uint number = port.toUInt(&ok);
    // toUInt fails on empty or non-digit text; 0 and values above 65535 are out of range, and a
    // leading '+' is refused even where the conversion accepts it.
    if (!ok || number == 0 || number > 65535 || port.startsWith(u'+')) {
        *error = QStringLiteral("'%1' has no port from 1 to 65535").arg(text);
        return std::nullopt;
    }
    ListenAddress out;
    out.port = quint16(number);
    // No host (":8080" or "8080") and the name localhost both mean the IPv4 loopback; anything
    // else must parse as a literal IP address, as setAddress does no name lookup.
    if (host.isEmpty()) {
        out.address = QHostAddress(QHostAddress::LocalHost);
    } else if (host == QLatin1String("localhost")) {
        out.address = QHostAddress(QHostAddress::LocalHost);
    } else if (!out.address.setAddress(host)) {
        *error = QStringLiteral("'%1' is not an IP address").arg(host);
        return std::nullopt;
    }
    return out;
}

QHash<QString, QString> parseForm(const QByteArray &text)
{
    QHash<QString, QString> out;
    for (const QByteArray &pair : text.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        QByteArray name = eq < 0 ? pair : pair.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // '+' becomes a space before percent-decoding, so an encoded plus survives: "a=1+2%2B3"
        // gives a = "1 2+3".
        name.replace('+', ' ');
        value.replace('+', ' ');
        const QString key = QString::fromUtf8(QByteArray::fromPercentEncoding(name));
        if (!out.contains(key))
            out.insert(key, QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return out;
}

QHash<QByteArray, QByteArray> parseCookies(const QByteArray &header)
{
    QHash<QByteArray, QByteArray> out;
    for (const QByteArray &part : header.split(';')) {
        const qsizetype eq = part.indexOf('=');
        // eq <= 0 drops parts with no '=' or an empty name; only the first '=' splits, so a value
        // may hold more. Values are trimmed but not unquoted or decoded.
        if (eq <= 0)
            continue;
        const QByteArray name = part.left(eq).trimmed();
        if (!name.isEmpty() && !out.contains(name))
            out.insert(name, part.mid(eq + 1).trimmed());
    }
    return out;
}

QString chooseLanguage(const QByteArray &acceptLanguage)
{
    // best starts at 0, so a tag with q=0 or an unreadable q is never chosen and the Polish
    // default stands.
    double best = 0;
    QString chosen = QStringLiteral("pl");
    for (const QByteArray &item : acceptLanguage.split(',')) {
        const QList<QByteArray> parts = item.split(';');
        const QByteArray tag = parts.value(0).trimmed().toLower();
        double q = 1.0;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QByteArray p = parts[i].trimmed();
            if (p.startsWith("q=")) {
                bool ok = false;
                q = p.mid(2).toDouble(&ok);
                if (!ok)
                    q = 0;
            }
        }
        // Only the lowercased primary subtag counts: "en-GB;q=0.8, pl;q=0.9" gives pl, "de,
        // en;q=0.5" gives en. The strict > keeps the earlier tag on equal q.
        const QByteArray primary = tag.split('-').value(0);
        if ((primary == "pl" || primary == "en") && q > best) {
            best = q;
            chosen = QString::fromLatin1(primary);
        }
    }
    return chosen;
}

QString htmlEscape(const QString &text)
{
    // toHtmlEscaped covers <, >, & and the double quote; the single quote is added for
    // single-quoted attributes.
    return text.toHtmlEscaped().replace(u'\'', QLatin1String("&#39;"));
}

QString renderTemplate(const QString &text, const QHash<QString, QString> &values)
{
    QString out;
    out.reserve(text.size() + 256);
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(QLatin1String("{{"), at);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1String("}}"), open + 2);
        if (close < 0)
            break;
        out += QStringView(text).mid(at, open - at);
        // The name is trimmed, so "{{ x }}" works, and a missing name gives an empty value: "a{{ x
        // }}b" with x = "<" gives "a&lt;b".
        out += htmlEscape(values.value(text.mid(open + 2, close - open - 2).trimmed()));
        at = close + 2;
    }
    out += QStringView(text).mid(at);
    return out;
}

QByteArray randomToken(int bytes)
{
    // Whole 32-bit words are drawn, rounded up, and only the first bytes are kept: bytes = 5 draws
    // 2 words (8 bytes), keeps 5 and returns 10 hex characters; the default 32 gives 64.
    QList<quint32> words((bytes + 3) / 4);
    QRandomGenerator::system()->generate(words.begin(), words.end());
    return QByteArray(reinterpret_cast<const char *>(words.constData()), bytes).toHex();
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    // Every byte is visited and differences are ORed together, with no exit at the first mismatch;
    // only the length check returns early.
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace qvt::web

namespace qvt::web {

QList<QStringList> parseCsv(const QByteArray &text)
{
    QList<QStringList> rows;
    QStringList row;
    QByteArray field;
    // quoted says the scanner is inside quotes; any says the unfinished row has content, so a
    // final line end does not add an empty row.
    bool quoted = false;
    bool any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
            continue;
        }
        // A quote outside quotes starts quoting anywhere in a field, so a"b,c"d reads as the one
        // field ab,cd.
        if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ',') {
            row << QString::fromUtf8(field);
            field.clear();
            any = true;
        } else if (c == '\n' || c == '\r') {
            // CR LF counts as one line end; a lone CR or LF also ends the row, and an empty line
            // gives a row holding one empty field.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            row << QString::fromUtf8(field);
            rows << row;
            row.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    // "a,b" and "a,b\n" both give the one row a, b; "a," gives "a" and an empty field.
    if (any || !field.isEmpty()) {
        row << QString::fromUtf8(field);
        rows << row;
    }
    return rows;
}

} // namespace qvt::web
