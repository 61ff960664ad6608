#pragma once

#include "MqttOptions.h"

#include <QObject>
#include <QTimer>
#include <memory>

namespace qvt {

class MqttConnection;

// What every instrument of a broker says about itself: the status, reading
// and alarm of PREFIX/+/..., and each one's discovery config of the dew
// point (its name, model and page). Connects again after any loss, waiting
// longer each time; its messages arrive on the thread that made it.
class SiteSubscriber : public QObject
{
    Q_OBJECT
public:
    explicit SiteSubscriber(MqttOptions options, QObject *parent = nullptr);
    ~SiteSubscriber() override;
    void start();

    // The filters it subscribes to.
    static QList<QByteArray> filters(const MqttOptions &options);

signals:
    void message(const QByteArray &topic, const QByteArray &payload);
    // A change of the connection, as one line for the log.
    void brokerState(bool connected, const QString &text);

private:
    void connectNow();
    void retry(const QString &why);

    MqttOptions m_options;
    std::shared_ptr<MqttConnection> m_connection;
    QTimer m_retry;
    int m_attempt = 0;
    int m_count = 0;
};

} // namespace qvt
