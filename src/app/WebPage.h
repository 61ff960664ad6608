#pragma once

#include "HistoryLoader.h"
#include "WebServer.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QObject>
#include <functional>
#include <memory>

namespace qvt {

class AlarmWatch;
class HistoryLoader;
class Session;

// The instrument's page in a browser: its options, and the server wired to
// the session and the alarms.
class WebPage : public QObject
{
    Q_OBJECT
public:
    void addOptions(QCommandLineParser &parser) const;
    // --hash-password USER was given: *exitCode is set once it has run.
    bool hashPassword(const QCommandLineParser &parser, int *exitCode) const;
    // Reads and checks the options; false with *error for a bad one. Off
    // without --http.
    bool configure(const QCommandLineParser &parser, QString *error);
    bool enabled() const { return m_enabled; }
    // Listens and takes the session's readings; false with *error when it cannot listen.
    bool start(Session &session, AlarmWatch *alarms, QString *error);
    // The window makes a new watch at every Connect: the page asks for the one of now.
    bool start(Session &session, std::function<AlarmWatch *()> alarms, QString *error);
    // The site page instead, its table's JSON and version from these.
    bool startSite(std::function<QByteArray()> json, std::function<quint64()> version, QString *error);
    void stop();
    ~WebPage() override;
    QString address() const;

private:
    void loadHistory();

    QCommandLineOption m_http{QStringLiteral("http"),
                              QStringLiteral("Serve the instrument's page at ADDRESS:PORT (PORT or :PORT alone: 127.0.0.1). "
                                             "Any address other than loopback needs --http-password-file."),
                              QStringLiteral("ADDRESS:PORT")};
    QCommandLineOption m_passwordFile{QStringLiteral("http-password-file"),
                                      QStringLiteral("Users who may log in to the page, one line each, made by --hash-password."),
                                      QStringLiteral("FILE")};
    QCommandLineOption m_cert{QStringLiteral("http-cert"), QStringLiteral("Serve the page over HTTPS with this PEM certificate."),
                              QStringLiteral("FILE")};
    QCommandLineOption m_key{QStringLiteral("http-key"), QStringLiteral("The PEM private key of --http-cert."), QStringLiteral("FILE")};
    QCommandLineOption m_hash{QStringLiteral("hash-password"),
                              QStringLiteral("Read a password from standard input and print the password file's line for USER."),
                              QStringLiteral("USER")};

    bool m_enabled = false;
    web::Options m_options;
    Session *m_session = nullptr;
    std::unique_ptr<web::Server> m_server;
    QByteArray m_model;
    std::unique_ptr<HistoryLoader> m_history;
    std::vector<qint64> m_historyMs;
    std::vector<std::array<double, 3>> m_historyValues;
};

} // namespace qvt
