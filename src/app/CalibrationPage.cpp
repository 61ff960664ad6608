#include "CalibrationPage.h"

#include "CalibrationReport.h"
#include "Conversions.h"
#include "ErrorBox.h"
#include "HumidityPage.h"
#include "LabProfileDialog.h"
#include "Session.h"
#include "UserError.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QScrollArea>
#include <QTableWidget>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cmath>

namespace qvt {

using namespace calibration;

namespace {

// The settings block as the report lists it: each field by the Settings
// page's caption, a choice by the words of its list there (root: the window
// holding that page), a number scaled and with its unit. A code no list has
// stays a code, said to be one.
std::vector<SettingsEntry> settingsEntries(const InstrumentSettings &s, const QLocale &l, const QWidget *root)
{
    const auto caption = [](const char *text) { return QCoreApplication::translate("qvt::SettingsPage", text); };
    const auto choice = [&](const char *combo, int index, int code) {
        const QComboBox *box = root ? root->findChild<QComboBox *>(QLatin1String(combo)) : nullptr;
        if (box && index >= 0 && index < box->count() && !box->itemText(index).isEmpty())
            return box->itemText(index);
        return CalibrationPage::tr("kod %1").arg(code);
    };
    const auto tenths = [&](int v) { return l.toString(v / 10.0, 'f', 1); };
    return {{caption("Displayed unit"), choice("ComboBox1", s.DisplayUnit, s.DisplayUnit)},
            {caption("Temp System Unit"), choice("ComboBox10", int(s.TempSystemUnit) - 5, s.TempSystemUnit)},
            {caption("Alarm 1: Tryb pracy"), choice("ComboBox7", s.Alarm1Mode, s.Alarm1Mode)},
            {caption("Alarm 1: Próg górny"), tenths(s.Alarm1UpThreshold)},
            {caption("Alarm 1: Próg dolny"), tenths(s.Alarm1DownThreshold)},
            {caption("Alarm 2: Tryb pracy"), choice("ComboBox9", s.Alarm2Mode, s.Alarm2Mode)},
            {caption("Alarm 2: Próg górny"), tenths(s.Alarm2UpThreshold)},
            {caption("Alarm 2: Próg dolny"), tenths(s.Alarm2DownThreshold)},
            {caption("Buzzer"), choice("ComboBox12", s.Buzzer, s.Buzzer)},
            {caption("Wyjście 1: Rodzaj wyjścia"), choice("ComboBox2", s.Output1Mode / 4, s.Output1Mode)},
            {caption("Wyjście 1 min"), tenths(s.Output1Min)},
            {caption("Wyjście 1 max"), tenths(s.Output1Max)},
            {caption("Wyjście 2: Rodzaj wyjścia"), choice("ComboBox5", s.Output2Mode / 4, s.Output2Mode)},
            {caption("Wyjście 2 min"), tenths(s.Output2Min)},
            {caption("Wyjście 2 max"), tenths(s.Output2Max)},
            {caption("Logger: Mode"), choice("ComboBox11", s.LoggerMode, s.LoggerMode)},
            {caption("Record interval"), choice("ComboBox15", s.RecordInterval, s.RecordInterval)},
            {caption("Record when AL1"), choice("ComboBox13", s.RecordWhenAl1, s.RecordWhenAl1)},
            {caption("Record when AL2"), choice("ComboBox14", s.RecordWhenAl2, s.RecordWhenAl2)},
            {caption("Czyszczenie co"), QStringLiteral("%1 h").arg(s.CleaningInterval)},
            {caption("Manual Temp."), tenths(s.ManualTemp) + QStringLiteral(" °C")},
            {QStringLiteral("Pressure"), l.toString(s.Pressure / 100.0, 'f', 2) + QStringLiteral(" bar")}};
}

QString pressureSourceKey(PressureSource s)
{
    switch (s) {
    case PressureSource::Instrument:
        return QStringLiteral("instrument");
    case PressureSource::Operator:
        return QStringLiteral("operator");
    case PressureSource::None:
        break;
    }
    return QStringLiteral("none");
}

enum TakenColumn { ColLabel, ColDewPoint, ColDewPointU, ColRh, ColRhU, ColVerdict, FirstInstrumentColumn };
// Per instrument under test in the taken table: its readings, the deviation, U.
constexpr int ColumnsPerInstrument = 3;

enum InstrumentColumn { InstName, InstQuantity, InstResolution, InstMaker, InstType, InstSerial, InstCondition, InstColumns };

// Several readings of an item at a point, typed apart by ';' or spaces (the
// decimal comma is taken).
std::vector<double> readingsFromText(const QString &text, const QLocale &l)
{
    std::vector<double> out;
    for (const QString &part : text.split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts))
        out.push_back(textToFloat(part, l));
    return out;
}

QString readingsText(const std::vector<double> &values, Quantity q, const QLocale &l)
{
    QStringList parts;
    for (double v : values)
        parts << quantityText(q, v, l);
    return parts.join(QStringLiteral("; "));
}

} // namespace

CalibrationPage::CalibrationPage(Session &session, const QLocale &locale, QWidget *parent)
    : QWidget(parent), m_session(session), m_locale(locale)
{
    m_locale.setNumberOptions(m_locale.numberOptions() | QLocale::OmitGroupSeparator);
    setObjectName(QStringLiteral("TabSheet6"));
    m_elapsed.start();
    m_clock = [this] { return m_elapsed.nsecsElapsed() / 1e9; };
    if (QFile::exists(labProfilePath())) {
        QString error;
        if (std::optional<LabProfile> p = loadLabProfile(labProfilePath(), &error))
            m_profile = std::move(*p);
        else
            m_profileProblem = error;
    }
    build();
    showProfile();
    connect(&m_session, &Session::humidityReading, this, &CalibrationPage::addReading);
    connect(&m_session, &Session::identified, this,
            [this](const QByteArray &reply) { m_identity = QString::fromLatin1(reply); });
    connect(&m_session, &Session::stateChanged, this, [this] { showState(); });
    connect(&m_session, &Session::noReply, this, &CalibrationPage::windowInterrupted);
    connect(&m_session, &Session::portLost, this, &CalibrationPage::windowInterrupted);
    setRunControls();
    showState();
}

void CalibrationPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        showState();
    QWidget::changeEvent(event);
}

QString CalibrationPage::tabCaption() const
{
    return tr("Kalibracja");
}

void CalibrationPage::build()
{
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *outerLayout = new QVBoxLayout(this);
    outerLayout->setContentsMargins(0, 0, 0, 0);
    outerLayout->addWidget(scroll);
    auto *inner = new QWidget;
    scroll->setWidget(inner);
    auto *outer = new QVBoxLayout(inner);
    outer->setContentsMargins(8, 6, 8, 6);
    outer->setSpacing(4);

    const auto edit = [inner](const char *name, const QString &text, int width) {
        auto *e = new QLineEdit(text, inner);
        e->setObjectName(QLatin1String(name));
        if (width)
            e->setMaximumWidth(width);
        return e;
    };
    const auto button = [inner](const char *name, const QString &text) {
        auto *b = new QPushButton(text, inner);
        b->setObjectName(QLatin1String(name));
        return b;
    };

    auto *header = new QGroupBox(tr("Nagłówek przebiegu"), inner);
    auto *hl = new QGridLayout(header);
    hl->setVerticalSpacing(2);
    m_customer = edit("CalCustomer", {}, 0);
    m_operator = edit("CalOperator", {}, 0);
    m_certificate = edit("CalCertificate", {}, 0);
    // No made-up default: the certificate's own date is typed, and a run
    // does not start without it.
    m_due = new QDateEdit(header);
    m_due->setObjectName(QStringLiteral("CalDue"));
    m_due->setMinimumDate(QDate(2000, 1, 1));
    m_due->setSpecialValueText(QStringLiteral("—"));
    m_due->setDate(m_due->minimumDate());
    m_due->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_due->setCalendarPopup(true);
    m_referenceU = edit("CalReferenceU", m_locale.toString(0.10, 'f', 2), 70);
    m_ambientU = edit("CalAmbientU", m_locale.toString(0.20, 'f', 2), 70);
    m_soak = edit("CalSoak", QStringLiteral("600"), 70);
    m_averaging = edit("CalAveraging", QStringLiteral("300"), 70);
    m_certificateNumber = edit("CalCertificateNumber", {}, 0);
    m_environment = edit("CalEnvironment", {}, 0);
    hl->addWidget(new QLabel(tr("Zleceniodawca / obiekt:"), header), 0, 0);
    hl->addWidget(m_customer, 0, 1);
    hl->addWidget(new QLabel(tr("Operator:"), header), 0, 2);
    hl->addWidget(m_operator, 0, 3);
    hl->addWidget(new QLabel(tr("Świadectwo wzorca nr:"), header), 1, 0);
    hl->addWidget(m_certificate, 1, 1);
    hl->addWidget(new QLabel(tr("Ważne do:"), header), 1, 2);
    hl->addWidget(m_due, 1, 3);
    hl->addWidget(new QLabel(tr("U wzorca (k = 2) [°C]:"), header), 2, 0);
    hl->addWidget(m_referenceU, 2, 1);
    hl->addWidget(new QLabel(tr("U temp. otoczenia (k = 2) [°C]:"), header), 2, 2);
    hl->addWidget(m_ambientU, 2, 3);
    hl->addWidget(new QLabel(tr("Wygrzewanie [s]:"), header), 3, 0);
    hl->addWidget(m_soak, 3, 1);
    hl->addWidget(new QLabel(tr("Uśrednianie [s]:"), header), 3, 2);
    hl->addWidget(m_averaging, 3, 3);
    hl->addWidget(new QLabel(tr("Nr świadectwa wzorcowania:"), header), 4, 0);
    hl->addWidget(m_certificateNumber, 4, 1);
    hl->addWidget(new QLabel(tr("Warunki środowiskowe:"), header), 4, 2);
    hl->addWidget(m_environment, 4, 3);
    m_chamber = new QComboBox(header);
    m_chamber->setObjectName(QStringLiteral("CalChamber"));
    // A long chamber name must not widen the page past the window.
    m_chamber->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_chamber->setMinimumContentsLength(14);
    m_labProfile = button("CalLabProfile", tr("Profil laboratorium…"));
    hl->addWidget(new QLabel(tr("Komora / generator:"), header), 5, 0);
    hl->addWidget(m_chamber, 5, 1);
    hl->addWidget(m_labProfile, 5, 3);
    connect(m_labProfile, &QPushButton::clicked, this, &CalibrationPage::LabProfileClick);
    outer->addWidget(header);

    auto *lists = new QHBoxLayout;
    auto *instBox = new QGroupBox(tr("Przyrządy wzorcowane"), inner);
    auto *il = new QGridLayout(instBox);
    m_instruments = new QTableWidget(0, InstColumns, instBox);
    m_instruments->setObjectName(QStringLiteral("CalInstruments"));
    m_instruments->setHorizontalHeaderLabels({tr("Nazwa"), tr("Wielkość"), tr("Rozdzielczość"), tr("Producent"),
                                              tr("Typ"), tr("Nr seryjny"), tr("Stan")});
    m_instruments->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_instruments->verticalHeader()->hide();
    m_instruments->setMaximumHeight(100);
    m_addInstrument = button("CalAddInstrument", tr("Dodaj"));
    m_removeInstrument = button("CalRemoveInstrument", tr("Usuń"));
    il->addWidget(m_instruments, 0, 0, 1, 2);
    il->addWidget(m_addInstrument, 1, 0);
    il->addWidget(m_removeInstrument, 1, 1);
    lists->addWidget(instBox, 1);

    auto *planBox = new QGroupBox(tr("Punkty"), inner);
    auto *pl = new QGridLayout(planBox);
    m_plan = new QTableWidget(0, 2, planBox);
    m_plan->setObjectName(QStringLiteral("CalPlan"));
    m_plan->setHorizontalHeaderLabels({tr("Etykieta"), tr("Docelowy Td [°C]")});
    m_plan->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_plan->verticalHeader()->hide();
    m_plan->setMaximumHeight(100);
    m_plan->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_addPoint = button("CalAddPoint", tr("Dodaj"));
    m_removePoint = button("CalRemovePoint", tr("Usuń"));
    pl->addWidget(m_plan, 0, 0, 1, 2);
    pl->addWidget(m_addPoint, 1, 0);
    pl->addWidget(m_removePoint, 1, 1);
    lists->addWidget(planBox, 1);
    outer->addLayout(lists);

    auto *controls = new QHBoxLayout;
    m_startRun = button("CalStartRun", tr("Nowy przebieg"));
    m_startPoint = button("CalStartPoint", tr("Rozpocznij punkt"));
    m_takeNow = button("CalTakeNow", tr("Pobierz teraz"));
    m_cancelPoint = button("CalCancelPoint", tr("Przerwij punkt"));
    m_report = button("CalReport", tr("Raport PDF i CSV"));
    m_openRun = button("CalOpenRun", tr("Otwórz przebieg…"));
    m_endRun = button("CalEndRun", tr("Zakończ przebieg"));
    m_continueRun = button("CalContinueRun", tr("Kontynuuj jako nowy przebieg"));
    // Two rows: the run's and the point's buttons, then the record's, so the
    // page keeps the window's width.
    for (QPushButton *b : {m_startRun, m_startPoint, m_takeNow, m_cancelPoint})
        controls->addWidget(b);
    outer->addLayout(controls);
    auto *records = new QHBoxLayout;
    for (QPushButton *b : {m_report, m_openRun, m_endRun, m_continueRun})
        records->addWidget(b);
    outer->addLayout(records);

    m_status = new QLabel(inner);
    m_status->setObjectName(QStringLiteral("CalStatus"));
    m_status->setWordWrap(true);
    QFont bold = m_status->font();
    bold.setBold(true);
    m_status->setFont(bold);
    m_status->setMinimumHeight(34);
    outer->addWidget(m_status);

    m_taken = new QTableWidget(0, FirstInstrumentColumn, inner);
    m_taken->setObjectName(QStringLiteral("CalTaken"));
    m_taken->verticalHeader()->hide();
    m_taken->setHorizontalHeaderLabels(
        {tr("Punkt"), tr("Td [°C]"), tr("U(Td) [°C]"), tr("RH [%]"), tr("U(RH) [%]"), tr("Stabilność")});
    // Rows as tall as a line of text: more of them fit on the page.
    for (QTableWidget *t : {m_instruments, m_plan, m_taken})
        t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 8);
    m_taken->setMinimumHeight(130);
    outer->addWidget(m_taken, 1);

    connect(m_addInstrument, &QPushButton::clicked, this, [this] {
        addInstrumentRow({tr("Przyrząd %1").arg(m_instruments->rowCount() + 1), Quantity::RelativeHumidity, {}, {}, {},
                          {}, 0.1});
    });
    connect(m_removeInstrument, &QPushButton::clicked, this, [this] {
        if (m_instruments->rowCount() > 0)
            m_instruments->removeRow(m_instruments->currentRow() >= 0 ? m_instruments->currentRow()
                                                                      : m_instruments->rowCount() - 1);
    });
    connect(m_addPoint, &QPushButton::clicked, this, [this] {
        const int row = m_plan->rowCount();
        m_plan->insertRow(row);
        m_plan->setItem(row, 0, new QTableWidgetItem(QStringLiteral("P%1").arg(row + 1)));
        m_plan->setItem(row, 1, new QTableWidgetItem());
    });
    connect(m_removePoint, &QPushButton::clicked, this, [this] {
        if (m_plan->rowCount() > 0)
            m_plan->removeRow(m_plan->currentRow() >= 0 ? m_plan->currentRow() : m_plan->rowCount() - 1);
    });
    addInstrumentRow({tr("Przyrząd 1"), Quantity::RelativeHumidity, {}, {}, {}, {}, 0.1});
    m_addPoint->click();

    connect(m_startRun, &QPushButton::clicked, this, &CalibrationPage::StartRunClick);
    connect(m_startPoint, &QPushButton::clicked, this, &CalibrationPage::StartPointClick);
    connect(m_takeNow, &QPushButton::clicked, this, &CalibrationPage::TakeNowClick);
    connect(m_cancelPoint, &QPushButton::clicked, this, &CalibrationPage::CancelPointClick);
    connect(m_report, &QPushButton::clicked, this, &CalibrationPage::ReportClick);
    connect(m_openRun, &QPushButton::clicked, this, &CalibrationPage::OpenRunClick);
    connect(m_endRun, &QPushButton::clicked, this, &CalibrationPage::EndRunClick);
    connect(m_continueRun, &QPushButton::clicked, this, &CalibrationPage::ContinueRunClick);
    connect(m_taken, &QTableWidget::cellChanged, this, &CalibrationPage::readingEdited);
}

QString CalibrationPage::labProfilePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("lab-profile.json"));
}

bool CalibrationPage::setLabProfile(const LabProfile &profile)
{
    QString error;
    QDir().mkpath(QFileInfo(labProfilePath()).absolutePath());
    if (!saveLabProfile(profile, labProfilePath(), &error)) {
        showErrorBox(this, error);
        return false;
    }
    m_profile = profile;
    m_profileProblem.clear();
    showProfile();
    showState();
    return true;
}

// The profile's chambers to choose from; its reference certificate where the
// header has none yet.
void CalibrationPage::showProfile()
{
    const QString chosen = m_chamber->currentText();
    m_chamber->clear();
    for (const Chamber &c : m_profile.chambers)
        m_chamber->addItem(c.identity.isEmpty() ? c.name : QStringLiteral("%1 (%2)").arg(c.name, c.identity));
    if (const int i = m_chamber->findText(chosen); i >= 0)
        m_chamber->setCurrentIndex(i);
    if (m_run)
        return;
    if (m_certificate->text().trimmed().isEmpty())
        m_certificate->setText(m_profile.reference.number);
    if (m_due->date() == m_due->minimumDate() && m_profile.reference.due.isValid())
        m_due->setDate(m_profile.reference.due);
}

void CalibrationPage::LabProfileClick()
{
    LabProfileDialog dialog(m_profile, m_locale, this);
    if (dialog.exec() == QDialog::Accepted)
        setLabProfile(dialog.profile());
}

void CalibrationPage::addInstrumentRow(const InstrumentUnderTest &item)
{
    const int row = m_instruments->rowCount();
    m_instruments->insertRow(row);
    m_instruments->setItem(row, InstName, new QTableWidgetItem(item.name));
    auto *combo = new QComboBox(m_instruments);
    combo->addItems({tr("RH [%]"), tr("Punkt rosy [°C]")});
    combo->setCurrentIndex(item.quantity == Quantity::DewPoint ? 1 : 0);
    m_instruments->setCellWidget(row, InstQuantity, combo);
    // The column as wide as the longest quantity, so no choice reads cut.
    QHeaderView *columns = m_instruments->horizontalHeader();
    columns->resizeSection(InstQuantity, std::max(columns->sectionSize(InstQuantity), combo->sizeHint().width()));
    m_instruments->setItem(row, InstResolution, new QTableWidgetItem(m_locale.toString(item.resolution)));
    m_instruments->setItem(row, InstMaker, new QTableWidgetItem(item.maker));
    m_instruments->setItem(row, InstType, new QTableWidgetItem(item.type));
    m_instruments->setItem(row, InstSerial, new QTableWidgetItem(item.serial));
    m_instruments->setItem(row, InstCondition, new QTableWidgetItem(item.condition));
}

// The header, instruments and plan as typed; throws UserError naming the field.
Run CalibrationPage::runFromForm() const
{
    // The run file's own limits: what the form lets in, the file keeps.
    const auto number = [this](QLineEdit *e, const QString &field, double min, double max) {
        const double v = fieldToFloat(field, e->text(), m_locale);
        if (!(v >= min && v <= max) || !std::isfinite(v))
            throw UserError(tr("%1: wartość %2 jest poza zakresem %3 … %4")
                                .arg(field, e->text().trimmed(), m_locale.toString(min), m_locale.toString(max)));
        return v;
    };
    Run run;
    RunHeader &h = run.header;
    h.customer = m_customer->text().trimmed();
    h.operatorName = m_operator->text().trimmed();
    h.referenceCertificate = m_certificate->text().trimmed();
    h.referenceDue = m_due->date() == m_due->minimumDate() ? QDate() : m_due->date();
    h.referenceUk2 = number(m_referenceU, tr("U wzorca"), 0.0, 5.0);
    h.ambientUk2 = number(m_ambientU, tr("U temperatury otoczenia"), 0.0, 5.0);
    h.soakSeconds = number(m_soak, tr("Wygrzewanie"), 0.0, 86400.0);
    h.averagingSeconds = number(m_averaging, tr("Uśrednianie"), 2.0, 86400.0);
    h.certificateNumber = m_certificateNumber->text().trimmed();
    h.environment = m_environment->text().trimmed();
    const auto cell = [this](int r, int c) {
        return m_instruments->item(r, c) ? m_instruments->item(r, c)->text().trimmed() : QString();
    };
    for (int r = 0; r < m_instruments->rowCount(); ++r) {
        InstrumentUnderTest item;
        item.name = cell(r, InstName);
        if (item.name.isEmpty())
            throw UserError(tr("Przyrząd w wierszu %1 nie ma nazwy").arg(r + 1));
        const auto *combo = qobject_cast<QComboBox *>(m_instruments->cellWidget(r, InstQuantity));
        item.quantity = combo && combo->currentIndex() == 1 ? Quantity::DewPoint : Quantity::RelativeHumidity;
        const QString res = cell(r, InstResolution);
        item.resolution = res.isEmpty() ? 0.0 : textToFloat(res, m_locale);
        if (!(item.resolution >= 0.0 && item.resolution <= 10.0))
            throw UserError(tr("Rozdzielczość przyrządu „%1”: wartość %2 jest poza zakresem 0 … 10").arg(item.name, res));
        item.maker = cell(r, InstMaker);
        item.type = cell(r, InstType);
        item.serial = cell(r, InstSerial);
        item.condition = cell(r, InstCondition);
        run.instruments.push_back(item);
    }
    for (int r = 0; r < m_plan->rowCount(); ++r) {
        const QString label = m_plan->item(r, 0) ? m_plan->item(r, 0)->text().trimmed() : QString();
        if (label.isEmpty())
            throw UserError(tr("Punkt w wierszu %1 nie ma etykiety").arg(r + 1));
        const QString target = m_plan->item(r, 1) ? m_plan->item(r, 1)->text().trimmed() : QString();
        run.plan.push_back({label, target.isEmpty() ? std::nullopt : std::optional(textToFloat(target, m_locale))});
    }
    if (run.plan.empty())
        throw UserError(tr("Dodaj co najmniej jeden punkt"));
    return run;
}

void CalibrationPage::StartRunClick()
{
    m_note.clear();
    try {
        if (!m_session.measuring())
            throw UserError(tr("Najpierw połącz się z przyrządem wzorcowym (przycisk „Połącz”)"));
        startRun(runFromForm());
    } catch (const UserError &e) {
        showErrorBox(this, e.message());
    }
    showState();
}

// Throws UserError when the run may not start.
void CalibrationPage::startRun(Run run)
{
    if (!m_profileProblem.isEmpty())
        throw UserError(m_profileProblem);
    run.lab = m_profile;
    if (const int i = m_chamber->currentIndex(); i >= 0 && i < int(m_profile.chambers.size()))
        run.chamber = m_profile.chambers[std::size_t(i)];
    // A certificate out of its period gives no traceable value.
    const QStringList expired = expiredCertificates(run, QDate::currentDate());
    if (!expired.isEmpty())
        throw UserError(tr("Przebiegu nie można rozpocząć: %1").arg(expired.join(QStringLiteral("; "))));
    run.started = QDateTime::currentDateTime();
    run.identity = m_identity;
    run.serial = QString::number(m_session.version().SerialNumber);
    run.version = QStringLiteral("%1.%2").arg(m_session.version().Version).arg(m_session.version().Revision);
    run.settingsAtStart = settingsEntries(m_session.settings(), m_locale, window());
    run.pressureSource = pressureSourceKey(m_session.humidity().pressureSource());
    run.stability = m_session.humidity().limits();
    if (run.header.certificateNumber.isEmpty())
        run.header.certificateNumber = run.started.toString(QStringLiteral("'QVT'-yyyyMMdd-HHmmss"));
    // Two runs started in the same second must not share a file.
    const QDir folder(m_session.dataFolder());
    m_runPath = folder.absoluteFilePath(runFileName(run.started));
    for (int n = 2; QFile::exists(m_runPath); ++n)
        m_runPath = folder.absoluteFilePath(
            runFileName(run.started).replace(QStringLiteral(".json"), QStringLiteral("-%1.json").arg(n)));
    m_run = std::move(run);
    m_locked = false;
    m_taker.cancel();
    m_pointIndex = -1;
    m_lastTraceMs = 0;
    m_taken->setRowCount(0);
    setRunControls();
    save();
}

void CalibrationPage::StartPointClick()
{
    try {
        if (!m_run || m_locked)
            throw UserError(tr("Najpierw rozpocznij przebieg"));
        if (m_taker.state() != PointTaker::State::Idle)
            throw UserError(tr("Punkt jest w toku: pobierz go albo przerwij"));
        const Run form = runFromForm();
        m_run->plan = form.plan;
        // The next untaken point in plan order, whatever row was edited last.
        int index = -1;
        for (std::size_t i = 0; i < m_run->plan.size() && index < 0; ++i) {
            bool taken = false;
            for (const TakenPoint &p : m_run->points)
                taken = taken || p.label == m_run->plan[i].label;
            if (!taken)
                index = int(i);
        }
        if (index < 0)
            throw UserError(tr("Wszystkie punkty zostały pobrane; dodaj punkt"));
        m_pointIndex = index;
        m_plan->selectRow(index);
        m_taker.start(m_run->header.soakSeconds, m_run->header.averagingSeconds);
    } catch (const UserError &e) {
        showErrorBox(this, e.message());
    }
    setRunControls();
    showState();
}

void CalibrationPage::TakeNowClick()
{
    const bool inWindow = m_taker.state() == PointTaker::State::Averaging;
    // Early, before the reading settled: the certificate will say so; the operator decides.
    if (m_taker.state() == PointTaker::State::WaitingForStable
        && !askConfirmation(this,
                            tr("Odczyt wzorca nie jest jeszcze stabilny. Pobrać punkt teraz? "
                               "W raporcie zostanie oznaczony jako niestabilny."),
                            tr("Pobierz teraz"), tr("Czekaj dalej")))
        return;
    if (!m_taker.takeEarly()) {
        if (inWindow)
            showErrorBox(this, tr("Okno uśredniania ma jeszcze za mało odczytów (potrzebne co najmniej 2)"));
        return;
    }
    if (m_taker.state() == PointTaker::State::Taken)
        pointTaken();
    setRunControls();
    showState();
}

void CalibrationPage::CancelPointClick()
{
    m_taker.cancel();
    m_pointIndex = -1;
    setRunControls();
    showState();
}

void CalibrationPage::windowInterrupted()
{
    m_taker.interrupt();
}

void CalibrationPage::EndRunClick()
{
    m_note.clear();
    // A reopened run is a closed record: ending it writes nothing.
    if (m_run && !m_locked) {
        m_run->ended = QDateTime::currentDateTime();
        save();
    }
    m_taker.cancel();
    m_run.reset();
    m_locked = false;
    m_runPath.clear();
    m_taken->setRowCount(0);
    setRunControls();
    showState();
}

void CalibrationPage::ContinueRunClick()
{
    if (!m_run || !m_locked)
        return;
    try {
        if (!m_session.measuring())
            throw UserError(tr("Najpierw połącz się z przyrządem wzorcowym (przycisk „Połącz”)"));
        // The same header, items and plan; the old record stays as it is.
        Run next = runFromForm();
        next.header.certificateNumber.clear();
        next.continues = QStringLiteral("%1 sha256:%2").arg(QFileInfo(m_runPath).fileName(), m_run->contentSha256);
        startRun(std::move(next));
        m_certificateNumber->setText(m_run->header.certificateNumber);
    } catch (const UserError &e) {
        showErrorBox(this, e.message());
    }
    showState();
}

void CalibrationPage::OpenRunClick()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Otwórz przebieg kalibracji"), m_session.dataFolder(),
                                                      tr("Przebiegi kalibracji (calibration-*.json)"));
    if (!path.isEmpty())
        openRun(path);
}

bool CalibrationPage::openRun(const QString &path)
{
    if (m_taker.state() != PointTaker::State::Idle) {
        showErrorBox(this, tr("Punkt jest w toku: pobierz go albo przerwij"));
        return false;
    }
    QString error;
    std::optional<Run> run = loadRun(path, &error);
    if (!run) {
        showErrorBox(this, error);
        return false;
    }
    // The run in hand, if any, ends first: it is not lost by opening another.
    if (m_run && !m_locked) {
        m_run->ended = QDateTime::currentDateTime();
        save();
    }
    m_run = std::move(run);
    m_locked = true;
    m_note.clear();
    m_runPath = QFileInfo(path).absoluteFilePath();
    const RunHeader &h = m_run->header;
    m_customer->setText(h.customer);
    m_operator->setText(h.operatorName);
    m_certificate->setText(h.referenceCertificate);
    m_due->setDate(h.referenceDue.isValid() ? h.referenceDue : m_due->minimumDate());
    m_referenceU->setText(m_locale.toString(h.referenceUk2));
    m_ambientU->setText(m_locale.toString(h.ambientUk2));
    m_soak->setText(m_locale.toString(h.soakSeconds));
    m_averaging->setText(m_locale.toString(h.averagingSeconds));
    m_certificateNumber->setText(h.certificateNumber);
    m_environment->setText(h.environment);
    m_instruments->setRowCount(0);
    for (const InstrumentUnderTest &i : m_run->instruments)
        addInstrumentRow(i);
    m_plan->setRowCount(0);
    for (const PlannedPoint &p : m_run->plan) {
        m_addPoint->click();
        const int row = m_plan->rowCount() - 1;
        m_plan->item(row, 0)->setText(p.label);
        m_plan->item(row, 1)->setText(p.targetDewPointC ? m_locale.toString(*p.targetDewPointC) : QString());
    }
    m_taken->setRowCount(0);
    for (int i = 0; i < int(m_run->points.size()); ++i)
        addTakenRow(i);
    setRunControls();
    showState();
    return true;
}

void CalibrationPage::addReading(const HumidityReading &r)
{
    m_latest = r;
    // A closed record takes nothing more.
    if (!m_run || m_locked)
        return;
    const qint64 ms = r.time.toMSecsSinceEpoch();
    if (ms - m_lastTraceMs >= 5000) {
        m_run->trace.push_back({ms, r.dewPointC});
        m_lastTraceMs = ms;
    }
    const PointTaker::State before = m_taker.state();
    if (before != PointTaker::State::Idle && before != PointTaker::State::Taken) {
        Sample s{m_clock(), ms, r.dewPointC, r.ambientC, r.pressureHpa,
                 r.stability.verdict == humidity::Verdict::Stable};
        if (m_taker.feed(s)) {
            // The box below waits: readings that come meanwhile find the
            // taker in Taken and change nothing.
            if (m_taker.shortOfPlan()
                && !askConfirmation(this,
                                    tr("Okno uśredniania punktu %1 zostało przerwane (utrata portu lub brak odpowiedzi): "
                                       "%2 z %3 planowanych odczytów. Zachować punkt?")
                                        .arg(m_run->plan[std::size_t(m_pointIndex)].label)
                                        .arg(m_taker.window().size())
                                        .arg(m_taker.plannedSamples()),
                                    tr("Zachowaj punkt"), tr("Czekaj na nowe okno")))
                m_taker.restartWindow();
            else
                pointTaken();
        }
        if (m_taker.state() != before)
            setRunControls();
    }
    showState();
}

void CalibrationPage::pointTaken()
{
    const PlannedPoint plan = m_run->plan[std::size_t(m_pointIndex)];
    TakenPoint p;
    p.label = plan.label;
    p.targetDewPointC = plan.targetDewPointC;
    p.early = m_taker.early();
    p.stableThroughout = m_taker.stableThroughout();
    p.soakSeconds = m_taker.soakSeconds();
    p.soakHeldSeconds = m_taker.soakHeldSeconds();
    p.averagingSeconds = m_taker.averagingSeconds();
    p.plannedSamples = m_taker.plannedSamples();
    p.interrupted = m_taker.interrupted();
    p.samples = m_taker.window();
    p.readings.assign(m_run->instruments.size(), {});
    const double mean = statistics(p.samples).dewPointC;
    if (mean < 0.0) {
        // Between -20 °C and 0 °C the mirror may hold either: the operator
        // looked at it and says which; below, ice unless told otherwise.
        const bool frost = phaseToAsk(mean)
                               ? askConfirmation(this,
                                                 tr("Punkt %1: odczyt wzorca %2 °C jest poniżej 0 °C. Czy na lustrze "
                                                    "jest szron (punkt szronu), czy rosa (punkt rosy)?")
                                                     .arg(p.label, dewPointText(mean, m_locale)),
                                                 tr("Szron"), tr("Rosa"))
                               : true;
        p.phase = frost ? humidity::PointKind::FrostPoint : humidity::PointKind::DewPoint;
    }
    m_run->points.push_back(p);
    m_taker.cancel();
    m_pointIndex = -1;
    m_note.clear(); // a report made before this point no longer holds it
    save();
    m_session.recordEvent(Event::PointTaken, pointTakenDetails(*m_run, p));
    const int row = int(m_run->points.size()) - 1;
    addTakenRow(row);
    if (m_taken->columnCount() > FirstInstrumentColumn) {
        m_taken->setCurrentCell(row, FirstInstrumentColumn);
        m_taken->editItem(m_taken->item(row, FirstInstrumentColumn));
    }
    setRunControls();
}

void CalibrationPage::addTakenRow(int index)
{
    QStringList heads{tr("Punkt"), tr("Td/Tf [°C]"), tr("U(Td) [°C]"), tr("RH [%]"), tr("U(RH) [%]"), tr("Stabilność")};
    for (const InstrumentUnderTest &i : m_run->instruments) {
        const QString unit = i.quantity == Quantity::DewPoint ? QStringLiteral("°C") : QStringLiteral("%");
        heads << tr("%1 [%2]").arg(i.name, unit) << tr("odchyłka [%1]").arg(unit) << tr("U [%1]").arg(unit);
    }
    m_filling = true;
    if (m_taken->columnCount() != heads.size()) {
        m_taken->setColumnCount(int(heads.size()));
        m_taken->setHorizontalHeaderLabels(heads);
    }
    if (m_taken->rowCount() <= index)
        m_taken->setRowCount(index + 1);
    m_filling = false;
    fillTakenRow(index);
}

void CalibrationPage::fillTakenRow(int index)
{
    const TakenPoint &p = m_run->points[std::size_t(index)];
    const PointResult r = evaluate(*m_run, p);
    m_filling = true;
    const auto put = [this, index](int col, const QString &text, bool editable) {
        auto *item = new QTableWidgetItem(text);
        if (!editable)
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        if (col > 0)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_taken->setItem(index, col, item);
    };
    const QString none = QStringLiteral("—");
    const bool frost = r.phase == humidity::PointKind::FrostPoint;
    put(ColLabel, p.label, false);
    put(ColDewPoint, dewPointText(r.referenceC, m_locale) + (frost ? tr(" (szron)") : QString()), false);
    put(ColDewPointU, dewPointText(r.dewPoint.expanded, m_locale), false);
    put(ColRh, r.hasRh ? rhText(r.rhPct, m_locale) : none, false);
    put(ColRhU, r.hasRh ? rhText(r.rh.expanded, m_locale) : none, false);
    QString verdict = QString::fromUtf8(humidity::verdictText(
        p.stableThroughout ? humidity::Verdict::Stable : humidity::Verdict::NotStable, textLanguage()));
    if (p.early)
        verdict += tr(", przed czasem");
    if (p.interrupted)
        verdict += tr(", okno przerwane");
    put(ColVerdict, verdict, false);
    for (std::size_t i = 0; i < r.instruments.size(); ++i) {
        const Quantity q = m_run->instruments[i].quantity;
        const InstrumentResult &x = r.instruments[i];
        const int col = FirstInstrumentColumn + ColumnsPerInstrument * int(i);
        put(col, readingsText(x.readings, q, m_locale), !m_locked);
        put(col + 1, x.deviation ? quantityText(q, *x.deviation, m_locale) : none, false);
        put(col + 2, x.hasBudget ? quantityText(q, x.expanded, m_locale) : none, false);
    }
    m_taken->resizeColumnsToContents();
    m_filling = false;
}

void CalibrationPage::readingEdited(int row, int column)
{
    if (m_filling || m_locked || !m_run || row < 0 || row >= int(m_run->points.size())
        || column < FirstInstrumentColumn || (column - FirstInstrumentColumn) % ColumnsPerInstrument != 0)
        return;
    const std::size_t i = std::size_t(column - FirstInstrumentColumn) / ColumnsPerInstrument;
    TakenPoint &p = m_run->points[std::size_t(row)];
    if (i >= p.readings.size())
        return;
    const QString text = m_taken->item(row, column)->text().trimmed();
    try {
        std::vector<double> values = readingsFromText(text, m_locale);
        const bool dp = m_run->instruments[i].quantity == Quantity::DewPoint;
        for (double v : values)
            if (!std::isfinite(v) || v < (dp ? -100.0 : -50.0) || v > (dp ? 100.0 : 200.0))
                throw UserError(tr("Odczyt %1 przyrządu „%2” jest poza zakresem")
                                    .arg(quantityText(m_run->instruments[i].quantity, v, m_locale),
                                         m_run->instruments[i].name));
        p.readings[i] = std::move(values);
        save();
    } catch (const UserError &e) {
        showErrorBox(this, e.message());
    }
    fillTakenRow(row);
}

bool CalibrationPage::save()
{
    QString error;
    if (!m_run || m_locked || saveRun(*m_run, m_runPath, &error))
        return true;
    // The run stays in memory: the next point or reading tries again.
    showErrorBox(this, error);
    return false;
}

QStringList CalibrationPage::makeReport()
{
    if (!m_run) {
        showErrorBox(this, tr("Brak przebiegu: rozpocznij nowy albo otwórz zapisany"));
        return {};
    }
    QString base = m_runPath;
    if (base.endsWith(QLatin1String(".json")))
        base.chop(5);
    ReportOptions o;
    o.locale = m_locale;
    o.language = textLanguage();
    QString error;
    const QStringList files = writeReportFiles(*m_run, base + QStringLiteral(".pdf"), o, &error);
    if (files.isEmpty()) {
        showErrorBox(this, error);
        return {};
    }
    m_note = tr("Raport zapisany: %1 oraz %2, %3").arg(files[0], files[1], files[2]);
    showState();
    return files;
}

void CalibrationPage::ReportClick()
{
    makeReport();
}

void CalibrationPage::setRunControls()
{
    const bool run = m_run.has_value();
    const PointTaker::State s = m_taker.state();
    const bool taking = s != PointTaker::State::Idle && s != PointTaker::State::Taken;
    for (QWidget *w : std::initializer_list<QWidget *>{m_customer, m_operator, m_certificate, m_due, m_referenceU,
                                                        m_ambientU, m_soak, m_averaging, m_certificateNumber,
                                                        m_environment, m_chamber, m_labProfile, m_instruments,
                                                        m_addInstrument, m_removeInstrument})
        w->setEnabled(!run);
    for (QWidget *w : std::initializer_list<QWidget *>{m_plan, m_addPoint, m_removePoint})
        w->setEnabled(!m_locked);
    m_startRun->setEnabled(!run);
    m_endRun->setEnabled(run && !taking);
    m_continueRun->setEnabled(run && m_locked);
    m_openRun->setEnabled(!taking);
    m_startPoint->setEnabled(run && !m_locked && !taking);
    m_takeNow->setEnabled(taking);
    m_cancelPoint->setEnabled(taking);
    m_report->setEnabled(run && !taking);
}

void CalibrationPage::showState()
{
    const PointTaker::State s = m_taker.state();
    const QString label = m_pointIndex >= 0 && m_run && m_pointIndex < int(m_run->plan.size())
                              ? m_run->plan[std::size_t(m_pointIndex)].label
                              : QString();
    QString text;
    if (!m_run) {
        text = m_session.measuring() ? tr("Wpisz nagłówek, przyrządy i punkty, potem „Nowy przebieg”.")
                                     : tr("Połącz się z przyrządem wzorcowym, aby rozpocząć przebieg.");
    } else if (m_locked) {
        text = tr("Przebieg zamknięty, tylko do odczytu: %1. Raport można wykonać ponownie; nowe punkty: "
                  "„Kontynuuj jako nowy przebieg”.")
                   .arg(m_runPath);
    } else if (s == PointTaker::State::WaitingForStable) {
        const humidity::Stability &st = m_latest.stability;
        text = tr("Punkt %1: czekam na stabilność punktu rosy (%2, dryf %3 °C/h)")
                   .arg(label, QString::fromUtf8(humidity::verdictText(st.verdict, textLanguage())),
                        m_locale.toString(st.driftPerHour, 'f', 3));
    } else if (s == PointTaker::State::Soaking) {
        text = tr("Punkt %1: stabilny, wygrzewanie: zostało %2").arg(label, heldText(m_taker.remainingSeconds()));
    } else if (s == PointTaker::State::Averaging) {
        text = tr("Punkt %1: uśrednianie: zostało %2, odczytów %3%4")
                   .arg(label, heldText(m_taker.remainingSeconds()))
                   .arg(m_taker.window().size())
                   .arg(m_taker.early() ? tr(" (przed czasem)") : QString())
               + (m_taker.interrupted() ? tr(", okno przerwane") : QString());
    } else if (!m_run->points.empty()) {
        text = tr("Pobrano %1 z %2 punktów, ostatni: %3. Wpisz odczyty przyrządów w tabeli. Plik: %4")
                   .arg(m_run->points.size())
                   .arg(m_run->plan.size())
                   .arg(m_run->points.back().label, m_runPath);
    } else {
        text = tr("Przebieg rozpoczęty, plik: %1. Ustaw punkt i naciśnij „Rozpocznij punkt”.").arg(m_runPath);
    }
    if (!m_profileProblem.isEmpty())
        text += QLatin1Char('\n') + m_profileProblem;
    // The last report's files stay in sight until the run changes.
    if (!m_note.isEmpty())
        text += QLatin1Char('\n') + m_note;
    m_status->setText(text);
}

} // namespace qvt
