#pragma once

#include "AlarmRules.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qvt {

struct OutgoingMail
{
    QString details;   // what the record says of it: "rule=...; state=..."
    QStringList to;
    QByteArray message; // RFC 5322, CRLF
};

struct MailResult
{
    OutgoingMail mail;
    int attempt = 1;
    bool ok = false;
    bool willRetry = false;
    QString what;      // failure: the server's or the network's word; never the password
};

// Sends mails through an SMTP server (libcurl) on a thread of its own, from
// a bounded queue, so a slow or dead server never holds the caller. Each
// send has a connect and a total time limit; a failure is tried again
// (3 tries, 30 s apart). Results come back on the sender's thread.
class MailSender
{
public:
    struct Limits
    {
        int connectMs = 10'000;
        int totalMs = 30'000;
        int attempts = 3;
        int retryMs = 30'000;
        std::size_t capacity = 64;
    };

    MailSender(const MailNotice &settings, std::function<void(const MailResult &)> onResult, Limits limits);
    explicit MailSender(const MailNotice &settings, std::function<void(const MailResult &)> onResult)
        : MailSender(settings, std::move(onResult), Limits{}) {}
    ~MailSender();

    // False when the queue is full: the mail is not taken.
    bool send(OutgoingMail mail);
    // Sends what is due within graceMs (a send under way is cut off at its
    // end), then stops the thread; returns the mails that did not go.
    std::vector<OutgoingMail> stop(int graceMs);

private:
    struct Job
    {
        OutgoingMail mail;
        int attempt = 1;
        std::chrono::steady_clock::time_point notBefore;
    };
    void run();
    MailResult transfer(const Job &job);

    const MailNotice m_settings;
    const std::function<void(const MailResult &)> m_onResult;
    const Limits m_limits;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    bool m_stopping = false;
    bool m_finished = false;
    std::chrono::steady_clock::time_point m_deadline;
    std::atomic<bool> m_cutOff{false};
    void *m_multi = nullptr; // CURLM, woken from stop()
    std::thread m_thread;
};

} // namespace qvt
