#pragma once

#include "ui_MainWindow.h"

#include <QStringList>
#include <QWidget>
#include <memory>

namespace qvt {

class Link;

struct StartOptions
{
    QStringList ports; // --port, in order; empty: the system's serial ports
};

// The program's one window. Handlers keep the names of the controls they
// serve; every port exchange is posted to the link thread and its result
// comes back here, so the window never waits on the port.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MainWindow(const StartOptions &options = {}, QWidget *parent = nullptr);
    ~MainWindow() override;

    Ui::MainWindow ui;

public slots:
    void ComboBox1Change();
    void ComboBox10Change();
    void ConnectClick();

signals:
    // The search has ended: found or not (tests wait on it).
    void searchFinished(bool found);
    void connectFinished(bool measuring);

private:
    void setInitialTexts();
    void wireHandlers();
    void searchNext(int attempt);
    void searchFailed();
    void accepted(const QByteArray &reply);
    void versionRead(bool ok, quint32 version, quint32 revision, quint16 serial);
    void showStatus(const QString &text); // Label9, shown
    void setInstrumentButtonsEnabled(bool enabled);

    StartOptions m_options;
    std::unique_ptr<Link> m_link;
    QStringList m_searchOrder;
    bool m_connected = false;
};

} // namespace qvt
