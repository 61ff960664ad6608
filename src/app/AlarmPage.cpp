/*
 * Shows the alarm states of an AlarmWatch in a table and reacts when they change. startWatch
 * builds the watch from the rule file in the session's data folder. Each change the watch emits
 * goes through transition, which may beep and send a desktop notice, then calls refresh. refresh
 * rebuilds every row from listed() and, through updateSound, starts or stops the repeating beep
 * timer. Acknowledgements record the operating-system user and a comment asked for through
 * askComment. The rule editor is a single non-modal dialog held in a QPointer, and the flags set
 * by startWatch, folderChanged and the editor's saves drive the status line drawn by
 * showRulesState.
 */
#include "AlarmPage.h"

#include "AlarmRuleEditor.h"
#include "AlarmWatch.h"
#include "Contrast.h"
#include "DesktopNotice.h"
#include "ErrorBox.h"
#include "QuantityTable.h"
#include "Session.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <pwd.h>
#include <unistd.h>

namespace qvt {

namespace {

// The order of the table's columns; Columns is the count, which sizes both the table and the cells
// array in refresh.
enum Column { LevelColumn, RuleColumn, StateColumn, AckColumn, ValueColumn, LimitColumn, SinceColumn, Columns };

// Shows only the time of day for a moment today, and the locale's short date, a space and the time
// for any other day. An invalid time, such as a state with no raise time, gives a dash.
QString sinceText(const QDateTime &t, const QLocale &locale)
{
    if (!t.isValid())
        return QStringLiteral("—");
    const QString time = locale.toString(t.time(), QStringLiteral("HH:mm:ss"));
    return t.date() == QDate::currentDate() ? time : locale.toString(t.date(), QLocale::ShortFormat) + u' ' + time;
}

} // namespace

// Starts with a DesktopNotice on its default bus, and with askComment and windowInFront defaults
// that tests may replace. Texts are set in applyTexts so that a language change can set them
// again. The closing refresh shows an empty list, because no watch exists until startWatch.
AlarmPage::AlarmPage(Session &session, const QLocale &locale, QWidget *parent)
    : QWidget(parent), m_session(session), m_locale(locale), m_desktop(std::make_unique<DesktopNotice>())
{
    setObjectName(QStringLiteral("AlarmPage"));
    auto *layout = new QVBoxLayout(this);
    rulesStatus = new QLabel(this);
    rulesStatus->setObjectName(QStringLiteral("AlarmRulesStatus"));
    rulesStatus->setWordWrap(true);
    rulesStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(rulesStatus);
    list = new QTableWidget(0, Columns, this);
    list->setObjectName(QStringLiteral("AlarmList"));
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(list, 1);
    auto *buttons = new QHBoxLayout;
    acknowledgeButton = new QPushButton(this);
    acknowledgeButton->setObjectName(QStringLiteral("AcknowledgeAlarm"));
    silenceButton = new QPushButton(this);
    silenceButton->setObjectName(QStringLiteral("SilenceAlarms"));
    editButton = new QPushButton(this);
    editButton->setObjectName(QStringLiteral("EditAlarmRules"));
    buttons->addWidget(acknowledgeButton);
    buttons->addWidget(silenceButton);
    buttons->addStretch(1);
    buttons->addWidget(editButton);
    layout->addLayout(buttons);
    connect(acknowledgeButton, &QPushButton::clicked, this, &AlarmPage::AcknowledgeClick);
    connect(silenceButton, &QPushButton::clicked, this, &AlarmPage::SilenceClick);
    connect(editButton, &QPushButton::clicked, this, &AlarmPage::EditRulesClick);

    // QApplication::beep: the desktop's own bell, no sound library.
    m_beep = new QTimer(this);
    // The timer repeats the bell every BeepEveryMs while it runs; it is not started here but only
    // by updateSound.
    m_beep->setInterval(BeepEveryMs);
    connect(m_beep, &QTimer::timeout, this, [] { QApplication::beep(); });
    wireDesktop();
    // Returns the typed text, which may be empty, on OK, and nullopt on Cancel, which makes
    // AcknowledgeClick acknowledge nothing.
    askComment = [this](const QStringList &rules) -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(this, tr("Potwierdzenie alarmu"),
                                                   tr("Potwierdzasz: %1 (jako %2).\nKomentarz (nieobowiązkowy):")
                                                       .arg(rules.join(QStringLiteral(", ")), operatingSystemUser()),
                                                   QLineEdit::Normal, {}, &ok);
        return ok ? std::optional<QString>(text) : std::nullopt;
    };
    // A raise is sent to the desktop only while this returns false.
    windowInFront = [this] { return window()->isActiveWindow(); };
    applyTexts();
    refresh();
}

// The QPointer is null once the editor has closed and deleted itself, so only an editor that is
// still open is deleted here.
AlarmPage::~AlarmPage()
{
    if (editor)
        delete editor.data();
}

void AlarmPage::setNoticeBus(const QDBusConnection &bus)
{
    // The old notice object is destroyed together with its connection, so the new one has to be
    // wired again.
    m_desktop = std::make_unique<DesktopNotice>(bus);
    wireDesktop();
}

void AlarmPage::wireDesktop()
{
    connect(m_desktop.get(), &DesktopNotice::finished, this, [this](bool sent, const QString &details) {
        // A desktop without the service says so once, not at every alarm.
        if (sent) {
            // A success re-arms the failure record, so the next failure after a success is
            // recorded again.
            m_noticeFailedTold = false;
            m_session.recordEvent(Event::AlarmNotice, details);
        } else if (!m_noticeFailedTold) {
            m_noticeFailedTold = true;
            m_session.recordEvent(Event::AlarmNoticeFailed, details);
        }
        emit desktopNoticeFinished(sent, details);
    });
}

QString AlarmPage::rulePath() const
{
    return QDir(m_session.dataFolder()).absoluteFilePath(ruleFileName());
}

// Tries USER, then LOGNAME, then the password entry of the real uid, and at last the bare number,
// for example "uid 1000".
QString AlarmPage::operatingSystemUser()
{
    for (const char *name : {"USER", "LOGNAME"}) {
        const QString user = qEnvironmentVariable(name);
        if (!user.isEmpty())
            return user;
    }
    if (const passwd *pw = ::getpwuid(::getuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QStringLiteral("uid %1").arg(::getuid());
}

// "FILE, line N: what" with the line in the interface's language; what stays as the reader says it.
QString AlarmPage::fileLineText(const QString &error)
{
    static const QRegularExpression at(QStringLiteral("^(.*), line (\\d+): (.*)$"), QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = at.match(error);
    return m.hasMatch() ? tr("%1, wiersz %2: %3").arg(m.captured(1), m.captured(2), m.captured(3)) : error;
}

void AlarmPage::startWatch()
{
    const QString path = rulePath();
    AlarmRuleSet rules;
    // The flags are reset first so that a refusal or a missing file from an earlier Connect does
    // not carry over.
    m_refused = false;
    m_refusal.clear();
    // A missing file is not an error: the watch then runs with an empty rule set, leaving only the
    // system alarms.
    m_fileMissing = !QFileInfo::exists(path);
    if (!m_fileMissing) {
        QString error;
        if (auto read = readAlarmRules(path, &error)) {
            rules = *read;
        } else {
            // Never half a rule set: none of the file runs, and the operator is told.
            m_refused = true;
            error = fileLineText(error);
            m_refusal = error;
            openErrorBox(this, tr("Plik reguł alarmów odrzucony: %1\nNie działa żadna reguła z tego pliku; działają tylko alarmy systemowe")
                                   .arg(error));
        }
    }
    // The count of rules actually in use, which is zero when the file is refused or missing.
    m_ruleCount = int(rules.rules.size());
    m_rulesRead = true;
    // A fresh read takes in any saves the editor made earlier, so the pending note is cleared.
    m_savedSince = false;
    m_watch.reset(); // a notice under way gets its time limit
    m_watch = std::make_unique<AlarmWatch>(m_session, rules);
    // Every state change of the new watch goes through transition.
    connect(m_watch.get(), &AlarmWatch::changed, this, &AlarmPage::transition);
    showRulesState();
    refresh();
}

// Only marks the rules as unread for the status line; the running watch stays until the next
// startWatch.
void AlarmPage::folderChanged()
{
    m_rulesRead = false;
    m_savedSince = false;
    showRulesState();
}

void AlarmPage::showRulesState()
{
    const QString path = QDir::toNativeSeparators(rulePath());
    QString text;
    bool trouble = false;
    // Checked in this order: not yet read, refused, missing, then running. Only the refusal is
    // marked as trouble and shown in bold.
    if (!m_rulesRead) {
        text = tr("Reguły alarmów z pliku %1 zaczynają działać po połączeniu.").arg(path);
    } else if (m_refused) {
        text = tr("Plik reguł odrzucony: nie działa żadna reguła, działają tylko alarmy systemowe. %1").arg(m_refusal);
        trouble = true;
    } else if (m_fileMissing) {
        text = tr("Brak pliku reguł %1: działają tylko alarmy systemowe.").arg(path);
    } else {
        text = tr("Działa reguł: %1 (plik %2) oraz alarmy systemowe.").arg(m_ruleCount).arg(path);
    }
    // The note about saved changes waiting is added to whichever state is shown.
    if (m_savedSince)
        text += u' ' + tr("Zapisane zmiany reguł zaczną działać przy następnym połączeniu.");
    rulesStatus->setText(text);
    rulesStatus->setStyleSheet(trouble ? readableStyle(rulesStatus, QColor(0xc0, 0, 0)) + QStringLiteral("; font-weight: bold;")
                                       : QString());
}

std::vector<AlarmState> AlarmPage::listed() const
{
    // Empty until the first watch exists, which makes every count and banner below empty too.
    return m_watch ? m_watch->evaluator().listed() : std::vector<AlarmState>{};
}

int AlarmPage::unacknowledgedCount() const
{
    int n = 0;
    for (const AlarmState &s : listed())
        n += s.acknowledged ? 0 : 1;
    return n;
}

QString AlarmPage::levelText(AlarmLevel level) const
{
    return level == AlarmLevel::Alarm ? tr("ALARM") : tr("OSTRZEŻENIE");
}

// Looks up the rule named rule to format the value in its quantity. The quantity table gives
// either fixed decimals or significant digits (at least 1), and a unit when it has one; with 1
// decimal, 12.345 becomes 12.3 followed by the unit. A name that is not among the watch's rules,
// such as a system alarm, gets 6 significant digits and no unit.
QString AlarmPage::valueText(const QString &rule, const std::optional<double> &value) const
{
    if (!value)
        return QStringLiteral("—");
    if (m_watch)
        for (const AlarmRule &r : m_watch->evaluator().rules().rules)
            if (r.id == rule) {
                const humidity::QuantityInfo &q = humidity::quantityInfo(r.quantity);
                const QString number = q.decimals >= 0 ? m_locale.toString(*value, 'f', q.decimals)
                                                       : m_locale.toString(*value, 'g', std::max(1, q.significant));
                return q.unit.empty() ? number : number + u' ' + QString::fromUtf8(q.unit.data(), qsizetype(q.unit.size()));
            }
    return m_locale.toString(*value, 'g', 6);
}

QString AlarmPage::bannerText() const
{
    // Takes the first listed state as the worst one, in the order listed() gives. With three
    // states listed, the text ends with a count of 2 more.
    const std::vector<AlarmState> all = listed();
    if (all.empty())
        return {};
    const AlarmState &s = all.front();
    QString text = tr("%1: %2").arg(levelText(s.level), s.rule);
    if (s.value)
        text += u' ' + tr("wartość %1").arg(valueText(s.rule, s.value));
    if (!s.limit.isEmpty())
        text += u' ' + tr("(granica %1)").arg(s.limit);
    text += u' ' + tr("od %1").arg(sinceText(s.raisedAt, m_locale));
    if (!s.active)
        text += u' ' + tr("— ustąpił, czeka na potwierdzenie");
    if (all.size() > 1)
        text += u' ' + tr("(i %1 więcej)").arg(all.size() - 1);
    return text;
}

bool AlarmPage::worstIsAlarm() const
{
    const std::vector<AlarmState> all = listed();
    return !all.empty() && all.front().level == AlarmLevel::Alarm;
}

QString AlarmPage::tabCaption() const
{
    // The count of unacknowledged states goes into the caption; for example, 2 gives "Alarmy
    // (!2)".
    const int n = unacknowledgedCount();
    return n > 0 ? tr("Alarmy (!%1)").arg(n) : tr("Alarmy");
}

void AlarmPage::refresh()
{
    const std::vector<AlarmState> all = listed();
    // The selection is remembered by rule name, because every row is rebuilt and a rule may move
    // to another row.
    QStringList selected;
    for (const QModelIndex &i : list->selectionModel()->selectedRows())
        selected << list->item(i.row(), RuleColumn)->text();
    // Every cell is then replaced by a new item, which the table owns.
    list->setRowCount(int(all.size()));
    const QColor base = list->palette().color(QPalette::Base);
    for (int row = 0; row < int(all.size()); ++row) {
        const AlarmState &s = all[std::size_t(row)];
        const QString cells[Columns] = {levelText(s.level),
                                        s.rule,
                                        s.active ? tr("trwa") : tr("ustąpił"),
                                        s.acknowledged ? tr("potwierdzony") : tr("niepotwierdzony"),
                                        valueText(s.rule, s.value),
                                        s.limit,
                                        sinceText(s.raisedAt, m_locale)};
        for (int c = 0; c < Columns; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            if (c == LevelColumn) {
                item->setForeground(readableOn(s.level == AlarmLevel::Alarm ? QColor(0xc0, 0, 0) : QColor(0xb0, 0x70, 0), base));
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
            }
            list->setItem(row, c, item);
        }
        // Selects again the rows whose rule was selected before the rebuild.
        if (selected.contains(s.rule))
            list->selectRow(row);
    }
    list->resizeColumnsToContents();
    // Inactive states that are still unacknowledged also keep Acknowledge enabled.
    acknowledgeButton->setEnabled(unacknowledgedCount() > 0);
    updateSound();
    // Emitted on every refresh, even when nothing changed.
    emit alarmsChanged();
}

void AlarmPage::transition(const AlarmTransition &t)
{
    // A real raise clears Silence and sounds the bell at once; the repeating beep then starts
    // through refresh and updateSound.
    if (t.kind == AlarmTransition::Raised && !t.test) {
        m_silenced = false; // a new raise sounds again
        QApplication::beep();
    }
    // A test always goes to the desktop. A real transition goes there only when it is a raise and
    // the window is not in front, so no other kind of transition sends a notice.
    if ((t.kind == AlarmTransition::Raised && !windowInFront()) || t.test)
        notifyDesktop(t);
    refresh();
}

void AlarmPage::notifyDesktop(const AlarmTransition &t)
{
    // The body is the rule, then the value, limit, time, serial number (only when it is not 0) and
    // data folder, joined by commas. The last argument of send marks an Alarm level.
    const QString summary = t.test ? tr("QVT10: próba powiadomień") : tr("QVT10 %1: %2").arg(levelText(t.level), t.rule);
    QStringList body;
    if (t.value)
        body << tr("wartość %1").arg(valueText(t.rule, t.value));
    if (!t.limit.isEmpty())
        body << tr("granica %1").arg(t.limit);
    body << tr("od %1").arg(sinceText(t.time, m_locale));
    if (m_session.version().SerialNumber != 0)
        body << tr("przyrząd %1").arg(m_session.version().SerialNumber);
    body << QDir::toNativeSeparators(m_session.dataFolder());
    m_desktop->send(summary, QStringLiteral("%1: %2").arg(t.rule, body.join(QStringLiteral(", "))), t.level == AlarmLevel::Alarm);
}

void AlarmPage::updateSound()
{
    // The sound stands while any state is active and unacknowledged. An alarm that has cleared but
    // waits for acknowledgement keeps its row but does not beep.
    bool standing = false;
    for (const AlarmState &s : listed())
        standing = standing || (s.active && !s.acknowledged);
    m_soundOn = standing && !m_silenced;
    // start is called only while the timer is off, so a running interval is not restarted on each
    // refresh.
    if (m_soundOn && !m_beep->isActive())
        m_beep->start();
    else if (!m_soundOn)
        m_beep->stop();
    silenceButton->setEnabled(m_soundOn);
}

void AlarmPage::SilenceClick()
{
    // Silence holds until transition sees the next real raise.
    m_silenced = true;
    updateSound();
}

bool AlarmPage::acknowledge(const QString &rule, const QString &comment)
{
    // Returns false without a watch or when the watch refuses the acknowledgement; the table is
    // refreshed only after a success.
    if (!m_watch || !m_watch->acknowledge(rule, operatingSystemUser(), comment))
        return false;
    refresh();
    return true;
}

void AlarmPage::AcknowledgeClick()
{
    QStringList rules;
    for (const QModelIndex &i : list->selectionModel()->selectedRows())
        rules << list->item(i.row(), RuleColumn)->text();
    // Nothing chosen: every alarm still waiting for it.
    if (rules.isEmpty())
        for (const AlarmState &s : listed())
            if (!s.acknowledged)
                rules << s.rule;
    // With nothing selected and nothing waiting, no prompt is shown.
    if (rules.isEmpty())
        return;
    // One comment is asked for once, for all the chosen rules; Cancel acknowledges none of them.
    const std::optional<QString> comment = askComment(rules);
    if (!comment)
        return;
    // simplified trims the comment and turns inner runs of whitespace, line breaks included, into
    // single spaces. Each rule is acknowledged on its own, and a rule the watch refuses is skipped
    // without a message.
    for (const QString &rule : std::as_const(rules))
        acknowledge(rule, comment->simplified());
}

void AlarmPage::testNotices(const std::optional<CommandNotice> &command)
{
    if (!m_watch) {
        // Before the first Connect: a watch with no rules runs the test.
        m_watch = std::make_unique<AlarmWatch>(m_session, AlarmRuleSet{});
        connect(m_watch.get(), &AlarmWatch::changed, this, &AlarmPage::transition);
    }
    // The watch built here stays as the page's watch until startWatch replaces it.
    m_watch->testNotices(command);
}

void AlarmPage::EditRulesClick()
{
    // Only one editor is open at a time; a second click brings the open one to the front.
    if (editor) {
        editor->raise();
        editor->activateWindow();
        return;
    }
    QString error;
    // When instrumentSettings is unset, nullopt is passed, and the editor then disables its
    // take-alarm buttons.
    auto *e = new AlarmRuleEditor(rulePath(), m_locale, instrumentSettings ? instrumentSettings() : std::nullopt, this);
    if (!e->load(&error)) {
        // Edited and saved, a file that does not read would be lost: it is mended by hand first.
        delete e;
        openErrorBox(this, tr("Plik reguł alarmów nie daje się odczytać: %1\nPopraw go w edytorze tekstu; edytor reguł go nie zastąpi").arg(fileLineText(error)));
        return;
    }
    // Stored only after a successful load. With WA_DeleteOnClose, closing deletes the editor and
    // the QPointer becomes null.
    editor = e;
    e->setAttribute(Qt::WA_DeleteOnClose);
    e->onTest = [this](const std::optional<CommandNotice> &command) { testNotices(command); };
    connect(e, &AlarmRuleEditor::saved, this, [this] {
        // A save is marked as waiting only after a Connect has read the rules. Before any Connect,
        // the next startWatch reads the saved file anyway.
        m_savedSince = m_rulesRead;
        showRulesState();
    });
    e->show();
}

void AlarmPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        applyTexts();
    QWidget::changeEvent(event);
}

void AlarmPage::applyTexts()
{
    // The header labels follow the Column order.
    list->setHorizontalHeaderLabels({tr("Poziom"), tr("Reguła"), tr("Stan"), tr("Potwierdzenie"), tr("Wartość"), tr("Granica"), tr("Od")});
    acknowledgeButton->setText(tr("Potwierdź..."));
    acknowledgeButton->setToolTip(tr("Potwierdza wybrane alarmy (bez wyboru: wszystkie niepotwierdzone) z komentarzem; zapisuje kto i kiedy"));
    silenceButton->setText(tr("Wycisz"));
    silenceButton->setToolTip(tr("Wycisza dźwięk do następnego nowego alarmu"));
    editButton->setText(tr("Reguły..."));
    editButton->setToolTip(tr("Edytor reguł alarmów (plik %1 w folderze danych)").arg(ruleFileName()));
    showRulesState();
    // A refresh translates the row texts as well, such as the level and the state.
    if (m_watch)
        refresh();
}

} // namespace qvt
