/*
 * A dialog that edits the alarm rule file at m_path as a list of drafts. Each draft holds one
 * rule's fields as typed text, and the form shows the current draft. load reads the file into
 * drafts and into the system and command fields; an absent file gives an empty set with default
 * values. storeForm copies the form back into the current draft on each edit and before any change
 * of row, and m_showing keeps showForm's own writes from coming back through it. save runs
 * collect, which checks names, turns texts into numbers with the locale and checks ranges, then
 * has the reader parse the exact text before writeAlarmRules writes it.
 */
#include "AlarmRuleEditor.h"

#include "Conversions.h"
#include "ErrorBox.h"
#include "Language.h"
#include "QuantityTable.h"
#include "UserError.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cmath>

namespace qvt {

namespace {

using humidity::QuantityId;

// Dew point, ambient temperature, RH and every computed quantity.
QList<QuantityId> ruleQuantities()
{
    // The three fixed quantities come first in this order. Each table quantity with a formula
    // follows, once only.
    QList<QuantityId> out{QuantityId::DewPoint, QuantityId::AmbientTemperature, QuantityId::RelativeHumidity};
    for (const humidity::QuantityInfo &q : humidity::quantityTable())
        if (!q.formula.empty() && !out.contains(q.id))
            out << q.id;
    return out;
}

// Converts using the view's explicit length, so the text needs no terminating null.
QString view(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace

// The take-alarm buttons are enabled only when instrument settings are given. showForm(-1) at the
// end leaves the form empty and disabled until load fills it.
AlarmRuleEditor::AlarmRuleEditor(QString path, const QLocale &locale, std::optional<InstrumentSettings> instrument, QWidget *parent)
    : QDialog(parent), m_path(std::move(path)), m_locale(locale), m_instrument(instrument)
{
    // Typed numbers are read without guessing thousands: none is shown.
    m_locale.setNumberOptions(QLocale::OmitGroupSeparator);
    setObjectName(QStringLiteral("AlarmRuleEditor"));
    setWindowTitle(tr("Reguły alarmów"));
    auto *top = new QVBoxLayout(this);
    auto *where = new QLabel(tr("Plik: %1").arg(QDir::toNativeSeparators(m_path)), this);
    where->setObjectName(QStringLiteral("AlarmRuleFile"));
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(where);

    auto *middle = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    rules = new QListWidget(this);
    rules->setObjectName(QStringLiteral("RuleList"));
    left->addWidget(rules, 1);
    auto *row = new QHBoxLayout;
    addButton = new QPushButton(tr("Dodaj"), this);
    addButton->setObjectName(QStringLiteral("AddRule"));
    removeButton = new QPushButton(tr("Usuń"), this);
    removeButton->setObjectName(QStringLiteral("RemoveRule"));
    row->addWidget(addButton);
    row->addWidget(removeButton);
    left->addLayout(row);
    takeAlarm1 = new QPushButton(tr("Weź alarm 1 przyrządu"), this);
    takeAlarm1->setObjectName(QStringLiteral("TakeInstrumentAlarm1"));
    takeAlarm2 = new QPushButton(tr("Weź alarm 2 przyrządu"), this);
    takeAlarm2->setObjectName(QStringLiteral("TakeInstrumentAlarm2"));
    for (QPushButton *b : {takeAlarm1, takeAlarm2}) {
        b->setEnabled(m_instrument.has_value());
        b->setToolTip(m_instrument ? tr("Nowa reguła z progów alarmu przyrządu (pasmo od progu dolnego do górnego; w paśmie dla trybu „3 pomiędzy”, poza nim dla innych); sprawdź ją przed zapisem")
                                   : tr("Progi przyrządu nie są znane: najpierw połącz przyrząd i odczytaj ustawienia"));
        left->addWidget(b);
    }
    middle->addLayout(left, 1);

    auto *ruleBox = new QGroupBox(tr("Reguła"), this);
    auto *form = new QFormLayout(ruleBox);
    auto line = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    ruleId = line("RuleId");
    form->addRow(tr("Nazwa"), ruleId);
    quantity = new QComboBox(this);
    quantity->setObjectName(QStringLiteral("RuleQuantity"));
    // Each item carries the quantity id as its data. showForm and storeForm go through findData
    // and currentData, never through the item's position.
    for (QuantityId id : ruleQuantities()) {
        const humidity::QuantityInfo &q = humidity::quantityInfo(id);
        const QString name = view(EnglishTexts ? q.english : q.polish);
        quantity->addItem(q.unit.empty() ? name : QStringLiteral("%1 [%2]").arg(name, view(q.unit)), int(id));
    }
    form->addRow(tr("Wielkość"), quantity);
    condition = new QComboBox(this);
    condition->setObjectName(QStringLiteral("RuleCondition"));
    condition->addItem(tr("powyżej granicy"), int(AlarmCondition::Above));
    condition->addItem(tr("poniżej granicy"), int(AlarmCondition::Below));
    condition->addItem(tr("w paśmie"), int(AlarmCondition::Inside));
    condition->addItem(tr("poza pasmem"), int(AlarmCondition::Outside));
    condition->addItem(tr("zmienia się szybciej niż"), int(AlarmCondition::Rate));
    form->addRow(tr("Warunek"), condition);
    limit = line("RuleLimit");
    form->addRow(tr("Granica"), limit);
    low = line("RuleLow");
    form->addRow(tr("Dół pasma"), low);
    high = line("RuleHigh");
    form->addRow(tr("Góra pasma"), high);
    rate = line("RuleRate");
    form->addRow(tr("Zmiana na godzinę"), rate);
    window = line("RuleWindow");
    form->addRow(tr("Okno zmiany [s]"), window);
    delay = line("RuleDelay");
    form->addRow(tr("Zwłoka [s]"), delay);
    deadband = line("RuleDeadband");
    form->addRow(tr("Histereza"), deadband);
    level = new QComboBox(this);
    level->setObjectName(QStringLiteral("RuleLevel"));
    level->addItem(tr("ostrzeżenie"), int(AlarmLevel::Warning));
    level->addItem(tr("alarm"), int(AlarmLevel::Alarm));
    form->addRow(tr("Poziom"), level);
    mustAcknowledge = new QCheckBox(tr("wymaga potwierdzenia"), this);
    mustAcknowledge->setObjectName(QStringLiteral("RuleAcknowledge"));
    form->addRow(QString(), mustAcknowledge);
    middle->addWidget(ruleBox, 2);
    top->addLayout(middle, 1);

    auto *lower = new QHBoxLayout;
    auto *system = new QGroupBox(tr("Alarmy systemowe"), this);
    auto *sys = new QFormLayout(system);
    noReplyDelay = line("NoReplyDelay");
    sys->addRow(tr("Brak odpowiedzi przez [s]"), noReplyDelay);
    portLostDelay = line("PortLostDelay");
    sys->addRow(tr("Port utracony przez [s]"), portLostDelay);
    brokerDelay = line("BrokerDelay");
    sys->addRow(tr("Broker MQTT nieosiągalny przez [s]"), brokerDelay);
    diskLow = line("DiskLowMb");
    sys->addRow(tr("Wolne miejsce na dysku poniżej [MB]"), diskLow);
    lower->addWidget(system, 1);
    // The checkable group box itself switches the command on and off; while it is unchecked,
    // collectCommand returns nullopt.
    command = new QGroupBox(tr("Polecenie przy każdej zmianie stanu"), this);
    command->setObjectName(QStringLiteral("CommandNotice"));
    command->setCheckable(true);
    auto *cmd = new QFormLayout(command);
    program = line("CommandProgram");
    cmd->addRow(tr("Program (pełna ścieżka)"), program);
    arguments = line("CommandArguments");
    cmd->addRow(tr("Argumenty"), arguments);
    timeout = line("CommandTimeout");
    cmd->addRow(tr("Limit czasu [s]"), timeout);
    lower->addWidget(command, 1);
    top->addLayout(lower);

    auto *buttons = new QHBoxLayout;
    testButton = new QPushButton(tr("Próba powiadomień"), this);
    testButton->setObjectName(QStringLiteral("TestNotices"));
    testButton->setToolTip(tr("Uruchamia powiadomienia raz, jako próbę (zdarzenie alarm-test)"));
    saveButton = new QPushButton(tr("Zapisz"), this);
    saveButton->setObjectName(QStringLiteral("SaveAlarmRules"));
    saveButton->setDefault(true);
    cancelButton = new QPushButton(tr("Anuluj"), this);
    cancelButton->setObjectName(QStringLiteral("CancelAlarmRules"));
    buttons->addWidget(testButton);
    buttons->addStretch(1);
    buttons->addWidget(saveButton);
    buttons->addWidget(cancelButton);
    top->addLayout(buttons);
    resize(760, 600);

    connect(addButton, &QPushButton::clicked, this, &AlarmRuleEditor::AddRuleClick);
    connect(removeButton, &QPushButton::clicked, this, &AlarmRuleEditor::RemoveRuleClick);
    connect(takeAlarm1, &QPushButton::clicked, this, [this] { TakeInstrumentAlarm(1); });
    connect(takeAlarm2, &QPushButton::clicked, this, [this] { TakeInstrumentAlarm(2); });
    connect(testButton, &QPushButton::clicked, this, &AlarmRuleEditor::TestClick);
    connect(saveButton, &QPushButton::clicked, this, &AlarmRuleEditor::SaveClick);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // m_current still names the row being left, so its edits are stored into its draft before the
    // new row is shown.
    connect(rules, &QListWidget::currentRowChanged, this, [this](int row) {
        storeForm();
        showForm(row);
    });
    // textEdited fires only when the user types, not on setText. The combo box and check box
    // signals also fire on changes made in code, which m_showing keeps out of storeForm.
    for (QLineEdit *e : {ruleId, limit, low, high, rate, window, delay, deadband})
        connect(e, &QLineEdit::textEdited, this, [this] { storeForm(); });
    for (QComboBox *c : {quantity, condition, level})
        connect(c, &QComboBox::currentIndexChanged, this, [this] {
            storeForm();
            enableFields();
        });
    connect(mustAcknowledge, &QCheckBox::toggled, this, [this] { storeForm(); });
    showForm(-1);
}

QString AlarmRuleEditor::number(double v) const
{
    // Gives the shortest text that reads back to the same double, with no group separator because
    // the constructor turned it off; 1500 gives 1500 and 0.1 gives 0.1.
    return m_locale.toString(v, 'g', QLocale::FloatingPointShortest);
}

AlarmRuleEditor::Draft AlarmRuleEditor::draftOf(const AlarmRule &r) const
{
    Draft d;
    d.id = r.id;
    d.quantity = r.quantity;
    d.condition = r.condition;
    // Only the fields of the rule's own condition get text, and the others stay empty. Window,
    // delay and deadband are always filled, even for rules that are not rate rules.
    if (r.condition == AlarmCondition::Above || r.condition == AlarmCondition::Below)
        d.limit = number(r.limit);
    if (r.condition == AlarmCondition::Inside || r.condition == AlarmCondition::Outside) {
        d.low = number(r.low);
        d.high = number(r.high);
    }
    if (r.condition == AlarmCondition::Rate)
        d.rate = number(r.ratePerHour);
    d.window = number(r.windowSeconds);
    d.delay = number(r.delaySeconds);
    d.deadband = number(r.deadband);
    d.level = r.level;
    d.mustAcknowledge = r.mustAcknowledge;
    return d;
}

bool AlarmRuleEditor::load(QString *error)
{
    AlarmRuleSet set;
    if (QFileInfo::exists(m_path)) {
        // A read failure returns false before any field is touched, and error then holds the
        // reader's message.
        auto read = readAlarmRules(m_path, error);
        if (!read)
            return false;
        set = *read;
    }
    // The drafts are emptied before the list. The currentRowChanged that clear may emit then
    // reaches storeForm with m_current out of range, so nothing is stored.
    m_drafts.clear();
    rules->clear();
    m_current = -1;
    for (const AlarmRule &r : std::as_const(set.rules))
        addDraft(draftOf(r));
    noReplyDelay->setText(number(set.system.noReplySeconds));
    portLostDelay->setText(number(set.system.portLostSeconds));
    brokerDelay->setText(number(set.system.brokerSeconds));
    diskLow->setText(number(set.system.diskLowMegabytes));
    command->setChecked(set.command.has_value());
    const CommandNotice c = set.command.value_or(CommandNotice{});
    program->setText(c.program);
    // collectCommand splits this text back at spaces and drops empty parts.
    arguments->setText(c.arguments.join(u' '));
    timeout->setText(QString::number(c.timeoutSeconds));
    // showForm is called again because setCurrentRow emits nothing when the row does not change,
    // as when an empty file leaves it at -1.
    rules->setCurrentRow(m_drafts.isEmpty() ? -1 : 0);
    showForm(rules->currentRow());
    return true;
}

void AlarmRuleEditor::addDraft(const Draft &d)
{
    // The draft and its list item are added together, so a list row and a draft index always name
    // the same rule.
    m_drafts << d;
    rules->addItem(d.id);
}

void AlarmRuleEditor::storeForm()
{
    // Does nothing while showForm fills the fields or while no draft is current.
    if (m_showing || m_current < 0 || m_current >= m_drafts.size())
        return;
    Draft &d = m_drafts[m_current];
    // Only the name is trimmed; number fields are kept as typed and converted later by collect.
    d.id = ruleId->text().trimmed();
    d.quantity = QuantityId(quantity->currentData().toInt());
    d.condition = AlarmCondition(condition->currentData().toInt());
    d.limit = limit->text();
    d.low = low->text();
    d.high = high->text();
    d.rate = rate->text();
    d.window = window->text();
    d.delay = delay->text();
    d.deadband = deadband->text();
    d.level = AlarmLevel(level->currentData().toInt());
    d.mustAcknowledge = mustAcknowledge->isChecked();
    // The list item follows the name as it is typed.
    if (QListWidgetItem *item = rules->item(m_current))
        item->setText(d.id);
}

void AlarmRuleEditor::showForm(int row)
{
    m_current = row;
    // A row out of range shows an empty default Draft, with the fields disabled.
    const bool any = row >= 0 && row < m_drafts.size();
    const Draft d = any ? m_drafts[row] : Draft{};
    m_showing = true;
    ruleId->setText(d.id);
    quantity->setCurrentIndex(quantity->findData(int(d.quantity)));
    condition->setCurrentIndex(condition->findData(int(d.condition)));
    limit->setText(d.limit);
    low->setText(d.low);
    high->setText(d.high);
    rate->setText(d.rate);
    window->setText(d.window);
    delay->setText(d.delay);
    deadband->setText(d.deadband);
    level->setCurrentIndex(level->findData(int(d.level)));
    mustAcknowledge->setChecked(d.mustAcknowledge);
    m_showing = false;
    // The limit, band and rate fields are left to enableFields, which also takes the condition
    // into account.
    for (QWidget *w : std::initializer_list<QWidget *>{ruleId, quantity, condition, level, delay, deadband, mustAcknowledge, removeButton})
        w->setEnabled(any);
    enableFields();
}

void AlarmRuleEditor::enableFields()
{
    // Enables only the fields that the chosen condition reads. For example, Rate enables rate and
    // window and disables limit, low and high.
    const bool any = m_current >= 0;
    const auto c = AlarmCondition(condition->currentData().toInt());
    limit->setEnabled(any && (c == AlarmCondition::Above || c == AlarmCondition::Below));
    low->setEnabled(any && (c == AlarmCondition::Inside || c == AlarmCondition::Outside));
    high->setEnabled(low->isEnabled());
    rate->setEnabled(any && c == AlarmCondition::Rate);
    window->setEnabled(rate->isEnabled());
}

void AlarmRuleEditor::AddRuleClick()
{
    storeForm();
    Draft d;
    QStringList taken;
    for (const Draft &o : std::as_const(m_drafts))
        taken << o.id;
    // Numbering starts at the draft count plus one and goes up until a name is free. With rule-1
    // and rule-3 present, n starts at 3, which is taken, so the new rule is rule-4.
    for (int n = m_drafts.size() + 1;; ++n) {
        d.id = QStringLiteral("rule-%1").arg(n);
        if (!taken.contains(d.id))
            break;
    }
    addDraft(d);
    // Selecting the new row stores and shows through currentRowChanged; the earlier storeForm has
    // already saved the row being left.
    rules->setCurrentRow(int(m_drafts.size()) - 1);
    ruleId->setFocus();
    ruleId->selectAll();
}

void AlarmRuleEditor::RemoveRuleClick()
{
    const int row = m_current;
    if (row < 0 || row >= m_drafts.size())
        return;
    m_current = -1; // what the form holds goes with it
    m_drafts.removeAt(row);
    // takeItem may move the current row. The currentRowChanged it emits finds m_current at -1, so
    // no draft receives the removed rule's form.
    delete rules->takeItem(row);
    // Shows whatever row the list now has as current, which may be -1 when the list is empty.
    showForm(rules->currentRow());
}

void AlarmRuleEditor::TakeInstrumentAlarm(int which)
{
    if (!m_instrument)
        return;
    const InstrumentSettings &s = *m_instrument;
    // The thresholds are held in tenths, so a stored 250 gives 25.
    double up = (which == 1 ? s.Alarm1UpThreshold : s.Alarm2UpThreshold) / 10.0;
    double down = (which == 1 ? s.Alarm1DownThreshold : s.Alarm2DownThreshold) / 10.0;
    // The thresholds are in the instrument's display unit; rules are in the reading's.
    QuantityId q;
    // Fahrenheit to Celsius, so 77 gives 25; display units 1 and 6 go through it.
    const auto fromF = [](double f) { return (f - 32.0) * 5.0 / 9.0; };
    switch (s.DisplayUnit) {
    case 0: q = QuantityId::DewPoint; break;
    case 1: q = QuantityId::DewPoint; up = fromF(up); down = fromF(down); break;
    case 2: q = QuantityId::VolumeRatio; break;
    case 3: q = QuantityId::AbsoluteHumidity; break;
    case 4: q = QuantityId::RelativeHumidity; break;
    case 5: q = QuantityId::AmbientTemperature; break;
    case 6: q = QuantityId::AmbientTemperature; up = fromF(up); down = fromF(down); break;
    // Any other display unit shows a box, and no rule is added.
    default:
        showErrorBox(this, tr("Progi alarmu %1 przyrządu są w jednostce, której reguły nie znają (wyświetlanie różnicy temperatur)").arg(which));
        return;
    }
    storeForm();
    Draft d;
    d.id = QStringLiteral("instrument-alarm-%1").arg(which);
    // Appends -copy once for each draft, in list order, whose name equals the name built so far;
    // with instrument-alarm-1 taken, the new name is instrument-alarm-1-copy.
    for (const Draft &o : std::as_const(m_drafts))
        if (o.id == d.id)
            d.id += QStringLiteral("-copy");
    d.quantity = q;
    // Mode 3 ("between") alarms inside the band; the others are taken as outside it, to be checked.
    const int mode = which == 1 ? s.Alarm1Mode : s.Alarm2Mode;
    // Any mode other than 3 becomes Outside.
    d.condition = mode == 3 ? AlarmCondition::Inside : AlarmCondition::Outside;
    // The smaller threshold becomes the low end of the band, whichever order the instrument keeps
    // them in.
    d.low = number(std::min(up, down));
    d.high = number(std::max(up, down));
    d.level = AlarmLevel::Alarm;
    addDraft(d);
    rules->setCurrentRow(int(m_drafts.size()) - 1);
}

std::optional<CommandNotice> AlarmRuleEditor::collectCommand(QString *error)
{
    // While unchecked, nullopt is returned and error is left untouched, which collect and
    // TestClick read as "no command".
    if (!command->isChecked())
        return std::nullopt;
    CommandNotice c;
    c.program = program->text().trimmed();
    const QString field = tr("Polecenie: %1");
    // The file cuts a value at " #": such a text would not read back.
    if (!QFileInfo(c.program).isAbsolute() || c.program.contains(QLatin1String(" #"))) {
        *error = tr("Polecenie: Program: podaj pełną ścieżkę programu, np. /usr/local/bin/beacon");
        return std::nullopt;
    }
    if (arguments->text().contains(QLatin1String(" #")) || arguments->text().startsWith(u'#')) {
        *error = tr("Polecenie: Argumenty: znak # zaczyna w pliku komentarz; usuń go");
        return std::nullopt;
    }
    c.arguments = arguments->text().split(u' ', Qt::SkipEmptyParts);
    // Both callers catch UserError around this call, which covers text that fieldToInt does not
    // take.
    const qint32 seconds = fieldToInt(field.arg(tr("Limit czasu [s]")), timeout->text());
    // 0 and negative timeouts are refused.
    if (seconds < 1) {
        *error = tr("%1: co najmniej 1 s").arg(field.arg(tr("Limit czasu [s]")));
        return std::nullopt;
    }
    c.timeoutSeconds = seconds;
    return c;
}

std::optional<AlarmRuleSet> AlarmRuleEditor::collect(QString *error)
{
    storeForm();
    // error is cleared first because, after collectCommand, an error that is not empty is the only
    // sign that it failed.
    error->clear();
    AlarmRuleSet set;
    try {
        // A name is one or more letters, digits, underscores, dots or hyphens, and nothing else,
        // so empty names and names with spaces are refused.
        static const QRegularExpression idForm(QStringLiteral("^[A-Za-z0-9_.-]+$"));
        QStringList ids;
        for (const Draft &d : std::as_const(m_drafts)) {
            const QString rule = tr("Reguła %1").arg(d.id.isEmpty() ? QStringLiteral("?") : d.id);
            if (!idForm.match(d.id).hasMatch()) {
                *error = tr("%1: Nazwa: „%2”; użyj liter, cyfr i znaków - _ . bez spacji").arg(rule, d.id);
                return std::nullopt;
            }
            // A duplicate name is refused where it appears the second time.
            if (ids.contains(d.id)) {
                *error = tr("%1: Nazwa: ta nazwa jest już użyta").arg(rule);
                return std::nullopt;
            }
            ids << d.id;
            // Converts with the editor's locale and throws UserError below min. The default
            // minimum of minus infinity lets any number through.
            const auto value = [&](const QString &caption, const QString &text, double min = -INFINITY) {
                const QString field = rule + QStringLiteral(": ") + caption;
                const double v = fieldToFloat(field, text, m_locale);
                if (v < min)
                    throw UserError(tr("%1: nie mniej niż %2").arg(field, number(min)));
                return v;
            };
            AlarmRule r;
            r.id = d.id;
            r.quantity = d.quantity;
            r.condition = d.condition;
            // Only the fields of the draft's condition are converted; text left in the other
            // fields is not written.
            switch (d.condition) {
            case AlarmCondition::Above:
            case AlarmCondition::Below:
                r.limit = value(tr("Granica"), d.limit);
                break;
            case AlarmCondition::Inside:
            case AlarmCondition::Outside:
                r.low = value(tr("Dół pasma"), d.low);
                r.high = value(tr("Góra pasma"), d.high);
                if (r.low > r.high) {
                    *error = tr("%1: Dół pasma (%2) jest powyżej góry (%3)").arg(rule, number(r.low), number(r.high));
                    return std::nullopt;
                }
                break;
            case AlarmCondition::Rate:
                // A rate rule needs a rate of at least 0 and a window of at least 1 s.
                r.ratePerHour = value(tr("Zmiana na godzinę"), d.rate, 0);
                r.windowSeconds = value(tr("Okno zmiany [s]"), d.window, 1);
                break;
            }
            // Delay and deadband are converted for every condition, and both must be at least 0.
            r.delaySeconds = value(tr("Zwłoka [s]"), d.delay, 0);
            r.deadband = value(tr("Histereza"), d.deadband, 0);
            r.level = d.level;
            r.mustAcknowledge = d.mustAcknowledge;
            set.rules << r;
        }
        const auto system = [&](const QString &caption, QLineEdit *e) {
            const QString field = tr("Alarmy systemowe: %1").arg(caption);
            const double v = fieldToFloat(field, e->text(), m_locale);
            if (v < 0)
                throw UserError(tr("%1: nie mniej niż %2").arg(field, number(0)));
            return v;
        };
        set.system.noReplySeconds = system(tr("Brak odpowiedzi przez [s]"), noReplyDelay);
        set.system.portLostSeconds = system(tr("Port utracony przez [s]"), portLostDelay);
        set.system.brokerSeconds = system(tr("Broker MQTT nieosiągalny przez [s]"), brokerDelay);
        set.system.diskLowMegabytes = system(tr("Wolne miejsce na dysku poniżej [MB]"), diskLow);
        // A failure here sets error without throwing, which the next line checks.
        set.command = collectCommand(error);
        if (!error->isEmpty())
            return std::nullopt;
    } catch (const UserError &e) {
        *error = e.message();
        return std::nullopt;
    }
    // The reader has the last word: what it would refuse is never written.
    QString refusal;
    // The reader's message becomes the error, so the operator sees what reading the file back
    // would report.
    if (!parseAlarmRules(alarmRulesText(set), m_path, &refusal)) {
        *error = refusal;
        return std::nullopt;
    }
    return set;
}

bool AlarmRuleEditor::save()
{
    QString error;
    // On any failure a box is shown and false is returned, so the dialog stays open.
    const std::optional<AlarmRuleSet> set = collect(&error);
    if (!set) {
        showErrorBox(this, error);
        return false;
    }
    if (!writeAlarmRules(m_path, *set, &error)) {
        showErrorBox(this, tr("Nie można zapisać pliku reguł: %1; poprzedni plik pozostał bez zmian").arg(error));
        return false;
    }
    // saved is emitted only after writeAlarmRules succeeds.
    emit saved();
    return true;
}

void AlarmRuleEditor::SaveClick()
{
    // The dialog closes only when the save succeeds.
    if (save())
        accept();
}

void AlarmRuleEditor::TestClick()
{
    QString error;
    std::optional<CommandNotice> c;
    try {
        // Only the command part is checked; the rule drafts are not. With the box unchecked, c
        // stays nullopt, and the test runs without a command. Nothing is written.
        c = collectCommand(&error);
    } catch (const UserError &e) {
        error = e.message();
    }
    if (!error.isEmpty()) {
        showErrorBox(this, error);
        return;
    }
    // onTest is set by the page that opens the editor; without it, the click does nothing.
    if (onTest)
        onTest(c);
}

} // namespace qvt
