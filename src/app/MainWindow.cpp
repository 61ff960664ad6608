#include "MainWindow.h"

#include "AppIcon.h"
#include "AppTexts.h"
#include "Discovery.h"
#include "ErrorBox.h"
#include "Language.h"
#include "ChartFileLoader.h"
#include "ChartView.h"
#include "DumpFile.h"
#include "Link.h"
#include "LoggerRecord.h"
#include "MeasureLoop.h"
#include "MeasurementLog.h"
#include "SettingsPage.h"
#include "UserError.h"
#include "Version.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>

namespace qvt {

MainWindow::MainWindow(const StartOptions &options, QWidget *parent)
    : QWidget(parent), m_options(options), m_link(std::make_unique<Link>()),
      m_chartLoader(std::make_unique<ChartFileLoader>())
{
    ui.setupUi(this);
    ui.Label17->setText(QStringLiteral("v. " QVT_VERSION));
    setWindowIcon(appIcon());
    // The page control keeps its size and place; the window is as the
    // original's 795 x 623 outer size with a usual frame.
    setFixedSize(787, 596);
    for (QLabel *label : findChildren<QLabel *>()) {
        if (!label->wordWrap())
            label->adjustSize();
    }
    setInitialTexts();
    wireHandlers();
    ui.PageControl1->setCurrentWidget(ui.TabSheet3);
    setInstrumentButtonsEnabled(false);

    m_measure = new MeasureLoop(m_locale);
    m_measure->moveToThread(m_link->linkThread());
    connect(m_measure, &MeasureLoop::replied, this, &MainWindow::showCycle);
    connect(m_measure, &MeasureLoop::noReply, this, &MainWindow::showNoReply);
    connect(m_measure, &MeasureLoop::logState, this, &MainWindow::showLogState);

    connect(m_chartLoader.get(), &ChartFileLoader::pointsReady, this,
            [this](const QVector<QPointF> &s1, const QVector<QPointF> &s2) {
                // Merged per batch: loaded points lie before the live ones, and
                // one by one each would shift every live point after it.
                std::vector<SeriesStore::Point> batch;
                for (int i = 0; i < 2; ++i) {
                    const QVector<QPointF> &src = i == 0 ? s1 : s2;
                    batch.clear();
                    batch.reserve(std::size_t(src.size()));
                    for (const QPointF &p : src)
                        batch.push_back({p.x(), p.y()});
                    ui.Chart1->addPoints(i, batch.data(), batch.size());
                }
            });
    connect(m_chartLoader.get(), &ChartFileLoader::finished, this,
            [this](int dataLines, const QString &error) {
                ui.Button1->setEnabled(true);
                if (dataLines > 0)
                    ui.Chart1->setBottomAxisAutomatic();
                if (!error.isEmpty())
                    showErrorBox(this, error);
                emit chartFileLoaded(dataLines, error);
            });
}

MainWindow::~MainWindow()
{
    m_chartLoader.reset();
    MeasureLoop *measure = m_measure;
    m_link->runAndWait([measure](LinkContext &) {
        measure->stop();
        delete measure;
    });
}

void MainWindow::setInitialTexts()
{
    // Lists show their initial text with no item selected.
    const std::pair<QComboBox *, const char *> initial[] = {
        {ui.ComboBox1, "°Cdp"}, {ui.ComboBox10, "°C"}, {ui.ComboBox2, "4-20mA"},
        {ui.ComboBox5, "4-20mA"}, {ui.ComboBox3, "°Cdp"}, {ui.ComboBox4, "°Cdp"},
        {ui.ComboBox6, "°C"}, {ui.ComboBox8, "°C"}, {ui.ComboBox12, ""}, {ui.ComboBox7, ""},
        {ui.ComboBox9, ""}, {ui.ComboBox11, ""}, {ui.ComboBox13, ""}, {ui.ComboBox14, ""},
        {ui.ComboBox15, ""}};
    for (const auto &[combo, text] : initial) {
        combo->setCurrentIndex(-1);
        combo->setEditText(QString::fromUtf8(text));
    }
}

void MainWindow::wireHandlers()
{
    // Only what the operator does runs the mirroring: choosing an item or
    // typing. Selecting by program (the settings read) does not.
    connect(ui.ComboBox1, &QComboBox::activated, this, &MainWindow::ComboBox1Change);
    connect(ui.ComboBox1->lineEdit(), &QLineEdit::textEdited, this, &MainWindow::ComboBox1Change);
    connect(ui.ComboBox10, &QComboBox::activated, this, &MainWindow::ComboBox10Change);
    connect(ui.ComboBox10->lineEdit(), &QLineEdit::textEdited, this, &MainWindow::ComboBox10Change);
    connect(ui.Connect, &QPushButton::clicked, this, &MainWindow::ConnectClick);
    connect(ui.Button2, &QPushButton::clicked, this, &MainWindow::Button2Click);
    connect(ui.ZapisUstawien, &QPushButton::clicked, this, &MainWindow::ZapisUstawienClick);
    connect(ui.Button3, &QPushButton::clicked, this, &MainWindow::Button3Click);
    connect(ui.Button4, &QPushButton::clicked, this, &MainWindow::Button4Click);
    connect(ui.Button1, &QPushButton::clicked, this, &MainWindow::Button1Click);
}

void MainWindow::ComboBox1Change()
{
    const QString text = ui.ComboBox1->currentText();
    ui.ComboBox3->setEditText(text);
    ui.ComboBox4->setEditText(text);
}

void MainWindow::ComboBox10Change()
{
    const QString text = ui.ComboBox10->currentText();
    ui.ComboBox6->setEditText(text);
    ui.ComboBox8->setEditText(text);
}

void MainWindow::setInstrumentButtonsEnabled(bool enabled)
{
    const QString why = enabled ? QString() : connectTexts(EnglishTexts).notConnected;
    for (QPushButton *b : {ui.Button2, ui.Button3, ui.Button4}) {
        b->setEnabled(enabled);
        b->setToolTip(why);
    }
}

void MainWindow::showStatus(const QString &text)
{
    ui.Label9->setText(text);
    ui.Label9->adjustSize();
    ui.Label9->show();
}

void MainWindow::showLiveStatus(const QString &text)
{
    ui.Label59->setText(text);
    ui.Label59->setVisible(!text.isEmpty());
}

void MainWindow::ConnectClick()
{
    if (m_connected)
        return;
    // A save asked for before connecting is never sent.
    MeasureLoop *measure = m_measure;
    m_link->post([measure](LinkContext &) { measure->clearSaveRequest(); });
    ui.Connect->setEnabled(false);
    setCursor(Qt::BusyCursor);
    showStatus(connectTexts(EnglishTexts).searching);
    showLiveStatus(connectTexts(EnglishTexts).searching);
    m_searchOrder = searchOrder(m_options.ports);
    searchNext(0);
}

void MainWindow::searchNext(int attempt)
{
    if (attempt >= m_searchOrder.size()) {
        searchFailed();
        return;
    }
    const QString device = m_searchOrder.at(attempt);
    ui.Label16->setText(device);
    showLiveStatus(connectTexts(EnglishTexts).searching + QLatin1Char(' ') + device);
    QPointer<MainWindow> self(this);
    m_link->post([self, device, attempt](LinkContext &ctx) {
        QByteArray reply;
        const TryResult r = tryPort(ctx, device, &reply);
        Link::deliver(self, [self, r, reply, attempt] {
            if (!self)
                return;
            if (r == TryResult::Accepted)
                self->accepted(reply);
            else
                self->searchNext(attempt + 1);
        });
    });
}

void MainWindow::searchFailed()
{
    unsetCursor();
    ui.Label16->setText(EnglishTexts ? QStringLiteral("State:") : QStringLiteral("Status"));
    showStatus(connectTexts(EnglishTexts).notFound);
    showLiveStatus(connectTexts(EnglishTexts).notFound);
    ui.Connect->setEnabled(true);
    emit searchFinished(false);
}

void MainWindow::accepted(const QByteArray &reply)
{
    unsetCursor();
    ui.Label9->hide();
    showLiveStatus({});
    emit searchFinished(true);
    const ConnectTexts texts = connectTexts(EnglishTexts);
    showInfoBox(this, texts.foundTitle, QString::fromLatin1(reply));
    QPointer<MainWindow> self(this);
    m_link->post([self](LinkContext &ctx) {
        const auto v = readVersion(ctx.channel);
        Link::deliver(self, [self, v] {
            if (self)
                self->versionRead(v.has_value(), v ? v->Version : 0, v ? v->Revision : 0,
                                  v ? v->SerialNumber : 0);
        });
    });
}

void MainWindow::versionRead(bool ok, quint32 version, quint32 revision, quint16 serial)
{
    const ConnectTexts texts = connectTexts(EnglishTexts);
    if (ok)
        ui.Label16->setText(texts.statusFormat.arg(version).arg(revision).arg(serial));
    ui.Connect->setEnabled(false);
    readSettings([this](bool replied, const InstrumentSettings &s) {
        takeSettings(replied, s);
        startMeasuring();
    });
}

void MainWindow::readSettings(std::function<void(bool, const InstrumentSettings &)> then)
{
    QPointer<MainWindow> self(this);
    m_link->post([self, then = std::move(then)](LinkContext &ctx) {
        const auto s = ReadSettings(ctx.channel);
        const bool replied = s && ctx.channel.BytesRead >= std::uint32_t(SettingsReplyLength);
        Link::deliver(self, [self, then, s, replied] {
            if (self)
                then(replied, s.value_or(InstrumentSettings{}));
        });
    });
}

// A missing or cut-off settings reply would show zeros and empty lists, and a
// save after it would write them to the instrument: keep what the page had.
bool MainWindow::takeSettings(bool replied, const InstrumentSettings &s)
{
    if (!replied) {
        showStatus(connectTexts(EnglishTexts).settingsNoReply);
        return false;
    }
    m_settings = s;
    fillSettingsPage(this, m_settings, m_locale);
    return true;
}

void MainWindow::startMeasuring()
{
    // Bound to its absolute path now: a later change of folder or a chart
    // file load never redirects the log.
    const QString logPath = QDir::current().absoluteFilePath(QStringLiteral("jrt1.txt"));
    try {
        MeasurementLog::create(logPath);
    } catch (const UserError &e) {
        // Let the operator fix the folder and connect again, instead of
        // leaving an open port with no measurement and no way back.
        m_link->post([](LinkContext &ctx) { ctx.port.close(); });
        ui.Connect->setEnabled(true);
        showErrorBox(this, e.message() + QStringLiteral(": ") + QDir::toNativeSeparators(logPath));
        emit connectFinished(false);
        return;
    }
    m_connected = true;
    setInstrumentButtonsEnabled(true);
    MeasureLoop *measure = m_measure;
    m_link->post([](LinkContext &ctx) { ctx.channel.ClearBuffers(); });
    m_link->post([measure, logPath](LinkContext &ctx) { measure->start(ctx.channel, logPath); });
    ui.Connect->setText(connectTexts(EnglishTexts).measuring);
    emit connectFinished(true);
}

void MainWindow::showCycle(const CycleResult &r)
{
    m_lastSample = r.sampleCount;
    const DisplayTexts &t = r.texts;
    ui.Edit20->setText(t.Edit20);
    ui.Edit7->setText(t.Edit7);
    ui.Edit8->setText(t.Edit8);
    ui.Edit9->setText(t.Edit9);
    ui.Edit6->setText(t.Edit6);
    ui.Edit13->setText(t.Edit13);
    ui.Edit14->setText(t.Edit14);
    ui.Edit15->setText(t.Edit15);
    ui.Edit21->setText(t.Edit21);
    ui.Edit19->setText(t.Edit19);
    ui.Edit23->setText(t.Edit23);
    ui.Edit22->setText(t.Edit22);
    ui.Label35->setText(t.Label35);
    ui.Chart1->addCyclePoints(r.x, r.values);
    if (m_portLost) {
        m_portLost = false;
        showLiveStatus({});
    }
}

void MainWindow::showNoReply(bool portLost)
{
    ui.Edit20->setText(QStringLiteral("Error"));
    if (portLost && !m_portLost) {
        m_portLost = true;
        showLiveStatus(connectTexts(EnglishTexts).portLost);
    }
}

void MainWindow::showLogState(const QString &error, const QString &path, int pending)
{
    const ConnectTexts texts = connectTexts(EnglishTexts);
    const QString file = QDir::toNativeSeparators(path);
    if (error.isEmpty()) {
        showLiveStatus({});
        m_logErrorShown = false;
        return;
    }
    showLiveStatus(texts.logFailed.arg(file, error).arg(pending));
    if (!m_logErrorShown) {
        m_logErrorShown = true;
        showErrorBox(this, texts.logFailedBox.arg(file, error));
    }
}

void MainWindow::Button2Click()
{
    if (!m_connected)
        return;
    ui.Button2->setEnabled(false);
    readSettings([this](bool replied, const InstrumentSettings &s) {
        ui.Button2->setEnabled(!dumpRunning());
        if (!takeSettings(replied, s))
            showErrorBox(this, connectTexts(EnglishTexts).settingsNoReply);
        emit settingsRead();
    });
}

void MainWindow::ZapisUstawienClick()
{
    InstrumentSettings edited = m_settings;
    try {
        readSettingsPage(this, edited, m_locale);
    } catch (const UserError &e) {
        m_settings = edited; // the fields before the failing one keep their new values
        showErrorBox(this, e.message());
        return;
    }
    m_settings = edited;
    // A finished copy travels with the request: the frame is never built from
    // a record the window is still writing.
    QPointer<MainWindow> self(this);
    MeasureLoop *measure = m_measure;
    m_link->post([measure, edited, self](LinkContext &) {
        measure->requestSave([edited, self](Channel &ch) {
            const WriteResult r = WriteSettings(ch, edited);
            Link::deliver(self, [self, r] {
                if (!self)
                    return;
                if (r.acknowledged)
                    self->showStatus(connectTexts(EnglishTexts).saved);
                emit self->saveFinished(r.acknowledged);
            });
        });
    });
}

void MainWindow::Button3Click()
{
    if (!m_connected)
        return;
    std::uint8_t index = 0;
    try {
        index = recordIndexFromText(ui.Edit31->text());
    } catch (const UserError &e) {
        showErrorBox(this, e.message());
        return;
    }
    ui.Button3->setEnabled(false);
    QPointer<MainWindow> self(this);
    m_link->post([self, index](LinkContext &ctx) {
        const auto rec = readRecord(ctx.channel, index, Pause::RecordOne);
        Link::deliver(self, [self, rec] {
            if (!self)
                return;
            self->ui.Button3->setEnabled(!self->dumpRunning());
            if (!rec) {
                showErrorBox(self, connectTexts(EnglishTexts).portLost);
                return;
            }
            const LoggerTimestamp ts = decodeTimestamp(rec->DateWord, rec->TimeWord);
            const QStringList texts = recordTexts(*rec, ts);
            QLineEdit *boxes[] = {self->ui.Edit24, self->ui.Edit25, self->ui.Edit26, self->ui.Edit27,
                                  self->ui.Edit28, self->ui.Edit29, self->ui.Edit30};
            for (int i = 0; i < 7 && i < texts.size(); ++i)
                boxes[i]->setText(texts.at(i));
            emit self->recordShown();
        });
    });
}

void MainWindow::Button4Click()
{
    if (!m_connected || dumpRunning())
        return;
    auto file = std::make_unique<DumpFile>();
    try {
        file->open(QDir::current().absoluteFilePath(QString::fromLatin1(DumpFile::FileName)));
    } catch (const UserError &e) {
        showErrorBox(this, e.message());
        return;
    }
    m_dumpFile = std::move(file);
    ui.ProgressBar1->setMaximum(255);
    ui.ProgressBar1->setValue(0);
    ui.ProgressBar1->show();
    for (QPushButton *b : {ui.Button2, ui.Button3, ui.Button4})
        b->setEnabled(false);
    m_dumpIndex = 0;
    dumpStep();
}

// One record per job, so the measurement cycle runs between records and the
// live readings and the log go on during the dump.
void MainWindow::dumpStep()
{
    const int index = m_dumpIndex;
    ui.ProgressBar1->setValue(index);
    QPointer<MainWindow> self(this);
    m_link->post([self, index](LinkContext &ctx) {
        const auto rec = readRecord(ctx.channel, std::uint8_t(index), Pause::RecordDump);
        Link::deliver(self, [self, index, rec] {
            if (self)
                self->dumpRecord(index, rec.has_value(), rec.value_or(LoggerRecord{}));
        });
    });
}

void MainWindow::dumpRecord(int index, bool sent, const LoggerRecord &record)
{
    if (!sent) {
        endDump(connectTexts(EnglishTexts).dumpPortLost.arg(index));
        return;
    }
    try {
        m_dumpFile->writeLine(dumpLine(index, record, decodeTimestamp(record.DateWord, record.TimeWord)));
    } catch (const UserError &e) {
        endDump(e.message());
        return;
    }
    if (index >= 255) {
        endDump({});
        return;
    }
    m_dumpIndex = index + 1;
    dumpStep();
}

void MainWindow::endDump(const QString &error)
{
    ui.ProgressBar1->hide();
    if (m_dumpFile)
        m_dumpFile->close();
    m_dumpFile.reset();
    m_dumpIndex = -1;
    setInstrumentButtonsEnabled(m_connected);
    if (!error.isEmpty())
        showErrorBox(this, error);
    emit dumpFinished(error.isEmpty());
}

void MainWindow::Button1Click()
{
    const QString path = QFileDialog::getOpenFileName(this);
    if (path.isEmpty())
        return;
    loadChartFile(path);
}

void MainWindow::loadChartFile(const QString &path)
{
    m_chartLoader->cancel();
    ui.Chart1->clearSeries(0);
    ui.Button1->setEnabled(false);
    if (!m_chartLoader->start(path, m_locale))
        ui.Button1->setEnabled(true);
}

} // namespace qvt
