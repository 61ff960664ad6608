/*
 * Sends mails over SMTP or SMTPS with libcurl on a worker thread of its own. send queues a mail
 * and wakes the thread, or refuses it when stopping or when the queue is full. run takes the first
 * job in queue order whose time has come, transfers it with the lock released, and requeues a
 * failure after a delay until the attempt limit. It hands each result to the callback on the
 * worker thread. stop gives the thread a deadline; past it, m_cutOff and curl_multi_wakeup end the
 * send under way, and mails still queued are returned.
 */
#include "MailSender.h"

#include <QRegularExpression>
#include <QSysInfo>
#include <curl/curl.h>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <sys/socket.h>

namespace qvt {

namespace {

// However many senders are made, curl_global_init runs once per process.
std::once_flag g_curlInit;

struct Upload
{
    const QByteArray *data;
    qsizetype pos = 0;
};

// libcurl's read callback copies at most size*count bytes from pos on. Returning 0 ends the
// upload: with a 1000-byte message and a 16384-byte buffer, the first call returns 1000 and the
// next returns 0.
size_t readMessage(char *buffer, size_t size, size_t count, void *user)
{
    auto *u = static_cast<Upload *>(user);
    const qsizetype n = std::min<qsizetype>(qsizetype(size * count), u->data->size() - u->pos);
    std::memcpy(buffer, u->data->constData() + u->pos, size_t(n));
    u->pos += n;
    return size_t(n);
}

// The server's replies only: what we send (the login among it) is never kept.
int serverReply(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    // Only incoming lines are looked at, so an AUTH line we send is never copied.
    if (type != CURLINFO_HEADER_IN)
        return 0;
    const QByteArray line = QByteArray(data, qsizetype(std::min<size_t>(size, 400))).trimmed();
    // Each 4xx or 5xx reply overwrites the one before, so the last refusal is kept, cut to 400
    // bytes.
    if (!line.isEmpty() && (line[0] == '4' || line[0] == '5'))
        *static_cast<QByteArray *>(user) = line;
    return 0;
}

// Keeps the connection's socket so a cut-off transfer can shut it down; CURL_SOCKOPT_OK lets the
// connection go on.
int noteSocket(void *user, curl_socket_t fd, curlsocktype)
{
    *static_cast<curl_socket_t *>(user) = fd;
    return CURL_SOCKOPT_OK;
}

// Control characters become spaces, and runs of white space collapse to one, within 300
// characters.
QString printable(const QByteArray &bytes)
{
    QString s = QString::fromUtf8(bytes);
    for (QChar &c : s)
        if (!c.isPrint())
            c = u' ';
    return s.simplified().left(300);
}

} // namespace

MailSender::MailSender(const MailNotice &settings, std::function<void(const MailResult &)> onResult, Limits limits)
    : m_settings(settings), m_onResult(std::move(onResult)), m_limits(limits)
{
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_multi = curl_multi_init();
    // The thread starts last, once m_multi and the settings it reads are set.
    m_thread = std::thread([this] { run(); });
}

MailSender::~MailSender()
{
    // A grace of 0 cuts off any send under way, and still-queued mails are dropped with the
    // discarded return value; the multi handle is freed only after the thread is joined.
    stop(0);
    curl_multi_cleanup(static_cast<CURLM *>(m_multi));
}

bool MailSender::send(OutgoingMail mail)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping || m_queue.size() >= m_limits.capacity)
            return false;
        m_queue.push_back({std::move(mail), 1, std::chrono::steady_clock::now()});
    }
    m_wake.notify_all();
    return true;
}

std::vector<OutgoingMail> MailSender::stop(int graceMs)
{
    std::unique_lock lock(m_mutex);
    // Once the thread is joined, a later stop (the destructor's, say) returns nothing.
    if (!m_thread.joinable())
        return {};
    m_stopping = true;
    m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    m_wake.notify_all();
    // A send under way past the grace is cut off, not waited for.
    if (!m_wake.wait_until(lock, m_deadline, [this] { return m_finished; })) {
        m_cutOff = true;
        curl_multi_wakeup(static_cast<CURLM *>(m_multi));
    }
    lock.unlock();
    m_thread.join();
    std::vector<OutgoingMail> left;
    for (Job &j : m_queue)
        left.push_back(std::move(j.mail));
    m_queue.clear();
    return left;
}

void MailSender::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        // The first ready job in queue order wins, not the one ready earliest.
        auto ready = std::find_if(m_queue.begin(), m_queue.end(), [&](const Job &j) { return j.notBefore <= now; });
        // While stopping, ready jobs are still sent until none is ready or the deadline passes.
        // With a 5000 ms grace, two ready mails both go if they finish in time, while one due for
        // retry 30 s later stays queued and stop returns it.
        if (m_stopping && (ready == m_queue.end() || now >= m_deadline)) {
            // At the end no retry is waited for.
            m_finished = true;
            m_wake.notify_all();
            return;
        }
        if (ready == m_queue.end()) {
            if (m_queue.empty()) {
                m_wake.wait(lock);
            } else {
                // Sleep until the earliest notBefore; send or stop can wake it sooner, and the
                // loop checks again either way.
                auto next = m_queue.front().notBefore;
                for (const Job &j : m_queue)
                    next = std::min(next, j.notBefore);
                m_wake.wait_until(lock, next);
            }
            continue;
        }
        Job job = std::move(*ready);
        m_queue.erase(ready);
        // The lock is released for the transfer, so send and stop are not held up by a slow
        // server.
        lock.unlock();
        MailResult r = transfer(job);
        lock.lock();
        // With attempts at 3, failures of attempts 1 and 2 are retried and a third failure is
        // final; nothing is retried once stopping.
        r.willRetry = !r.ok && job.attempt < m_limits.attempts && !m_stopping;
        if (r.willRetry)
            m_queue.push_back({job.mail, job.attempt + 1, std::chrono::steady_clock::now() + std::chrono::milliseconds(m_limits.retryMs)});
        lock.unlock();
        // The callback runs without the lock, so it may call send.
        m_onResult(r);
        lock.lock();
    }
}

MailResult MailSender::transfer(const Job &job)
{
    MailResult r;
    r.mail = job.mail;
    r.attempt = job.attempt;
    CURL *e = curl_easy_init();
    CURLM *multi = static_cast<CURLM *>(m_multi);
    if (!e) {
        r.what = QStringLiteral("%1: the mail library could not start a transfer").arg(m_settings.server);
        return r;
    }
    char error[CURL_ERROR_SIZE] = {};
    QByteArray refusal;
    Upload upload{&job.mail.message};
    // EHLO names this computer, as servers expect, when its name can be a domain.
    QByteArray url = m_settings.server.toUtf8();
    static const QRegularExpression domain(QStringLiteral("^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*$"));
    const QString host = QSysInfo::machineHostName();
    if (domain.match(host).hasMatch())
        url += '/' + host.toUtf8();
    const QByteArray from = '<' + m_settings.from.toUtf8() + '>';
    curl_slist *rcpt = nullptr;
    for (const QString &to : job.mail.to)
        rcpt = curl_slist_append(rcpt, ('<' + to.toUtf8() + '>').constData());
    const QByteArray user = m_settings.user.toUtf8();
    const QByteArray caFile = m_settings.caFile.toUtf8();

    curl_easy_setopt(e, CURLOPT_URL, url.constData());
    // Only SMTP schemes are allowed, whatever the server setting says.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // CURLUSESSL_ALL makes the transfer fail if the server will not start TLS.
    curl_easy_setopt(e, CURLOPT_USE_SSL, long(m_settings.starttls ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    if (!caFile.isEmpty())
        curl_easy_setopt(e, CURLOPT_CAINFO, caFile.constData());
    if (!user.isEmpty()) {
        curl_easy_setopt(e, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(e, CURLOPT_PASSWORD, m_settings.password.constData());
    }
    curl_easy_setopt(e, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(e, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(e, CURLOPT_READFUNCTION, readMessage);
    curl_easy_setopt(e, CURLOPT_READDATA, &upload);
    curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, curl_off_t(job.mail.message.size()));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(m_limits.connectMs));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(m_limits.totalMs));
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error);
    // Verbose output must be on for the debug callback to be called; serverReply keeps only the
    // replies.
    curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, serverReply);
    curl_easy_setopt(e, CURLOPT_DEBUGDATA, &refusal);
    curl_socket_t socket = CURL_SOCKET_BAD;
    curl_easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, noteSocket);
    curl_easy_setopt(e, CURLOPT_SOCKOPTDATA, &socket);

    CURLcode code = CURLE_OK;
    bool cutOff = false;
    curl_multi_add_handle(multi, e);
    // The multi loop is driven here so m_cutOff is checked between rounds.
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            break;
        if (!running)
            break;
        if (m_cutOff) {
            // Taken out mid-send, the library would still say QUIT and wait
            // for the answer: a server that never answers would hold the exit.
            if (socket != CURL_SOCKET_BAD)
                ::shutdown(socket, SHUT_RDWR);
            cutOff = true;
            break;
        }
        // Waits up to 1000 ms for socket activity or a wakeup from stop.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    int left = 0;
    while (CURLMsg *msg = curl_multi_info_read(multi, &left))
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == e)
            code = msg->data.result;
    curl_multi_remove_handle(multi, e);
    curl_easy_cleanup(e);
    curl_slist_free_all(rcpt);

    // A cut-off send is a failure, and run does not retry it because m_stopping is set.
    if (cutOff) {
        r.what = QStringLiteral("%1: cut off, the program stopped").arg(m_settings.server);
        return r;
    }
    if (code == CURLE_OK) {
        r.ok = true;
        r.what = QStringLiteral("mail to=%1").arg(job.mail.to.join(u','));
        return r;
    }
    // libcurl's detailed error buffer is used before the generic text for the code.
    r.what = QStringLiteral("%1: %2").arg(m_settings.server, QString::fromUtf8(*error ? error : curl_easy_strerror(code)));
    if (!refusal.isEmpty())
        r.what += QStringLiteral("; the server said: ") + printable(refusal);
    // A server may echo what it was sent; the password never reaches the record.
    if (!m_settings.password.isEmpty()) {
        r.what.replace(QString::fromUtf8(m_settings.password), QStringLiteral("***"));
        // An AUTH PLAIN login is the base64 of NUL, user, NUL, password, so that form is masked
        // too.
        r.what.replace(QString::fromLatin1(('\0' + user + '\0' + m_settings.password).toBase64()), QStringLiteral("***"));
    }
    return r;
}

} // namespace qvt
