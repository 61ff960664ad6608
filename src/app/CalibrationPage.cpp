#include "CalibrationPage.h"

#include "CalibrationReport.h"
#include "Conversions.h"
#include "ErrorBox.h"
#include "HumidityPage.h"
#include "Session.h"
#include "UserError.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

namespace qvt {

using namespace calibration;

namespace {

// The settings block as the report lists it: each field by its name, scaled
// as the instrument keeps it.
std::vector<SettingsEntry> settingsEntries(const InstrumentSettings &s, const QLocale &l)
{
    const auto tenths = [&](int v) { return l.toString(v / 10.0, 'f', 1); };
    return {{"DisplayUnit", QString::number(s.DisplayUnit)},
            {"TempSystemUnit", QString::number(s.TempSystemUnit)},
            {"Alarm1Mode", QString::number(s.Alarm1Mode)},
            {"Alarm1UpThreshold", tenths(s.Alarm1UpThreshold)},
            {"Alarm1DownThreshold", tenths(s.Alarm1DownThreshold)},
            {"Alarm2Mode", QString::number(s.Alarm2Mode)},
            {"Alarm2UpThreshold", tenths(s.Alarm2UpThreshold)},
            {"Alarm2DownThreshold", tenths(s.Alarm2DownThreshold)},
            {"Buzzer", QString::number(s.Buzzer)},
            {"Output1Mode", QString::number(s.Output1Mode)},
            {"Output1Min", tenths(s.Output1Min)},
            {"Output1Max", tenths(s.Output1Max)},
            {"Output2Mode", QString::number(s.Output2Mode)},
            {"Output2Min", tenths(s.Output2Min)},
            {"Output2Max", tenths(s.Output2Max)},
            {"LoggerMode", QString::number(s.LoggerMode)},
            {"RecordInterval", QString::number(s.RecordInterval)},
            {"RecordWhenAl1", QString::number(s.RecordWhenAl1)},
            {"RecordWhenAl2", QString::number(s.RecordWhenAl2)},
            {"CleaningInterval", QStringLiteral("%1 h").arg(s.CleaningInterval)},
            {"ManualTemp", tenths(s.ManualTemp) + QStringLiteral(" °C")},
            {"Pressure", l.toString(s.Pressure / 100.0, 'f', 2) + QStringLiteral(" bar")}};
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

} // namespace

CalibrationPage::CalibrationPage(Session &session, const QLocale &locale, QWidget *parent)
    : QWidget(parent), m_session(session), m_locale(locale)
{
    m_locale.setNumberOptions(m_locale.numberOptions() | QLocale::OmitGroupSeparator);
    setObjectName(QStringLiteral("TabSheet6"));
    m_elapsed.start();
    m_clock = [this] { return m_elapsed.nsecsElapsed() / 1e9; };
    build();
    connect(&m_session, &Session::humidityReading, this, &CalibrationPage::addReading);
    connect(&m_session, &Session::identified, this,
            [this](const QByteArray &reply) { m_identity = QString::fromLatin1(reply); });
    connect(&m_session, &Session::stateChanged, this, [this] { showState(); });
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
    m_due = new QDateEdit(QDate::currentDate().addYears(1), header);
    m_due->setObjectName(QStringLiteral("CalDue"));
    m_due->setCalendarPopup(true);
    m_referenceU = edit("CalReferenceU", m_locale.toString(0.10, 'f', 2), 70);
    m_ambientU = edit("CalAmbientU", m_locale.toString(0.20, 'f', 2), 70);
    m_soak = edit("CalSoak", QStringLiteral("600"), 70);
    m_averaging = edit("CalAveraging", QStringLiteral("300"), 70);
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
    outer->addWidget(header);

    auto *lists = new QHBoxLayout;
    auto *instBox = new QGroupBox(tr("Przyrządy wzorcowane"), inner);
    auto *il = new QGridLayout(instBox);
    m_instruments = new QTableWidget(0, 2, instBox);
    m_instruments->setObjectName(QStringLiteral("CalInstruments"));
    m_instruments->setHorizontalHeaderLabels({tr("Nazwa"), tr("Wielkość")});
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
    for (QPushButton *b : {m_startRun, m_startPoint, m_takeNow, m_cancelPoint, m_report, m_openRun, m_endRun})
        controls->addWidget(b);
    outer->addLayout(controls);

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

    const auto addInstrument = [this](const QString &name, Quantity q) {
        const int row = m_instruments->rowCount();
        m_instruments->insertRow(row);
        m_instruments->setItem(row, 0, new QTableWidgetItem(name));
        auto *combo = new QComboBox(m_instruments);
        combo->addItems({tr("RH [%]"), tr("Punkt rosy [°C]")});
        combo->setCurrentIndex(q == Quantity::DewPoint ? 1 : 0);
        m_instruments->setCellWidget(row, 1, combo);
    };
    connect(m_addInstrument, &QPushButton::clicked, this, [this, addInstrument] {
        addInstrument(tr("Przyrząd %1").arg(m_instruments->rowCount() + 1), Quantity::RelativeHumidity);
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
    addInstrument(tr("Przyrząd 1"), Quantity::RelativeHumidity);
    m_addPoint->click();

    connect(m_startRun, &QPushButton::clicked, this, &CalibrationPage::StartRunClick);
    connect(m_startPoint, &QPushButton::clicked, this, &CalibrationPage::StartPointClick);
    connect(m_takeNow, &QPushButton::clicked, this, &CalibrationPage::TakeNowClick);
    connect(m_cancelPoint, &QPushButton::clicked, this, &CalibrationPage::CancelPointClick);
    connect(m_report, &QPushButton::clicked, this, &CalibrationPage::ReportClick);
    connect(m_openRun, &QPushButton::clicked, this, &CalibrationPage::OpenRunClick);
    connect(m_endRun, &QPushButton::clicked, this, &CalibrationPage::EndRunClick);
    connect(m_taken, &QTableWidget::cellChanged, this, &CalibrationPage::readingEdited);
}

// The header, instruments and plan as typed; throws UserError naming the field.
Run CalibrationPage::runFromForm() const
{
    const auto number = [this](QLineEdit *e, const QString &field, double min) {
        const double v = fieldToFloat(field, e->text(), m_locale);
        if (!(v >= min) || !std::isfinite(v))
            throw UserError(tr("%1: wartość %2 jest poza zakresem (najmniej %3)")
                                .arg(field, e->text().trimmed(), m_locale.toString(min)));
        return v;
    };
    Run run;
    RunHeader &h = run.header;
    h.customer = m_customer->text().trimmed();
    h.operatorName = m_operator->text().trimmed();
    h.referenceCertificate = m_certificate->text().trimmed();
    h.referenceDue = m_due->date();
    h.referenceUk2 = number(m_referenceU, tr("U wzorca"), 0.0);
    h.ambientUk2 = number(m_ambientU, tr("U temperatury otoczenia"), 0.0);
    h.soakSeconds = number(m_soak, tr("Wygrzewanie"), 0.0);
    h.averagingSeconds = number(m_averaging, tr("Uśrednianie"), 2.0);
    for (int r = 0; r < m_instruments->rowCount(); ++r) {
        const QString name = m_instruments->item(r, 0) ? m_instruments->item(r, 0)->text().trimmed() : QString();
        if (name.isEmpty())
            throw UserError(tr("Przyrząd w wierszu %1 nie ma nazwy").arg(r + 1));
        const auto *combo = qobject_cast<QComboBox *>(m_instruments->cellWidget(r, 1));
        run.instruments.push_back(
            {name, combo && combo->currentIndex() == 1 ? Quantity::DewPoint : Quantity::RelativeHumidity});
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
        Run run = runFromForm();
        run.started = QDateTime::currentDateTime();
        run.identity = m_identity;
        run.serial = QString::number(m_session.version().SerialNumber);
        run.version = QStringLiteral("%1.%2").arg(m_session.version().Version).arg(m_session.version().Revision);
        run.settingsAtStart = settingsEntries(m_session.settings(), m_locale);
        run.pressureSource = pressureSourceKey(m_session.humidity().pressureSource());
        // Two runs started in the same second must not share a file.
        const QDir folder(m_session.dataFolder());
        m_runPath = folder.absoluteFilePath(runFileName(run.started));
        for (int n = 2; QFile::exists(m_runPath); ++n)
            m_runPath = folder.absoluteFilePath(runFileName(run.started).replace(
                QStringLiteral(".json"), QStringLiteral("-%1.json").arg(n)));
        m_run = std::move(run);
        m_taker.cancel();
        m_lastTraceMs = 0;
        m_taken->setRowCount(0);
        setRunControls();
        save();
    } catch (const UserError &e) {
        showErrorBox(this, e.message());
    }
    showState();
}

void CalibrationPage::StartPointClick()
{
    try {
        if (!m_run)
            throw UserError(tr("Najpierw rozpocznij przebieg"));
        if (m_taker.state() != PointTaker::State::Idle)
            throw UserError(tr("Punkt jest w toku: pobierz go albo przerwij"));
        const Run form = runFromForm();
        m_run->plan = form.plan;
        int index = m_plan->currentRow();
        const auto taken = [this](const QString &label) {
            for (const TakenPoint &p : m_run->points)
                if (p.label == label)
                    return true;
            return false;
        };
        if (index < 0 || index >= int(m_run->plan.size()) || taken(m_run->plan[std::size_t(index)].label)) {
            index = -1;
            for (std::size_t i = 0; i < m_run->plan.size() && index < 0; ++i)
                if (!taken(m_run->plan[i].label))
                    index = int(i);
        }
        if (index < 0)
            throw UserError(tr("Wszystkie punkty zostały pobrane; dodaj punkt albo wybierz go w tabeli"));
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

void CalibrationPage::EndRunClick()
{
    m_note.clear();
    if (m_run)
        save();
    m_taker.cancel();
    m_run.reset();
    m_runPath.clear();
    m_taken->setRowCount(0);
    setRunControls();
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
    m_run = std::move(run);
    m_note.clear();
    m_runPath = QFileInfo(path).absoluteFilePath();
    const RunHeader &h = m_run->header;
    m_customer->setText(h.customer);
    m_operator->setText(h.operatorName);
    m_certificate->setText(h.referenceCertificate);
    m_due->setDate(h.referenceDue);
    m_referenceU->setText(m_locale.toString(h.referenceUk2));
    m_ambientU->setText(m_locale.toString(h.ambientUk2));
    m_soak->setText(m_locale.toString(h.soakSeconds));
    m_averaging->setText(m_locale.toString(h.averagingSeconds));
    while (m_instruments->rowCount() > 0)
        m_instruments->removeRow(0);
    for (const InstrumentUnderTest &i : m_run->instruments) {
        m_addInstrument->click();
        const int row = m_instruments->rowCount() - 1;
        m_instruments->item(row, 0)->setText(i.name);
        qobject_cast<QComboBox *>(m_instruments->cellWidget(row, 1))->setCurrentIndex(i.quantity == Quantity::DewPoint);
    }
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
    if (!m_run)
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
        if (m_taker.feed(s))
            pointTaken();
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
    p.samples = m_taker.window();
    p.readings.assign(m_run->instruments.size(), std::nullopt);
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
    QStringList heads{tr("Punkt"), tr("Td [°C]"), tr("U(Td) [°C]"), tr("RH [%]"), tr("U(RH) [%]"), tr("Stabilność")};
    for (const InstrumentUnderTest &i : m_run->instruments) {
        const QString unit = i.quantity == Quantity::DewPoint ? QStringLiteral("°C") : QStringLiteral("%");
        heads << tr("%1 [%2]").arg(i.name, unit) << tr("odchyłka [%1]").arg(unit);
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
    put(ColLabel, p.label, false);
    put(ColDewPoint, dewPointText(r.stats.dewPointC, m_locale), false);
    put(ColDewPointU, dewPointText(r.dewPoint.expanded, m_locale), false);
    put(ColRh, r.hasRh ? rhText(r.rhPct, m_locale) : none, false);
    put(ColRhU, r.hasRh ? rhText(r.rh.expanded, m_locale) : none, false);
    QString verdict = QString::fromUtf8(humidity::verdictText(
        p.stableThroughout ? humidity::Verdict::Stable : humidity::Verdict::NotStable, textLanguage()));
    if (p.early)
        verdict += tr(", przed czasem");
    put(ColVerdict, verdict, false);
    for (std::size_t i = 0; i < r.instruments.size(); ++i) {
        const Quantity q = m_run->instruments[i].quantity;
        const InstrumentResult &x = r.instruments[i];
        const int col = FirstInstrumentColumn + 2 * int(i);
        put(col, x.reading ? quantityText(q, *x.reading, m_locale) : QString(), true);
        put(col + 1, x.deviation ? quantityText(q, *x.deviation, m_locale) : none, false);
    }
    m_taken->resizeColumnsToContents();
    m_filling = false;
}

void CalibrationPage::readingEdited(int row, int column)
{
    if (m_filling || !m_run || row < 0 || row >= int(m_run->points.size()) || column < FirstInstrumentColumn
        || (column - FirstInstrumentColumn) % 2 != 0)
        return;
    const std::size_t i = std::size_t(column - FirstInstrumentColumn) / 2;
    TakenPoint &p = m_run->points[std::size_t(row)];
    if (i >= p.readings.size())
        return;
    const QString text = m_taken->item(row, column)->text().trimmed();
    try {
        p.readings[i] = text.isEmpty() ? std::nullopt : std::optional(textToFloat(text, m_locale));
        save();
    } catch (const UserError &e) {
        showErrorBox(this, e.message());
    }
    fillTakenRow(row);
}

bool CalibrationPage::save()
{
    QString error;
    if (!m_run || saveRun(*m_run, m_runPath, &error))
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
    const QString pdf = base + QStringLiteral(".pdf"), csv = base + QStringLiteral(".csv");
    ReportOptions o;
    o.locale = m_locale;
    o.language = textLanguage();
    QString error;
    if (!writeReport(*m_run, pdf, o, &error)) {
        showErrorBox(this, error);
        return {};
    }
    QSaveFile f(csv);
    const QByteArray bytes = pointsCsv(*m_run);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        showErrorBox(this, tr("Nie można zapisać pliku %1: %2").arg(csv, f.errorString()));
        return {};
    }
    m_note = tr("Raport zapisany: %1 oraz %2").arg(pdf, csv);
    showState();
    return {pdf, csv};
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
                                                        m_ambientU, m_soak, m_averaging, m_instruments,
                                                        m_addInstrument, m_removeInstrument})
        w->setEnabled(!run);
    m_startRun->setEnabled(!run);
    m_endRun->setEnabled(run && !taking);
    m_openRun->setEnabled(!taking);
    m_startPoint->setEnabled(run && !taking);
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
                   .arg(m_taker.early() ? tr(" (przed czasem)") : QString());
    } else if (!m_run->points.empty()) {
        text = tr("Pobrano %1 z %2 punktów, ostatni: %3. Wpisz odczyty przyrządów w tabeli. Plik: %4")
                   .arg(m_run->points.size())
                   .arg(m_run->plan.size())
                   .arg(m_run->points.back().label, m_runPath);
    } else {
        text = tr("Przebieg rozpoczęty, plik: %1. Ustaw punkt i naciśnij „Rozpocznij punkt”.").arg(m_runPath);
    }
    // The last report's files stay in sight until the run changes.
    if (!m_note.isEmpty())
        text += QLatin1Char('\n') + m_note;
    m_status->setText(text);
}

} // namespace qvt
