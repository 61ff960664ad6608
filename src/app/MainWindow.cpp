#include "MainWindow.h"

#include "AlarmPage.h"
#include "AppIcon.h"
#include "AppTexts.h"
#include "ErrorBox.h"
#include "Language.h"
#include "ChartFileLoader.h"
#include "DayNumber.h"
#include "HistoryLoader.h"
#include "ChartView.h"
#include "DumpFile.h"
#include "LogTexts.h"
#include "CalibrationPage.h"
#include "HumidityPage.h"
#include "LoggerRecord.h"
#include "LoggerRecordsView.h"
#include "Help.h"
#include <QShortcut>
#include <QSet>
#include "Contrast.h"
#include "NumberTexts.h"
#include "Session.h"
#include "SessionPublisher.h"
#include "WebPage.h"
#include "SettingsPage.h"
#include "UserError.h"
#include "Version.h"

#include <algorithm>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QInputDialog>
#include <QSettings>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QDir>
#include <QFileDialog>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>

namespace qvt {

namespace {

QString clockText(const QDateTime &t, const QLocale &locale)
{
    return t.isValid() ? timeOfDayText(t.time(), locale) : QStringLiteral("—");
}

// A reply that is not an identity, shown so the operator can tell a wrong
// device or a wrong line speed from silence.
QString printable(const QByteArray &reply)
{
    QString out;
    for (const char c : reply.left(40)) {
        const auto b = static_cast<unsigned char>(c);
        out += (b >= 0x20 && b < 0x7F) ? QString(QLatin1Char(c))
                                       : QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    if (reply.size() > 40)
        out += QStringLiteral("...");
    return out;
}

// The caption of Connect when it can be pressed, in the caption set in use.
QString connectCaption()
{
    return EnglishTexts ? QStringLiteral("Connect") : QStringLiteral("Połącz");
}

QSettings programSettings()
{
    return QSettings(QStringLiteral("QVT10"), QStringLiteral("QVT10"));
}

const QString DataFolderKey = QStringLiteral("record/dataFolder");
const QString CsvSpreadsheetKey = QStringLiteral("csv/spreadsheet");

} // namespace

QString desktopDataFolder()
{
    QString folder = programSettings().value(DataFolderKey).toString();
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                     .absoluteFilePath(QStringLiteral("QVT10"));
    QDir().mkpath(folder);
    return folder;
}

QString operatingTimeText(quint16 halfDays, quint16 hours, quint16 seconds)
{
    const qint64 minutes = (qint64(halfDays) * 12 * 3600 + qint64(hours) * 3600 + seconds) / 60;
    const qint64 d = minutes / (24 * 60), h = minutes / 60 % 24, m = minutes % 60;
    if (d > 0)
        return QStringLiteral("%1 d %2 h %3 min").arg(d).arg(h).arg(m);
    if (h > 0)
        return QStringLiteral("%1 h %2 min").arg(h).arg(m);
    return QStringLiteral("%1 min").arg(m);
}

void rememberDataFolder(const QString &folder)
{
    programSettings().setValue(DataFolderKey, QDir(folder).absolutePath());
}

MainWindow::MainWindow(const StartOptions &options, QWidget *parent)
    : QWidget(parent), m_options(options), m_chartLoader(std::make_unique<ChartFileLoader>()),
      m_historyLoader(std::make_unique<HistoryLoader>())
{
    SessionOptions so;
    so.ports = options.ports;
    so.dataDir = options.dataDir;
    so.companionCsv = options.csv;
    so.takeOverLock = options.takeOverLock;
    if (options.files)
        so.files = options.files;
    so.csvSpreadsheet = options.csvDialectGiven ? options.csvSpreadsheet
                                                : programSettings().value(CsvSpreadsheetKey, false).toBool();
    so.locale = m_locale;
    m_session = std::make_unique<Session>(so);

    ui.setupUi(this);
    ui.Label17->setText(QStringLiteral("v. " QVT_VERSION));
    setWindowIcon(appIcon());
    // The page control keeps its size and place; the window is as the
    // original's 795 x 623 outer size with a usual frame.
    setFixedSize(787, 596);
    // The maker's name and address keep the boxes the layout gives them.
    for (QLabel *label : findChildren<QLabel *>()) {
        if (!label->wordWrap() && label != ui.StaticText1 && label != ui.StaticText2)
            label->adjustSize();
    }
    // Our own status line's red, readable on a light and a dark palette.
    setTone(ui.Label59, Tone::Trouble);
    setTone(ui.Label9, Tone::Trouble);
    statusFade = new QTimer(this);
    statusFade->setSingleShot(true);
    statusFade->setInterval(60000);
    connect(statusFade, &QTimer::timeout, this, [this] {
        if (m_session->state() == SessionState::Measuring)
            showLiveStatus(tr("Pomiar trwa: port %1").arg(m_session->device()), Tone::Good);
    });
    setInitialTexts();
    addDumpControls();
    addHumidity();
    addAlarms();
    addRecordControls();
    addDisconnect();
    addUnits();
    fitTexts();
    wireHandlers();
    setKeyboard();
    wireSession();
    if (options.mqtt.enabled) {
        m_publisher = std::make_unique<SessionPublisher>(*m_session, options.mqtt);
        connect(&m_publisher->publisher(), &MqttPublisher::brokerStateChanged, this,
                [this](MqttPublisher::BrokerState, const QString &text) {
                    m_brokerStatus = QStringLiteral("MQTT: ") + text;
                    showLiveStatus(m_liveStatus);
                });
        connect(&m_publisher->publisher(), &MqttPublisher::readingsDropped, this,
                [this](quint64, const QString &text) {
                    m_brokerStatus = QStringLiteral("MQTT: ") + text;
                    showLiveStatus(m_liveStatus);
                });
    }
    if (options.web && options.web->enabled()) {
        m_web = options.web;
        QString error;
        if (m_web->start(*m_session, [this] { return alarmPage ? alarmPage->watch() : nullptr; }, &error)) {
            if (m_publisher)
                m_publisher->setPageAddress(m_web->address());
        } else {
            // The window measures all the same; the page is what is missing.
            m_web.reset();
            openErrorBox(this, tr("Strona w przeglądarce nie ruszyła (--http): %1").arg(error));
        }
    }
    ui.PageControl1->setCurrentWidget(ui.TabSheet3);
    updateButtons();
    m_session->recordEvent(Event::Started, QStringLiteral("QVT10 %1 window pid=%2 data-dir=%3")
                                                          .arg(QStringLiteral(QVT_VERSION))
                                                          .arg(QCoreApplication::applicationPid())
                                                          .arg(m_session->dataFolder()));

    // The chart's points in memory, in MiB; the oldest leave the chart beyond it (never the files).
    ui.Chart1->setMemoryLimit(std::size_t(std::max(0LL, programSettings().value(QStringLiteral("chart/memoryLimitMiB"), 1024).toLongLong())) << 20);
    connect(ui.Chart1, &ChartView::exported, this, [this](const QString &path) {
        showLiveStatus(tr("Zapisano: %1").arg(QDir::toNativeSeparators(path)), Tone::Good);
    });
    connect(ui.Chart1, &ChartView::trimmed, this, [this](const QString &message, const QString &details) {
        showStatus(message);
        m_session->recordEvent(Event::ChartTrimmed, details);
    });
    connect(m_chartLoader.get(), &ChartFileLoader::pointsReady, ui.Chart1, &ChartView::addLoadedPoints);
    connect(m_chartLoader.get(), &ChartFileLoader::finished, this,
            [this](int dataLines, const QString &error) {
                ui.Button1->setEnabled(true);
                ui.Chart1->endLoad(dataLines);
                if (!error.isEmpty())
                    showErrorBox(this, error);
                emit chartFileLoaded(dataLines, error);
            });
    connect(m_historyLoader.get(), &HistoryLoader::pointsReady, this,
            [this](const HistoryBatch &b) { ui.Chart1->addHistory(b.series, b.restarts); });
    connect(m_historyLoader.get(), &HistoryLoader::finished, this, [this](int rows, const QString &problem) {
        // The history is a view of files that stay on disk: a file that cannot
        // be read is told on the status line, not in a box that stops the operator.
        if (!problem.isEmpty())
            showLiveStatus(tr("Historia wykresu niepełna: %1").arg(problem));
        emit historyLoaded(rows, problem);
    });
    auto *history = new QAction(tr("Historia po połączeniu…"), this);
    history->setObjectName(QStringLiteral("HistoryDaysAction"));
    connect(history, &QAction::triggered, this, &MainWindow::askHistoryDays);
    ui.Chart1->addMenuAction(history);
}

MainWindow::~MainWindow()
{
    // The page and the alarms watch the session: they go first.
    if (m_web)
        m_web->stop();
    m_web.reset();
    delete alarmPage;
    alarmPage = nullptr;
    m_historyLoader.reset();
    if (m_session->state() != SessionState::NotConnected)
        m_session->stop();
    m_chartLoader.reset();
    m_publisher.reset();
    m_session.reset();
    // Tearing the window down takes the focus off its controls: an edited unit
    // list then completes its text and reports it chosen. No handler may run on
    // a window that is no longer whole.
    for (QObject *child : findChildren<QObject *>())
        child->disconnect(this);
}

QString MainWindow::dumpPath() const
{
    return QDir(m_session->dataFolder()).absoluteFilePath(QString::fromLatin1(DumpFile::FileName));
}

bool MainWindow::isConnected() const
{
    return m_session->state() == SessionState::Measuring || m_session->state() == SessionState::Lost;
}

bool MainWindow::dumpRunning() const
{
    return m_session->dumpRunning();
}

void MainWindow::setInitialTexts()
{
    // Displays the layout fills with their own names show a dash until a
    // reading comes: a control name reads like a fault.
    const QString none = QStringLiteral("—");
    for (QLineEdit *e : {ui.Edit8, ui.Edit9, ui.Edit10, ui.Edit11, ui.Edit13, ui.Edit19, ui.Edit21,
                         ui.Edit22, ui.Edit23})
        e->setText(none);
    ui.Label35->setText(none);
    // The instrument's reply carries no output current: the displays say
    // so themselves rather than wait for a value that never comes.
    const QString noCurrent = tr("Przyrząd nie podaje prądu wyjścia");
    for (QLineEdit *e : {ui.Edit10, ui.Edit11}) {
        e->setText(tr("nie podaje"));
        e->setToolTip(noCurrent);
    }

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
    // Queued: the list completes typed text after this signal, and the
    // mirrors must get the completed text.
    connect(ui.ComboBox1->lineEdit(), &QLineEdit::textEdited, this, &MainWindow::ComboBox1Change,
            Qt::QueuedConnection);
    connect(ui.ComboBox10, &QComboBox::activated, this, &MainWindow::ComboBox10Change);
    connect(ui.ComboBox10->lineEdit(), &QLineEdit::textEdited, this, &MainWindow::ComboBox10Change,
            Qt::QueuedConnection);
    connect(ui.Connect, &QPushButton::clicked, this, &MainWindow::ConnectClick);
    connect(ui.Button2, &QPushButton::clicked, this, &MainWindow::Button2Click);
    connect(ui.ZapisUstawien, &QPushButton::clicked, this, &MainWindow::ZapisUstawienClick);
    connect(ui.Button3, &QPushButton::clicked, this, &MainWindow::Button3Click);
    connect(ui.Button4, &QPushButton::clicked, this, &MainWindow::Button4Click);
    connect(ui.Button1, &QPushButton::clicked, this, &MainWindow::Button1Click);
    connect(stopDumpButton, &QPushButton::clicked, this, &MainWindow::StopDumpClick);
    connect(changeFolderButton, &QPushButton::clicked, this, &MainWindow::ChangeFolderClick);
    connect(disconnectButton, &QPushButton::clicked, this, &MainWindow::DisconnectClick);
    connect(eventsButton, &QPushButton::clicked, this, &MainWindow::ShowEventsClick);
    connect(recordsButton, &QPushButton::clicked, this, &MainWindow::ShowRecordsClick);
    // The chart's keys (export, statistics, Live) work as soon as its page is
    // shown; on the other pages typing starts in the first field.
    ui.Chart1->setFocusPolicy(Qt::StrongFocus);
    connect(ui.PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (QWidget *first = firstInput(ui.PageControl1->currentWidget()))
            first->setFocus(Qt::TabFocusReason);
    });
}

// Boxes of the lower Hygrometer page drawn for shorter texts than they get:
// nothing is cut off, in either language.
void MainWindow::fitTexts()
{
    // The maker's address whole; the mirror's and head's readings with a sign and two decimals.
    ui.StaticText2->adjustSize();
    for (QLineEdit *e : {ui.Edit15, ui.Edit7})
        e->resize(std::max(e->width(), e->fontMetrics().horizontalAdvance(QStringLiteral("-88.88")) + 16), e->height());
    // The condensation caption takes the room up to the frost field, which moves right for it.
    const int right = ui.Label12->x() + ui.Label12->sizeHint().width() + 8;
    if (ui.Label21->x() < right) {
        const int end = ui.Edit13->geometry().right();
        ui.Label21->move(right, ui.Label21->y());
        ui.Edit13->setGeometry(right, ui.Edit13->y(), std::max(40, end - right), ui.Edit13->height());
    }
    // A form button whose caption touches its frame grows about its middle.
    for (QPushButton *b : {ui.Connect, ui.Button1, ui.Button2, ui.ZapisUstawien, ui.Button3, ui.Button4}) {
        const int needed = b->fontMetrics().horizontalAdvance(b->text().remove(QLatin1Char('&'))) + 12;
        if (b->width() < needed)
            b->setGeometry(b->x() - (needed - b->width()) / 2, b->y(), needed, b->height());
    }
}

// The Part's display texts are bare numbers; the unit stands beside each.
void MainWindow::addUnits()
{
    const struct
    {
        QLineEdit *display;
        const char *name, *unit;
        int px;
    } units[] = {
        {ui.Edit20, "Edit20Unit", "°C", 24},
        {ui.Edit14, "Edit14Unit", "°C", 16},
        {ui.Edit6, "Edit6Unit", "%", 16},
    };
    for (const auto &u : units) {
        auto *label = new QLabel(QString::fromUtf8(u.unit), u.display->parentWidget());
        label->setObjectName(QString::fromLatin1(u.name));
        QFont f = label->font();
        f.setBold(true);
        f.setPixelSize(u.px);
        label->setFont(f);
        label->adjustSize();
        const QRect g = u.display->geometry();
        label->move(g.right() + 4, g.center().y() - label->height() / 2);
    }
}

// The keys: Tab walks the controls an operator uses, page by page, and
// leaves out the read-only displays (still selectable with the mouse);
// each button answers Alt and a letter (listed in the help, F1).
void MainWindow::setKeyboard()
{
    for (QLineEdit *e : findChildren<QLineEdit *>())
        if (e->isReadOnly())
            e->setFocusPolicy(Qt::ClickFocus);
    const QList<QList<QWidget *>> chains = {
        {ui.Connect, disconnectButton, ui.Button1, changeFolderButton, eventsButton},
        {ui.ComboBox1, ui.ComboBox10, ui.Edit32, ui.Edit33, ui.ComboBox12, ui.ComboBox7, ui.Edit5, ui.Edit16,
         ui.ComboBox9, ui.Edit17, ui.Edit18, ui.ComboBox2, ui.Edit1, ui.Edit2, ui.ComboBox5, ui.Edit3, ui.Edit4,
         ui.ComboBox11, ui.ComboBox13, ui.ComboBox14, ui.ComboBox15, ui.Button2, ui.ZapisUstawien},
        {ui.Edit31, ui.Button3, ui.Button4, stopDumpButton, recordsButton},
    };
    for (const QList<QWidget *> &chain : chains)
        for (qsizetype i = 1; i < chain.size(); ++i)
            setTabOrder(chain.at(i - 1), chain.at(i));

    const std::pair<QPushButton *, int> keys[] = {
        {ui.Connect, Qt::Key_P},      {disconnectButton, Qt::Key_R}, {ui.Button1, Qt::Key_W},       {changeFolderButton, Qt::Key_F},
        {eventsButton, Qt::Key_D},    {ui.Button2, Qt::Key_O},       {ui.ZapisUstawien, Qt::Key_Z},
        {ui.Button3, Qt::Key_W},      {ui.Button4, Qt::Key_Z},       {stopDumpButton, Qt::Key_S},
        {recordsButton, Qt::Key_T},
    };
    // A button's key works while its page is in front, so pages may share letters.
    for (const auto &[button, key] : keys)
        button->setShortcut(QKeySequence(int(Qt::ALT) | key));
    // The later pages' buttons take the first free letter of their caption.
    for (QWidget *page : {static_cast<QWidget *>(humidityPage), static_cast<QWidget *>(calibrationPage), static_cast<QWidget *>(alarmPage)}) {
        QSet<QChar> taken;
        const QList<QPushButton *> buttons = page->findChildren<QPushButton *>();
        for (QPushButton *b : buttons)
            if (!b->shortcut().isEmpty())
                taken.insert(QChar(b->shortcut()[0].key()).toLower());
        for (QPushButton *b : buttons) {
            if (!b->shortcut().isEmpty())
                continue;
            for (const QChar c : b->text().normalized(QString::NormalizationForm_D).toLower()) {
                if (c < QLatin1Char('a') || c > QLatin1Char('z') || taken.contains(c))
                    continue;
                taken.insert(c);
                b->setShortcut(QKeySequence(int(Qt::ALT) | (Qt::Key_A + (c.unicode() - 'a'))));
                break;
            }
        }
    }
    connect(ui.Edit31, &QLineEdit::returnPressed, this, [this] {
        if (ui.Button3->isEnabled())
            Button3Click();
    });
    auto *help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [this] { showHelp(this); });
    ui.Connect->setFocus();
}

// The first control of the page's Tab chain that takes the focus.
QWidget *MainWindow::firstInput(QWidget *page) const
{
    if (page == ui.TabSheet1)
        return ui.Chart1;
    if (page == ui.TabSheet3)
        return ui.Connect->isEnabled()       ? static_cast<QWidget *>(ui.Connect)
               : disconnectButton->isEnabled() ? static_cast<QWidget *>(disconnectButton)
                                               : ui.Button1;
    for (QWidget *w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (page->isAncestorOf(w) && w->isEnabled() && !w->isHidden() && (w->focusPolicy() & Qt::TabFocus)
            && !w->focusProxy())
            return w;
    }
    return nullptr;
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

void MainWindow::addDumpControls()
{
    const ConnectTexts texts = connectTexts();
    stopDumpButton = new QPushButton(texts.dumpStop, ui.TabSheet4);
    stopDumpButton->setObjectName(QStringLiteral("StopDump"));
    stopDumpButton->setGeometry(548, 276, 75, 25);
    stopDumpButton->hide();
    dumpStatus = new QLabel(ui.TabSheet4);
    dumpStatus->setObjectName(QStringLiteral("DumpStatus"));
    dumpStatus->setGeometry(300, 360, 470, 40);
    dumpStatus->setWordWrap(true);
    dumpStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    dumpStatus->hide();

    // The records as data: beside the dump that writes them.
    recordsButton = new QPushButton(tr("Tabela rekordów..."), ui.TabSheet4);
    recordsButton->setObjectName(QStringLiteral("ShowRecords"));
    recordsButton->setGeometry(408, 232, 121, 25);
    recordsButton->setToolTip(tr("Rekordy z pliku logged.txt (lub innego wybranego) jako tabela, wykres i CSV"));
    recordsView = new LoggerRecordsView(this);
}

void MainWindow::ShowRecordsClick()
{
    if (QFileInfo::exists(dumpPath()))
        showRecords(dumpPath());
    else
        recordsView->OpenClick();
    recordsView->show();
    recordsView->raise();
    recordsView->activateWindow();
}

bool MainWindow::showRecords(const QString &path)
{
    const bool ok = recordsView->showFile(path);
    recordsView->show();
    recordsView->raise();
    return ok;
}

void MainWindow::addHumidity()
{
    // In the language of the translator installed before the window is made.
    humidityPage = new HumidityPage(m_session->humidity(), m_locale);
    ui.PageControl1->addTab(humidityPage, humidityPage->tabCaption());
    humidityPage->setCsvSpreadsheet(m_session->csvSpreadsheet());
    connect(humidityPage, &HumidityPage::csvSpreadsheetChanged, this, [this](bool on) {
        m_session->setCsvSpreadsheet(on);
        programSettings().setValue(CsvSpreadsheetKey, on);
    });
    // In the free space between the dew-point display and the Connect button.
    stabilityBadge = new StabilityBadge(m_session->humidity(), m_locale, ui.TabSheet3);
    stabilityBadge->setGeometry(300, 112, 248, 80);
    stabilityBadge->setWordWrap(true);
    calibrationPage = new CalibrationPage(*m_session, m_locale);
    ui.PageControl1->addTab(calibrationPage, calibrationPage->tabCaption());
}

// The program's alarms: a page of their own, and a banner over the pages
// (the window grows by its height while it shows) that opens that page.
void MainWindow::addAlarms()
{
    alarmPage = new AlarmPage(*m_session, m_locale);
    ui.PageControl1->addTab(alarmPage, alarmPage->tabCaption());
    alarmPage->instrumentSettings = [this]() -> std::optional<InstrumentSettings> {
        return m_settingsKnown ? std::optional<InstrumentSettings>(m_settings) : std::nullopt;
    };
    alarmBanner = new QPushButton(this);
    alarmBanner->setObjectName(QStringLiteral("AlarmBanner"));
    alarmBanner->setFocusPolicy(Qt::NoFocus);
    alarmBanner->hide();
    connect(alarmBanner, &QPushButton::clicked, this, [this] { ui.PageControl1->setCurrentWidget(alarmPage); });
    connect(alarmPage, &AlarmPage::alarmsChanged, this, &MainWindow::showAlarms);
}

void MainWindow::showAlarms()
{
    const QString text = alarmPage->bannerText();
    const bool show = !text.isEmpty();
    const QRect pages(0, show ? AlarmBannerHeight : 0, 785, 593);
    if (ui.PageControl1->geometry() != pages) {
        setFixedSize(787, 596 + (show ? AlarmBannerHeight : 0));
        ui.PageControl1->setGeometry(pages);
    }
    alarmBanner->setVisible(show);
    if (show) {
        alarmBanner->setGeometry(0, 0, 785, AlarmBannerHeight);
        // Amber for a warning, red for an alarm; black or white text, whichever reads better.
        const QColor back = alarmPage->worstIsAlarm() ? QColor(0xc0, 0, 0) : QColor(0xff, 0xbf, 0);
        const QColor fore = contrastRatio(back, Qt::black) >= contrastRatio(back, Qt::white) ? QColor(Qt::black) : QColor(Qt::white);
        alarmBanner->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; font-weight: bold; border: none; "
                                                  "text-align: left; padding-left: 8px; }")
                                       .arg(back.name(), fore.name()));
        alarmBanner->setText(alarmBanner->fontMetrics().elidedText(text, Qt::ElideRight, 785 - 24));
        alarmBanner->setToolTip(text);
        alarmBanner->raise();
    }
    ui.PageControl1->setTabText(ui.PageControl1->indexOf(alarmPage), alarmPage->tabCaption());
    // The title marked while anything waits for an acknowledgement.
    static const QRegularExpression mark(QStringLiteral("^\\(!\\d+\\) "));
    QString title = windowTitle().remove(mark);
    if (const int n = alarmPage->unacknowledgedCount(); n > 0)
        title = QStringLiteral("(!%1) ").arg(n) + title;
    setWindowTitle(title);
}

// The data folder, its change and this run's events: a line of their own
// along the top of the Hygrometer page, the one free strip of the layout.
void MainWindow::addRecordControls()
{
    dataFolderLabel = new QLabel(ui.TabSheet3);
    dataFolderLabel->setObjectName(QStringLiteral("DataFolder"));
    dataFolderLabel->setGeometry(16, 8, 380, 18);
    dataFolderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    changeFolderButton = new QPushButton(tr("Zmień folder..."), ui.TabSheet3);
    changeFolderButton->setObjectName(QStringLiteral("ChangeFolder"));
    changeFolderButton->setGeometry(400, 6, 105, 21);
    eventsButton = new QPushButton(tr("Zdarzenia..."), ui.TabSheet3);
    eventsButton->setObjectName(QStringLiteral("ShowEvents"));
    eventsButton->setGeometry(510, 6, 105, 21);

    eventsDialog = new QDialog(this);
    eventsDialog->setObjectName(QStringLiteral("EventsDialog"));
    eventsDialog->setWindowTitle(tr("Zdarzenia tego uruchomienia"));
    eventsDialog->resize(640, 360);
    auto *layout = new QVBoxLayout(eventsDialog);
    eventsList = new QListWidget(eventsDialog);
    eventsList->setObjectName(QStringLiteral("EventsList"));
    layout->addWidget(eventsList);
    auto *where = new QLabel(eventsDialog);
    where->setObjectName(QStringLiteral("EventsFile"));
    layout->addWidget(where);
    showDataFolder();
}

void MainWindow::showDataFolder()
{
    const QString folder = QDir::toNativeSeparators(m_session->dataFolder());
    const QString text = tr("Folder danych: %1").arg(folder);
    dataFolderLabel->setText(dataFolderLabel->fontMetrics().elidedText(text, Qt::ElideMiddle, dataFolderLabel->width()));
    dataFolderLabel->setToolTip(folder);
    ui.Chart1->setExportFolder(m_session->dataFolder());
    if (auto *where = eventsDialog->findChild<QLabel *>(QStringLiteral("EventsFile")))
        where->setText(tr("Wszystkie zdarzenia, także wcześniejszych uruchomień: %1")
                           .arg(QDir::toNativeSeparators(QDir(folder).absoluteFilePath(QStringLiteral("events.csv")))));
}

void MainWindow::addEvent(const QDateTime &time, const QString &name, const QString &details)
{
    eventsList->insertItem(0, clockText(time, m_locale) + QStringLiteral("  ") + name
                                  + (details.isEmpty() ? QString() : QStringLiteral("  ") + details));
}

void MainWindow::ChangeFolderClick()
{
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Folder danych"), m_session->dataFolder());
    if (!folder.isEmpty())
        changeDataFolder(folder);
}

bool MainWindow::changeDataFolder(const QString &folder)
{
    if (m_session->state() != SessionState::NotConnected || !m_session->setDataFolder(folder))
        return false;
    m_options.dataDir = m_session->dataFolder();
    rememberDataFolder(m_options.dataDir);
    m_session->recordEvent(Event::DataFolder, m_options.dataDir);
    showDataFolder();
    alarmPage->folderChanged();
    return true;
}

// Under Connect, in the free space above "Wczytaj wykres".
void MainWindow::addDisconnect()
{
    disconnectButton = new QPushButton(tr("Rozłącz"), ui.TabSheet3);
    disconnectButton->setObjectName(QStringLiteral("Disconnect"));
    disconnectButton->setGeometry(432, 290, 105, 28);
    disconnectButton->setToolTip(tr("Kończy pomiar: zapisuje odczyty, zwalnia port i folder danych"));
    disconnectButton->setEnabled(false);
}

void MainWindow::DisconnectClick()
{
    if (!isConnected())
        return;
    const QString log = QDir::toNativeSeparators(m_session->logPath());
    const QList<UnwrittenLines> left = m_session->stop(QStringLiteral("disconnect"));
    const int readings = m_runReadings; // the stop hands over the readings still on their way
    setStale(true, m_session->lastReadingTime());
    ui.Chart1->addGap();
    unsetCursor();
    ui.Connect->setText(connectCaption());
    ui.Connect->setEnabled(true);
    updateButtons();
    showLiveStatus(tr("Rozłączono: ten pomiar ma %1 odczyt(ów) w pliku %2").arg(readings).arg(log), Tone::Good);
    QStringList notes;
    for (const UnwrittenLines &u : left)
        notes << (u.savedTo.isEmpty()
                      ? tr("%1 odczyt(ów) pliku %2 nie dało się zapisać: %3").arg(u.count).arg(QDir::toNativeSeparators(u.file), u.cause)
                      : tr("%1 odczyt(ów) pliku %2 zapisano w %3").arg(u.count).arg(QDir::toNativeSeparators(u.file),
                                                                                   QDir::toNativeSeparators(u.savedTo)));
    if (!notes.isEmpty())
        openErrorBox(this, notes.join(QLatin1Char('\n')));
    ui.Connect->setFocus();
}

void MainWindow::ShowEventsClick()
{
    eventsDialog->show();
    eventsDialog->raise();
    eventsDialog->activateWindow();
}

void MainWindow::updateButtons()
{
    const bool ready = m_session->state() == SessionState::Measuring;
    const bool dump = m_session->dumpRunning();
    const QString why = ready ? QString() : connectTexts().notConnected;
    ui.Button2->setEnabled(ready && !dump && !m_settingsBusy);
    ui.Button3->setEnabled(ready && !dump && !m_recordBusy);
    ui.Button4->setEnabled(ready && !dump);
    // A lost port still takes the press: the save then says it was not sent.
    ui.ZapisUstawien->setEnabled(isConnected());
    ui.ZapisUstawien->setToolTip(isConnected() ? QString() : why);
    // The folder of a running measurement stays where it is.
    changeFolderButton->setEnabled(m_session->state() == SessionState::NotConnected);
    disconnectButton->setEnabled(isConnected());
    // The caption says what holds now: measuring, the port lost, or ready to connect.
    const SessionState state = m_session->state();
    ui.Connect->setText(state == SessionState::Measuring ? connectTexts().measuring
                        : state == SessionState::Lost    ? tr("Port utracony")
                                                         : connectCaption());
    ui.Connect->setEnabled(state == SessionState::NotConnected);
    for (QPushButton *b : {ui.Button2, ui.Button3, ui.Button4})
        b->setToolTip(why);
}

void MainWindow::setTone(QLabel *label, Tone tone)
{
    const QColor wanted = tone == Tone::Good ? QColor(0, 0x70, 0) : QColor(0xc0, 0, 0);
    label->setStyleSheet(readableStyle(label, wanted) + QStringLiteral("; font-weight: bold;"));
}

void MainWindow::showStatus(const QString &text, Tone tone)
{
    setTone(ui.Label9, tone);
    ui.Label9->setText(text);
    ui.Label9->adjustSize();
    ui.Label9->setVisible(!text.isEmpty());
}

void MainWindow::showLiveStatus(const QString &text, Tone tone)
{
    // A text that fades is replaced only by its own timer or by a newer text.
    if (text != m_liveStatus)
        statusFade->stop();
    m_liveStatus = text;
    if (m_liveTone != tone || ui.Label59->styleSheet().isEmpty())
        setTone(ui.Label59, tone);
    m_liveTone = tone;
    QStringList parts;
    for (const QString &p : {m_liveStatus, m_brokerStatus})
        if (!p.isEmpty())
            parts << p;
    const QString line = parts.join(QStringLiteral(" | "));
    ui.Label59->setText(line);
    ui.Label59->setVisible(!line.isEmpty());
}

void MainWindow::wireSession()
{
    Session *s = m_session.get();
    connect(s, &Session::stateChanged, this, [this] { updateButtons(); });
    connect(s, &Session::searchProgress, this, [this](const QString &device) {
        showLiveStatus(connectTexts().searching + QLatin1Char(' ') + device);
    });
    connect(s, &Session::searchFinished, this, &MainWindow::searchDone);
    connect(s, &Session::identified, this, [this](const QByteArray &reply) {
        // Shown, not waited for: the version, settings, log and measuring go on behind it.
        openInfoBox(this, connectTexts().foundTitle, QString::fromLatin1(reply));
    });
    connect(s, &Session::versionRead, this, &MainWindow::versionRead);
    connect(s, &Session::settingsRead, this, &MainWindow::takeSettings);
    connect(s, &Session::connectFailed, this, &MainWindow::connectFailed);
    connect(s, &Session::folderInUse, this, [this](const QString &message) { connectFailed(ConnectFailure::FilesRefused, message); });
    connect(s, &Session::eventRecorded, this, &MainWindow::addEvent);
    connect(s, &Session::measuringStarted, this, &MainWindow::measuringStarted);
    connect(s, &Session::reading, this, &MainWindow::showCycle);
    connect(s, &Session::noReply, this, [this] { ui.Edit20->setText(QStringLiteral("Error")); });
    connect(s, &Session::logState, this, &MainWindow::showLogState);
    connect(s, &Session::logStatus, this, [this](const LogStatus &st, const QString &path) {
        if (!st.ok())
            m_logCause = st.cause;
        if (st.remade)
            showLiveStatus(logTexts().remade.arg(QDir::toNativeSeparators(path)));
        if (st.dropped > m_droppedShown) {
            const QString text = connectTexts().droppedBox.arg(st.dropped);
            showLiveStatus(text);
            if (m_droppedShown == 0)
                openErrorBox(this, text);
            m_droppedShown = st.dropped;
        }
    });
    connect(s, &Session::companionLogState, this, &MainWindow::showLogState);
    connect(s, &Session::portLost, this, &MainWindow::showPortLost);
    connect(s, &Session::recovered, this, &MainWindow::showRecovered);
    connect(s, &Session::recoveryRefused, this, &MainWindow::showRecoveryRefused);
    connect(s, &Session::saveFinished, this, [this](bool acknowledged) {
        const ConnectTexts texts = connectTexts();
        if (acknowledged)
            showStatus(texts.saved, Tone::Good);
        else
            showStatus(texts.saveNotConfirmed);
        emit saveFinished(acknowledged);
    });
    connect(s, &Session::recordRead, this, &MainWindow::showRecord);
    connect(s, &Session::dumpProgress, this, &MainWindow::showDumpProgress);
    connect(s, &Session::dumpFinished, this, &MainWindow::dumpEnded);
    connect(s, &Session::dumpPaused, this, &MainWindow::showDumpPaused);
    connect(s, &Session::dumpResumed, this, [this] { ui.ProgressBar1->resetFormat(); });
    connect(s, &Session::silenceChanged, this, &MainWindow::showSilence);
}

void MainWindow::ConnectClick()
{
    if (m_session->state() != SessionState::NotConnected)
        return;
    ui.Connect->setEnabled(false);
    setCursor(Qt::BusyCursor);
    showStatus(connectTexts().searching);
    showLiveStatus(connectTexts().searching);
    // The rule file as it is now; a refused one is told and only the system alarms run.
    alarmPage->startWatch();
    if (m_publisher && alarmPage->watch())
        m_publisher->watchAlarms(*alarmPage->watch());
    m_session->connectInstrument();
    // Refused before any search (the folder): no search ran, so its text must go.
    if (m_session->state() == SessionState::NotConnected && ui.Label9->text() == connectTexts().searching) {
        unsetCursor();
        showStatus({});
        if (m_liveStatus == connectTexts().searching)
            showLiveStatus({});
        updateButtons();
    }
}

void MainWindow::searchDone(bool found, const QList<SearchProblem> &problems)
{
    unsetCursor();
    const ConnectTexts texts = connectTexts();
    if (found) {
        showStatus({});
        showLiveStatus({});
        emit searchFinished(true);
        return;
    }
    ui.Label16->setText(EnglishTexts ? QStringLiteral("State:") : QStringLiteral("Status"));
    showStatus(texts.notFound);
    // The defined text says nothing answered; when a device did answer, or a
    // port could not be opened, say so beside it.
    QStringList details;
    for (const SearchProblem &p : problems) {
        if (p.result == TryResult::Rejected)
            details << texts.searchRejected.arg(p.device, printable(p.reply));
        else if (p.result == TryResult::NotOpened
                 && (p.openFailure.kind == OpenError::PermissionDenied || m_options.ports.contains(p.device)))
            details << openErrorText(p.openFailure, EnglishTexts);
    }
    showLiveStatus(details.isEmpty() ? texts.notFound
                                     : texts.notFound + QLatin1Char(' ') + details.join(QStringLiteral("; ")));
    ui.Connect->setEnabled(true);
    // A port this user may not open is the usual cause on Linux: say how to fix it.
    QStringList denied;
    for (const SearchProblem &p : problems)
        if (p.result == TryResult::NotOpened && p.openFailure.kind == OpenError::PermissionDenied)
            denied << openErrorText(p.openFailure, EnglishTexts);
    if (!denied.isEmpty())
        openErrorBox(this, denied.join(QLatin1Char('\n')));
    emit searchFinished(false);
}

void MainWindow::versionRead(bool replied, const DeviceVersion &v)
{
    Q_UNUSED(replied); // no reply decodes what the buffer holds, as the instrument's own program shows it
    ui.Label16->setText(connectTexts().statusFormat.arg(v.Version).arg(v.Revision).arg(v.SerialNumber));
    if (v.SerialNumber != 0)
        ui.Chart1->setInstrumentSerial(QString::number(v.SerialNumber));
    ui.Connect->setEnabled(false);
}

// A missing or cut-off settings reply keeps what the page had: the session
// keeps its record as it was too.
void MainWindow::takeSettings(bool replied, const InstrumentSettings &s)
{
    const ConnectTexts texts = connectTexts();
    const bool fromButton = m_settingsButtonRead;
    m_settingsButtonRead = false;
    m_settingsBusy = false;
    updateButtons();
    if (replied) {
        m_settings = s;
        m_settingsKnown = true;
        fillSettingsPage(this, m_settings, m_locale);
        // The operator's read is told even when nothing on the page changed.
        if (fromButton)
            showStatus(tr("Ustawienia odczytane o %1").arg(timeOfDayText(QTime::currentTime(), m_locale)), Tone::Good);
        else if (ui.Label9->text() == texts.settingsNoReply)
            showStatus({});
    } else {
        showStatus(texts.settingsNoReply);
        if (fromButton)
            openErrorBox(this, texts.settingsNoReply);
    }
    if (fromButton)
        emit settingsRead();
}

void MainWindow::connectFailed(ConnectFailure reason, const QString &message)
{
    unsetCursor();
    ui.Connect->setEnabled(true);
    ui.Connect->setText(connectCaption());
    // The search is over: its text must not stay.
    showStatus({});
    if (reason == ConnectFailure::PortLost) {
        showLiveStatus(connectTexts().portLost);
    } else {
        showLiveStatus(message);
        openErrorBox(this, message);
    }
    updateButtons();
    emit connectFinished(false);
}

void MainWindow::measuringStarted()
{
    ui.Connect->setEnabled(false);
    ui.Connect->setText(connectTexts().measuring);
    setStale(false); // a run before this one left its last values greyed
    m_runReadings = 0;
    updateButtons();
    startHistory();
    emit connectFinished(true);
}

namespace {

const QString HistoryDaysKey = QStringLiteral("chart/historyDays");

} // namespace

int MainWindow::historyDays() const
{
    bool ok = false;
    const int days = programSettings().value(HistoryDaysKey, 1).toInt(&ok);
    return ok ? std::clamp(days, 0, MaxHistoryDays) : 1;
}

void MainWindow::setHistoryDays(int days)
{
    QSettings s = programSettings();
    s.setValue(HistoryDaysKey, std::clamp(days, 0, MaxHistoryDays));
}

void MainWindow::askHistoryDays()
{
    bool ok = false;
    const int days = QInputDialog::getInt(this, tr("Historia wykresu"),
                                          tr("Po połączeniu wykres pokazuje odczyty tego przyrządu z ostatnich dni "
                                             "(0: żadnych):"),
                                          historyDays(), 0, MaxHistoryDays, 1, &ok);
    if (ok)
        setHistoryDays(days);
}

// The readings this instrument left in the data folder before this start:
// read in the background; the restart shows as a break in the line.
void MainWindow::startHistory()
{
    m_historyLoader->cancel();
    const int days = historyDays();
    const QString logPath = m_session->logPath();
    if (days <= 0 || logPath.isEmpty())
        return;
    const double until = dayNumber(QDateTime::currentDateTime());
    ui.Chart1->addBreak(until);
    m_historyLoader->start(QFileInfo(logPath).absolutePath(), m_session->version().SerialNumber, until - days,
                           until);
}

void MainWindow::showCycle(const ReadingPtr &reading)
{
    const Reading &r = *reading;
    m_lastSample = r.sampleCount;
    ++m_runReadings;
    const DisplayTexts &t = r.texts;
    // A line edit given its own text again still repaints and tells the
    // accessibility layer: most displays stand still from one reading to the next.
    const auto show = [](QLineEdit *e, const QString &text) {
        if (e->text() != text)
            e->setText(text);
    };
    show(ui.Edit20, t.Edit20);
    show(ui.Edit7, t.Edit7);
    show(ui.Edit8, t.Edit8);
    show(ui.Edit9, t.Edit9);
    show(ui.Edit6, t.Edit6);
    show(ui.Edit13, t.Edit13);
    show(ui.Edit14, t.Edit14);
    show(ui.Edit15, t.Edit15);
    show(ui.Edit21, t.Edit21);
    show(ui.Edit19, t.Edit19);
    show(ui.Edit23, t.Edit23);
    show(ui.Edit22, t.Edit22);
    // The counters as the instrument gives them stay at hand in the tooltip.
    ui.Label35->setText(operatingTimeText(r.telemetry.OperatingHalfDays, r.telemetry.OperatingHours,
                                          r.telemetry.OperatingSeconds));
    ui.Label35->setToolTip(tr("Liczniki przyrządu: półdni %1, godzin %2, sekund %3")
                               .arg(r.telemetry.OperatingHalfDays)
                               .arg(r.telemetry.OperatingHours)
                               .arg(r.telemetry.OperatingSeconds));
    // The wall clock was set since the reading before: the line does not join them.
    if (r.clockStepMs != 0)
        ui.Chart1->addBreak(r.x);
    ui.Chart1->addCyclePoints(r.x, r.values);
    ui.Chart1->addHumidityPoint(r.x, r.telemetry.RelativeHumidity / 100.0);
}

// The displays that a lost port leaves showing old values.
static QList<QLineEdit *> readingDisplays(Ui::MainWindow &ui)
{
    return {ui.Edit20, ui.Edit7, ui.Edit8, ui.Edit9, ui.Edit6, ui.Edit13, ui.Edit14,
            ui.Edit15, ui.Edit21, ui.Edit19, ui.Edit23, ui.Edit22};
}

void MainWindow::setStale(bool stale, const QDateTime &lastReading)
{
    const QString tip = stale ? connectTexts().staleTip.arg(clockText(lastReading, m_locale))
                              : QString();
    for (QLineEdit *e : readingDisplays(ui)) {
        // Greyed: the value is old. Displays with a colour of their own
        // (the dew point's red) are greyed through their style.
        if (!e->property("liveStyle").isValid())
            e->setProperty("liveStyle", e->styleSheet());
        const QString live = e->property("liveStyle").toString();
        e->setStyleSheet(stale && live.contains(QLatin1String("color:")) ? live + QStringLiteral(" color: #a0a0a0;") : live);
        e->setEnabled(!stale);
        e->setToolTip(tip);
    }
    ui.Label35->setEnabled(!stale);
}

void MainWindow::showPortLost(const QDateTime &lastReading)
{
    setStale(true, lastReading);
    ui.Chart1->addGap();
    showLiveStatus(connectTexts().portLostRetrying.arg(m_session->device(),
                                                                   clockText(lastReading, m_locale)));
    updateButtons();
}

void MainWindow::showRecovered(const QString &device, const QDateTime &at)
{
    setStale(false);
    showLiveStatus(connectTexts().recoveredAt.arg(clockText(at, m_locale), device), Tone::Good);
    statusFade->start();
    updateButtons();
}

void MainWindow::showRecoveryRefused(const QString &device, quint16 expected, quint16 found)
{
    const QString text = connectTexts().otherSerial.arg(device).arg(expected).arg(found);
    showLiveStatus(text);
    ui.Connect->setText(connectCaption());
    ui.Connect->setEnabled(true);
    updateButtons();
    openErrorBox(this, text);
}

void MainWindow::showLogState(const QString &error, const QString &path, int pending)
{
    const ConnectTexts texts = connectTexts();
    const QString file = QDir::toNativeSeparators(path);
    if (error.isEmpty()) {
        showLiveStatus({});
        m_logErrorShown = false;
        return;
    }
    showLiveStatus(texts.logFailed.arg(file, error).arg(pending));
    if (!m_logErrorShown) {
        m_logErrorShown = true;
        openErrorBox(this, texts.logFailedBox.arg(file, error));
    }
}

// Readings the log could not take live in memory only: closing asks first,
// and throwing them away must be chosen.
void MainWindow::closeEvent(QCloseEvent *event)
{
    const ConnectTexts texts = connectTexts();
    bool asked = false;
    for (;;) {
        const std::size_t lines = m_session->unwrittenLogLines();
        const std::size_t rows = m_session->unwrittenCsvRows();
        if (lines + rows == 0)
            break;
        // Each file with its own count: the companion's rows are readings too.
        QStringList files;
        if (lines > 0)
            files << QStringLiteral("%1 (%2)").arg(QDir::toNativeSeparators(m_session->logPath())).arg(lines);
        if (rows > 0)
            files << QStringLiteral("%1 (%2)").arg(QDir::toNativeSeparators(m_session->companionPath())).arg(rows);
        const QString text = texts.unwrittenAtClose.arg(lines + rows).arg(files.join(QStringLiteral(", ")),
                                                                         m_logCause.isEmpty() ? QStringLiteral("?") : m_logCause);
        const UnwrittenChoice choice = askUnwritten(this, text);
        asked = true;
        if (choice == UnwrittenChoice::Cancel) {
            event->ignore();
            return;
        }
        if (choice == UnwrittenChoice::Discard) {
            m_session->discardUnwrittenLog();
            break;
        }
        if (choice == UnwrittenChoice::Retry) {
            m_session->retryLog();
            continue;
        }
        const QString path = askSaveFileName(this);
        if (path.isEmpty())
            continue;
        const LogStatus st = m_session->saveUnwrittenLog(QFileInfo(path).absoluteFilePath());
        if (!st.ok())
            showErrorBox(this, st.cause + QStringLiteral(": \"") + QDir::toNativeSeparators(path) + QLatin1Char('"'));
    }
    // The readings question already was the question of closing.
    if (!asked && !confirmStopAtClose()) {
        event->ignore();
        return;
    }
    // The broker hears "offline" before the window goes.
    if (m_publisher && !m_publisherStopped) {
        event->ignore();
        if (!m_publisherStopping) {
            m_publisherStopping = true;
            m_publisher->stop(2000, [this] {
                m_publisherStopped = true;
                close();
            });
        }
        return;
    }
    // "stopped" goes to the record and the folder is free for the next program.
    m_session->stop();
    event->accept();
}

// Closing ends a running measurement: the operator says so first, knowing
// what this run holds and where.
bool MainWindow::confirmStopAtClose()
{
    if (m_closeConfirmed || !isConnected())
        return true;
    const QString text = tr("Pomiar trwa: ten pomiar ma %1 odczyt(ów) w pliku %2.\nZamknięcie programu zakończy pomiar.")
                             .arg(m_runReadings)
                             .arg(QDir::toNativeSeparators(m_session->logPath()));
    m_closeConfirmed = askConfirmation(this, text, tr("&Zatrzymaj i zamknij"), tr("&Anuluj"));
    return m_closeConfirmed;
}

void MainWindow::Button2Click()
{
    if (m_session->state() != SessionState::Measuring)
        return;
    m_settingsButtonRead = true;
    m_settingsBusy = true;
    updateButtons();
    m_session->readSettings();
}

void MainWindow::ZapisUstawienClick()
{
    // The status tells of this attempt only.
    showStatus({});
    InstrumentSettings edited = m_settings;
    try {
        readSettingsPage(this, edited, m_locale);
    } catch (const UserError &e) {
        m_settings = edited; // the fields before the failing one keep their new values
        showErrorBox(this, e.message());
        return;
    }
    m_settings = edited;
    const QStringList doubts = settingsDoubts(edited, m_locale);
    if (!doubts.isEmpty()) {
        const QString text = tr("Te wartości wyglądają na błędne:") + QStringLiteral("\n\n• ")
                             + doubts.join(QStringLiteral("\n• ")) + QStringLiteral("\n\n") + tr("Zapisać je mimo to?");
        if (!askConfirmation(this, text, tr("&Zapisz mimo to"), tr("&Anuluj")))
            return;
    }
    m_session->saveSettings(edited);
}

void MainWindow::Button3Click()
{
    if (m_session->state() != SessionState::Measuring)
        return;
    std::uint8_t index = 0;
    try {
        index = checkedRecordIndex(ui.Edit31->text());
    } catch (const UserError &e) {
        showErrorBox(this, e.message());
        return;
    }
    m_recordBusy = true;
    updateButtons();
    m_session->readRecord(index);
}

void MainWindow::showRecord(bool sent, bool answered, quint8 index, const LoggerRecord &record)
{
    m_recordBusy = false;
    updateButtons();
    const ConnectTexts texts = connectTexts();
    if (!sent) {
        openErrorBox(this, texts.portLost);
        return;
    }
    const LoggerTimestamp ts = decodeTimestamp(record.DateWord, record.TimeWord);
    const QStringList values = recordTexts(record, ts);
    QLineEdit *boxes[] = {ui.Edit24, ui.Edit25, ui.Edit26, ui.Edit27, ui.Edit28, ui.Edit29, ui.Edit30};
    for (int i = 0; i < 7 && i < values.size(); ++i)
        boxes[i]->setText(values.at(i));
    dumpStatus->setText(answered ? QString() : texts.recordNoAnswer.arg(index));
    dumpStatus->setVisible(!answered);
    emit recordShown();
}

void MainWindow::Button4Click()
{
    if (m_session->state() != SessionState::Measuring || m_session->dumpRunning())
        return;
    const QString path = dumpPath();
    if (!m_session->startDump(path))
        return;
    ui.ProgressBar1->setMaximum(Session::DumpRecords);
    ui.ProgressBar1->setValue(0);
    ui.ProgressBar1->show();
    stopDumpButton->setEnabled(true);
    stopDumpButton->show();
    updateButtons();
}

void MainWindow::StopDumpClick()
{
    stopDumpButton->setEnabled(false);
    m_session->stopDump();
}

void MainWindow::showDumpProgress(int done, int total, qint64 msLeft)
{
    ui.ProgressBar1->setValue(done);
    const QString left = msLeft < 0 ? QStringLiteral("?") : QString::number((msLeft + 999) / 1000);
    dumpStatus->setText(connectTexts().dumpProgress.arg(std::min(done + 1, total)).arg(total).arg(left));
    dumpStatus->show();
}

// The bar stays where the dump stopped and says why; the Stop button still works.
void MainWindow::showDumpPaused(int record)
{
    const QString text = tr("Wstrzymany: port utracony, wznowi się od rekordu %1").arg(record);
    ui.ProgressBar1->setFormat(text);
    dumpStatus->setText(text);
    dumpStatus->show();
}

void MainWindow::showSilence(bool silent)
{
    if (silent)
        showLiveStatus(tr("Przyrząd nie odpowiada (%1 zapytania z rzędu bez odpowiedzi); port %2 jest otwarty, ostatni odczyt %3")
                           .arg(Session::SilenceLimit)
                           .arg(m_session->device(), clockText(m_session->lastReadingTime(), m_locale)));
    else
        showLiveStatus(tr("Przyrząd znowu odpowiada"), Tone::Good);
}

void MainWindow::dumpEnded(DumpEnd end, int written, int record, const QString &fileError)
{
    const ConnectTexts texts = connectTexts();
    ui.ProgressBar1->hide();
    ui.ProgressBar1->resetFormat();
    stopDumpButton->hide();
    updateButtons();
    const QString file = QDir::toNativeSeparators(dumpPath());
    QString text;
    switch (end) {
    case DumpEnd::Complete: text = texts.dumpComplete.arg(written).arg(file); break;
    case DumpEnd::Stopped: text = texts.dumpStopped.arg(written).arg(file); break;
    case DumpEnd::PortLost: text = texts.dumpPortLost.arg(record); break;
    case DumpEnd::Silent: text = texts.dumpSilent.arg(record).arg(written).arg(file); break;
    case DumpEnd::FileError: text = texts.dumpFileError.arg(fileError).arg(written).arg(file); break;
    }
    dumpStatus->setText(text);
    dumpStatus->show();
    if (end != DumpEnd::Complete && end != DumpEnd::Stopped)
        openErrorBox(this, text);
    else if (written > 0)
        showRecords(dumpPath());
    emit dumpFinished(end == DumpEnd::Complete);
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
    ui.Chart1->beginLoad();
    ui.Button1->setEnabled(false);
    if (!m_chartLoader->start(path, m_locale))
        ui.Button1->setEnabled(true);
}

} // namespace qvt
