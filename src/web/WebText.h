#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

// Pure helpers of the web server: what comes in as text (the listen option,
// queries, forms, cookies, Accept-Language) and the page templates. No
// sockets, so they test and fuzz on their own.
namespace qvt::web {

struct ListenAddress
{
    QHostAddress address;
    quint16 port = 0;
    bool loopbackOnly() const { return address.isLoopback(); }
};

// "ADDRESS:PORT", "[v6]:PORT", ":PORT" or "PORT" (the last two: 127.0.0.1).
// Empty with *error set for anything else.
std::optional<ListenAddress> parseListen(const QString &text, QString *error);

// application/x-www-form-urlencoded (a query without its '?', or a form body):
// names and values percent-decoded, '+' as space. A name given twice keeps its first value.
QHash<QString, QString> parseForm(const QByteArray &text);

// The cookies of a Cookie header: "a=1; b=2".
QHash<QByteArray, QByteArray> parseCookies(const QByteArray &header);

// "pl" or "en" from an Accept-Language header, by its q-values; "pl" when it names neither.
QString chooseLanguage(const QByteArray &acceptLanguage);

// Text safe inside HTML text and attribute values.
QString htmlEscape(const QString &text);

// The template with each {{name}} replaced by values[name] (escaped for
// HTML); an unknown name is left empty. A "{{" without its "}}" is kept as is.
QString renderTemplate(const QString &text, const QHash<QString, QString> &values);

// Bytes as lowercase hex of a fresh random token (the system's generator).
QByteArray randomToken(int bytes = 32);

// Same length and same bytes, in time independent of where they differ.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b);

} // namespace qvt::web

namespace qvt::web {

// The rows of RFC 4180 text (quoted fields may hold commas, quotes and line
// breaks; CR LF or LF ends a row). A last row without its line end is kept.
QList<QStringList> parseCsv(const QByteArray &text);

} // namespace qvt::web
