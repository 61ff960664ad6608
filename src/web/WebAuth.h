#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

namespace qvt::web {

// PBKDF2 with HMAC-SHA256 (RFC 8018), the derived key of dkLen bytes.
QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations, int dkLen);

// One user of the password file: "user:pbkdf2-sha256:iterations:salt-b64:hash-b64".
struct PasswordEntry
{
    QString user;
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;

    bool matches(const QByteArray &password) const;
};

inline constexpr int DefaultIterations = 200000;

// The line for a user and password, with a fresh salt.
QByteArray passwordLine(const QString &user, const QByteArray &password, int iterations = DefaultIterations);

// The users of a password file: one line each; empty lines and '#' comments
// skipped. Empty with *error naming the line for anything it cannot read.
std::optional<QHash<QString, PasswordEntry>> readPasswordText(const QByteArray &text, QString *error);
std::optional<QHash<QString, PasswordEntry>> readPasswordFile(const QString &path, QString *error);

// Wrong passwords from one remote address: five are free; after them each
// try waits, doubling (2 s, 4 s, ... 5 min), before its password is even looked at.
// Times are the caller's monotonic milliseconds.
class LoginThrottle
{
public:
    static constexpr int FreeFailures = 5;
    static constexpr qint64 MaxDelayMs = 300000;

    // Milliseconds left before this address may try again; 0: it may.
    qint64 waitMs(const QString &address, qint64 nowMs) const;
    void failed(const QString &address, qint64 nowMs);
    void succeeded(const QString &address);

private:
    struct Record
    {
        int failures = 0;
        qint64 lastMs = 0;
    };
    QHash<QString, Record> m_records;
};

// Logged-in browsers: an unguessable session id in the cookie, and a CSRF
// token the page sends back with every change and download.
class Sessions
{
public:
    static constexpr qint64 LifetimeMs = 12 * 3600 * 1000;
    static constexpr int MaxSessions = 1000;

    struct Session
    {
        QString user;
        QByteArray csrf;
        qint64 expiresMs = 0;
    };

    // A new session's id.
    QByteArray open(const QString &user, qint64 nowMs);
    // The session of an id, while it lasts.
    const Session *find(const QByteArray &id, qint64 nowMs);
    void close(const QByteArray &id) { m_sessions.remove(id); }

private:
    QHash<QByteArray, Session> m_sessions;
};

} // namespace qvt::web
