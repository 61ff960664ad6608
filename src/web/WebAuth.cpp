/*
 * Derives PBKDF2-HMAC-SHA256 keys and uses them to make and check password-file lines. Password
 * files are read all or nothing, repeated wrong passwords are slowed per address, and logged-in
 * sessions are kept. readPasswordFile hands the file's text to readPasswordText, whose entries
 * check a password through matches and pbkdf2Sha256. LoginThrottle and Sessions each hold their
 * own table and take the time from the caller.
 */
#include "WebAuth.h"

#include "WebText.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <algorithm>

namespace qvt::web {

QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations, int dkLen)
{
    QByteArray out;
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    // Each block starts as HMAC(password, salt followed by the block number as four big-endian
    // bytes) and is then iterated. dkLen 32 takes one block; 40 takes two, which are truncated to
    // 40 after the loop.
    for (quint32 block = 1; out.size() < dkLen; ++block) {
        QByteArray index(4, '\0');
        index[0] = char(block >> 24);
        index[1] = char(block >> 16);
        index[2] = char(block >> 8);
        index[3] = char(block);
        mac.reset();
        mac.addData(salt);
        mac.addData(index);
        QByteArray u = mac.result();
        QByteArray t = u;
        // T becomes the XOR of U1 through Uc. With iterations of 1 or less the loop does not run,
        // and T is just U1.
        for (int i = 1; i < iterations; ++i) {
            mac.reset();
            mac.addData(u);
            u = mac.result();
            for (qsizetype k = 0; k < t.size(); ++k)
                t[k] = char(t[k] ^ u[k]);
        }
        out += t;
    }
    out.truncate(dkLen);
    return out;
}

bool PasswordEntry::matches(const QByteArray &password) const
{
    // The key is derived at the stored hash's own length, so a hash of any length from 16 to 64
    // bytes can be checked.
    return constantTimeEquals(pbkdf2Sha256(password, salt, iterations, int(hash.size())), hash);
}

QByteArray passwordLine(const QString &user, const QByteArray &password, int iterations)
{
    const QByteArray salt = QByteArray::fromHex(randomToken(16));
    return user.toUtf8() + ":pbkdf2-sha256:" + QByteArray::number(iterations) + ':' + salt.toBase64() + ':'
        + pbkdf2Sha256(password, salt, iterations, 32).toBase64();
}

std::optional<QHash<QString, PasswordEntry>> readPasswordText(const QByteArray &text, QString *error)
{
    QHash<QString, PasswordEntry> users;
    int lineNumber = 0;
    // trimmed also drops a trailing '\r', so a file with CRLF line endings reads the same.
    for (QByteArray line : text.split('\n')) {
        ++lineNumber;
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // A ':' inside a user name makes more than five fields, so such a name is refused.
        const QList<QByteArray> f = line.split(':');
        // The first bad line rejects the whole file, so no partial set of users is ever returned.
        auto refuse = [&](const QString &why) {
            *error = QStringLiteral("line %1: %2; write user:pbkdf2-sha256:iterations:salt:hash "
                                    "(made by --hash-password USER)").arg(lineNumber).arg(why);
            return std::nullopt;
        };
        if (f.size() != 5)
            return refuse(QStringLiteral("%1 fields instead of 5").arg(f.size()));
        if (f[1] != "pbkdf2-sha256")
            return refuse(QStringLiteral("'%1' is not pbkdf2-sha256").arg(QString::fromUtf8(f[1])));
        PasswordEntry e;
        e.user = QString::fromUtf8(f[0]);
        bool ok = false;
        e.iterations = f[2].toInt(&ok);
        if (e.user.isEmpty())
            return refuse(QStringLiteral("no user name"));
        if (!ok || e.iterations < 1 || e.iterations > 100000000)
            return refuse(QStringLiteral("'%1' is not a number of iterations").arg(QString::fromUtf8(f[2])));
        const auto salt = QByteArray::fromBase64Encoding(f[3], QByteArray::AbortOnBase64DecodingErrors);
        const auto hash = QByteArray::fromBase64Encoding(f[4], QByteArray::AbortOnBase64DecodingErrors);
        if (!salt || salt.decoded.isEmpty())
            return refuse(QStringLiteral("the salt is not base64"));
        if (!hash || hash.decoded.size() < 16 || hash.decoded.size() > 64)
            return refuse(QStringLiteral("the hash is not base64 of 16 to 64 bytes"));
        e.salt = salt.decoded;
        e.hash = hash.decoded;
        // A duplicate user refuses the file instead of letting one line override the other.
        if (users.contains(e.user))
            return refuse(QStringLiteral("user %1 is named twice").arg(e.user));
        users.insert(e.user, e);
    }
    if (users.isEmpty()) {
        *error = QStringLiteral("no user in the file (make one with --hash-password USER)");
        return std::nullopt;
    }
    return users;
}

std::optional<QHash<QString, PasswordEntry>> readPasswordFile(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return std::nullopt;
    }
    QString why;
    // Only the first 1 MiB is read, and anything after it is never seen.
    auto users = readPasswordText(f.read(1 << 20), &why);
    if (!users)
        *error = QStringLiteral("%1: %2").arg(path, why);
    return users;
}

qint64 LoginThrottle::waitMs(const QString &address, qint64 nowMs) const
{
    const auto it = m_records.constFind(address);
    if (it == m_records.cend() || it->failures < FreeFailures)
        return 0;
    // Capping the excess at 20 bounds the shift. Example: 5 failures wait 2000 ms from the last
    // one and 6 wait 4000; 13 would wait 512000 and are cut to 300000.
    const int over = std::min(it->failures - FreeFailures, 20);
    const qint64 delay = std::min<qint64>(2000LL << over, MaxDelayMs);
    return std::max<qint64>(0, it->lastMs + delay - nowMs);
}

void LoginThrottle::failed(const QString &address, qint64 nowMs)
{
    // An address that once failed stays until it logs in; a flood of
    // addresses must not grow the table without bound.
    if (m_records.size() > 100000 && !m_records.contains(address))
        m_records.clear();
    // Once there are more than 100000 addresses, a new address clears every record, and all counts
    // start again.
    Record &r = m_records[address];
    ++r.failures;
    r.lastMs = nowMs;
}

void LoginThrottle::succeeded(const QString &address)
{
    m_records.remove(address);
}

QByteArray Sessions::open(const QString &user, qint64 nowMs)
{
    if (m_sessions.size() >= MaxSessions) {
        for (auto it = m_sessions.begin(); it != m_sessions.end();)
            it = it->expiresMs <= nowMs ? m_sessions.erase(it) : std::next(it);
        if (m_sessions.size() >= MaxSessions) // the oldest goes
            m_sessions.erase(std::min_element(m_sessions.begin(), m_sessions.end(),
                                              [](const Session &a, const Session &b) { return a.expiresMs < b.expiresMs; }));
    }
    const QByteArray id = randomToken(32);
    // The CSRF token is a second random token, separate from the id in the cookie.
    m_sessions.insert(id, Session{user, randomToken(32), nowMs + LifetimeMs});
    return id;
}

const Sessions::Session *Sessions::find(const QByteArray &id, qint64 nowMs)
{
    const auto it = m_sessions.find(id);
    if (it == m_sessions.end())
        return nullptr;
    if (it->expiresMs <= nowMs) {
        m_sessions.erase(it);
        return nullptr;
    }
    // The pointer points into the hash, so the next open, close or erasing find can invalidate it.
    return &*it;
}

} // namespace qvt::web
