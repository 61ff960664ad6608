#include "MainWindow.h"

#include "AppIcon.h"
#include "AppTexts.h"
#include "Discovery.h"
#include "ErrorBox.h"
#include "Language.h"
#include "Link.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>

namespace qvt {

MainWindow::MainWindow(const StartOptions &options, QWidget *parent)
    : QWidget(parent), m_options(options), m_link(std::make_unique<Link>())
{
    ui.setupUi(this);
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
}

MainWindow::~MainWindow() = default;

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

void MainWindow::ConnectClick()
{
    if (m_connected)
        return;
    ui.Connect->setEnabled(false);
    setCursor(Qt::BusyCursor);
    showStatus(connectTexts(EnglishTexts).searching);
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
    ui.Connect->setEnabled(true);
    emit searchFinished(false);
}

void MainWindow::accepted(const QByteArray &reply)
{
    unsetCursor();
    ui.Label9->hide();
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
    m_connected = true;
    setInstrumentButtonsEnabled(true);
    // Reading the settings, the log and the measurement join here.
    m_link->post([](LinkContext &ctx) { ctx.channel.ClearBuffers(); });
    ui.Connect->setText(texts.measuring);
    emit connectFinished(true);
}

} // namespace qvt
