/*
 * Shows the humidity quantities, the pressure in use and the dew point's stability that a
 * HumidityMonitor reports, and passes the operator's pressure and limit entries back to it.
 * HumidityPage builds its widgets once in build and fills the captions in applyTexts, again on
 * each language change. It refreshes its values from the monitor's updated, pressureChanged and
 * limitsChanged signals; StabilityBadge is a single label fed by the same updated signal. Captions
 * come from texts(), rebuilt on every call so they follow the installed translator, and numbers
 * are formatted with a copy of the locale that has no group separators. Typed values are parsed
 * and range-checked before anything reaches the monitor; a failure shows an error box and leaves
 * the monitor as it was.
 */
#include "HumidityPage.h"

#include "Contrast.h"
#include "Conversions.h"
#include "ErrorBox.h"
#include "NumberTexts.h"
#include "QuantityTable.h"
#include "UserError.h"
#include "ProgramTexts.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace qvt {

namespace {

using humidity::QuantityId;
using humidity::QuantityInfo;

// Every caption of the page and the badge in one place; texts() fills a fresh copy on each call,
// so each string comes from whichever translator is installed at that moment.
struct Texts
{
    QString tab, quantities, readingAt, noReading, measured, noFrostPoint, notComputed;
    QString pressure, inUse, fromInstrument, fromOperator, noPressure, override_, use, instrumentValue,
        pressureRange, pressureOff;
    QString stability, drift, stdDev, samples, samplesOf, held, window, maxDrift, maxStdDev, apply,
        windowRange, driftRange, stdDevRange, dewPoint;
    QString csvSpreadsheet, csvSpreadsheetTip;
};

// Called on each shown reading and on each language change, so it costs one tr() lookup per
// caption every time.
Texts texts()
{
    Texts t;
    t.tab = HumidityPage::tr("Wilgotność");
    t.quantities = HumidityPage::tr("Wielkości dla ostatniego odczytu");
    // %1 gets the reading's date and time, %2 the reading's sampleCount (see showReading).
    t.readingAt = HumidityPage::tr("Odczyt z %1 (wiersz %2 pliku jrt1.txt)");
    t.noReading = HumidityPage::tr("Brak odczytu");
    t.measured = HumidityPage::tr("pomiar przyrządu");
    t.noFrostPoint = HumidityPage::tr("brak (punkt rosy ≥ 0 °C)");
    t.notComputed = HumidityPage::tr("Nie obliczono: %1");
    t.pressure = HumidityPage::tr("Ciśnienie");
    t.inUse = HumidityPage::tr("W użyciu: %1 hPa (%2 bar), %3");
    t.fromInstrument = HumidityPage::tr("z ustawień przyrządu");
    t.fromOperator = HumidityPage::tr("wpisane przez operatora");
    t.noPressure = HumidityPage::tr("Brak: ustawienia przyrządu nie zostały jeszcze odczytane");
    t.override_ = HumidityPage::tr("Własne ciśnienie:");
    t.use = HumidityPage::tr("Użyj");
    t.instrumentValue = HumidityPage::tr("Wartość z przyrządu");
    // The check in SetPressureClick uses MinPressureHpa and MaxPressureHpa, while this message and
    // pressureOff spell the range out, so the texts must be kept in step with those constants by
    // hand.
    t.pressureRange = HumidityPage::tr("Ciśnienie musi leżeć w zakresie od 10 do 20000 hPa, a nie %1 hPa");
    t.pressureOff = HumidityPage::tr("To ciśnienie leży poza zakresem wzorów (od 10 do 20000 hPa): żadna wielkość nie jest obliczana. Popraw ciśnienie na stronie Ustawienia albo wpisz tu własne.");
    t.stability = HumidityPage::tr("Stabilność punktu rosy");
    t.drift = HumidityPage::tr("Dryf:");
    t.stdDev = HumidityPage::tr("Odchylenie std.:");
    t.samples = HumidityPage::tr("Próbki w oknie:");
    t.samplesOf = HumidityPage::tr("%1 w ciągu %2");
    t.held = HumidityPage::tr("Stan trwa:");
    t.window = HumidityPage::tr("Okno [min]:");
    t.maxDrift = HumidityPage::tr("Maks. |dryf| [°C/h]:");
    t.maxStdDev = HumidityPage::tr("Maks. odch. std. [°C]:");
    t.apply = HumidityPage::tr("Zastosuj");
    t.windowRange = HumidityPage::tr("Okno musi wynosić od 1 do 10080 min, a nie %1 min");
    t.driftRange = HumidityPage::tr("Granica dryfu nie może być ujemna: %1 °C/h");
    t.stdDevRange = HumidityPage::tr("Granica odchylenia standardowego nie może być ujemna: %1 °C");
    t.dewPoint = HumidityPage::tr("Punkt rosy: %1");
    t.csvSpreadsheet = HumidityPage::tr("jrt1.csv dla arkusza kalkulacyjnego (separator listy i znak dziesiętny z ustawień regionalnych)");
    t.csvSpreadsheetTip = HumidityPage::tr("Od następnego połączenia. Bez tego jrt1.csv jest w formacie RFC 4180: przecinek i kropka dziesiętna, dla programów.");
    return t;
}

} // namespace

// The quantity table and the verdict texts hold both languages; any program language other than
// English falls back to Polish.
humidity::Language textLanguage()
{
    return programTextsEnglish() ? humidity::Language::English : humidity::Language::Polish;
}

namespace {

// A string_view need not be null-terminated, so the length is passed explicitly.
QString utf8(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The page's rows: the quantities of the table that have a row, in its order.
std::vector<const QuantityInfo *> pageRows()
{
    // A negative pageRow keeps a quantity off the page; the pointers collected here are stored in
    // m_rows for the page's lifetime.
    std::vector<const QuantityInfo *> rows;
    for (const QuantityInfo &q : humidity::quantityTable())
        if (q.pageRow >= 0)
            rows.push_back(&q);
    // std::sort is not stable: two quantities with the same pageRow may come out in either order.
    std::sort(rows.begin(), rows.end(), [](const QuantityInfo *a, const QuantityInfo *b) { return a->pageRow < b->pageRow; });
    return rows;
}

// "Relative humidity (over water)" -> "HumidityRelativeHumidity".
QString valueObjectName(const QuantityInfo &q)
{
    // Built from the English name, so a value label's object name is the same in both languages;
    // each word after the first letter is kept as it is.
    QString name = QStringLiteral("Humidity");
    const QString english = utf8(q.english).section(u'(', 0, 0);
    for (const QString &word : english.split(u' ', Qt::SkipEmptyParts))
        name += word.left(1).toUpper() + word.mid(1);
    return name;
}

// Stable and NotStable have colours of their own; InsufficientData breaks out of the switch and
// shares the grey fallback.
const char *verdictColour(humidity::Verdict v)
{
    switch (v) {
    case humidity::Verdict::Stable: return "#006400";
    case humidity::Verdict::NotStable: return "#b34700";
    case humidity::Verdict::InsufficientData: break;
    }
    return "#555555";
}

QLocale plain(QLocale locale)
{
    // Without group separators, a value such as 12000 is shown with no thousands separator, both
    // in labels and in the fields that are read back through fieldToFloat.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

// Picks the decimals from the value's magnitude so the text keeps about `significant` digits:
// 0.01834 with 3 gives floor(log10) = -2, decimals 3-1+2 = 4, so "0.0183". Large values are not
// rounded: 1834 with 3 gives -1, clamped to 0, so "1834". The clamp caps decimals at 12.
QString numberText(const QLocale &locale, double v, int significant)
{
    // NaN or infinity shows as the same dash used for missing values.
    if (!std::isfinite(v))
        return QStringLiteral("—");
    // Zero is handled on its own because log10(0) is minus infinity.
    if (v == 0.0)
        return locale.toString(0.0, 'f', 0);
    const int magnitude = int(std::floor(std::log10(std::fabs(v))));
    return locale.toString(v, 'f', std::clamp(significant - 1 - magnitude, 0, 12));
}

// As numberText, without trailing zeros: for values the operator typed.
QString shortText(const QLocale &locale, double v, int significant)
{
    // Trimming happens only when a decimal point is present, so the zeros of "100" survive. With 6
    // digits, 2.0 gives "2.00000", then "2.", then "2"; 0.5 gives "0.500000", then "0.5".
    QString s = numberText(locale, v, significant);
    const QString point = locale.decimalPoint();
    if (s.contains(point)) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        // decimalPoint() is a QString, so it is chopped by its own length.
        if (s.endsWith(point))
            s.chop(point.size());
    }
    return s;
}

QString fixedText(const QLocale &locale, double v, int decimals)
{
    // Fixed decimals, unlike numberText; used for the quantity values, whose decimals come from
    // decimalsFor.
    return std::isfinite(v) ? locale.toString(v, 'f', decimals) : QStringLiteral("—");
}

} // namespace

QString heldText(double seconds)
{
    // Negative or non-finite durations show as "0 s".
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    // Truncates toward zero, so 59.9 s shows as "59 s". Above an hour the seconds are dropped:
    // 3725 s is 1 h, remainder 125 s, 2 min, so "1 h 02 min".
    const qint64 s = qint64(seconds);
    if (s < 60)
        return QStringLiteral("%1 s").arg(s);
    if (s < 3600)
        return QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 h %2 min").arg(s / 3600).arg(s % 3600 / 60, 2, 10, QLatin1Char('0'));
}

// build must run before applyTexts, which writes into the labels it creates. applyTexts also draws
// the monitor's current pressure, limits and latest reading, so the page is filled before the
// first signal arrives.
HumidityPage::HumidityPage(HumidityMonitor &monitor, const QLocale &locale, QWidget *parent)
    : QWidget(parent), m_monitor(monitor), m_locale(plain(locale))
{
    setObjectName(QStringLiteral("TabSheet5"));
    build();
    applyTexts();
    connect(&m_monitor, &HumidityMonitor::updated, this, &HumidityPage::showReading);
    connect(&m_monitor, &HumidityMonitor::pressureChanged, this, [this] { showPressure(); });
    connect(&m_monitor, &HumidityMonitor::limitsChanged, this, [this] { showLimits(); });
}

// Each broken limit adds one part, and the parts are joined with ", ". Drift is compared by
// magnitude but shown with its sign: drift -0.25 against a limit of 0.1 gives "dryf -0.250 °C/h <
// -0.1", with the locale's decimal point.
QString failedLimitsText(const humidity::Stability &s, const humidity::StabilityLimits &limits,
                         const QLocale &locale)
{
    if (s.verdict != humidity::Verdict::NotStable)
        return {};
    // The caller's locale may still carry group separators; this copy drops them, as the page's
    // own locale does.
    const QLocale l = plain(locale);
    QStringList failed;
    // Both comparisons are strict, so a value equal to its limit is not listed; if neither limit
    // is exceeded, the result is empty even for NotStable.
    if (std::fabs(s.driftPerHour) > limits.maxDriftPerHour) {
        // A falling dew point is compared with the negative limit.
        const bool falling = s.driftPerHour < 0;
        failed << QStringLiteral("%1 %2 °C/h %3 %4")
                      .arg(HumidityPage::tr("dryf"), numberText(l, s.driftPerHour, 3),
                           falling ? QStringLiteral("<") : QStringLiteral(">"),
                           shortText(l, falling ? -limits.maxDriftPerHour : limits.maxDriftPerHour, 6));
    }
    if (s.stdDev > limits.maxStdDev)
        failed << QStringLiteral("%1 %2 °C > %3")
                      .arg(HumidityPage::tr("odch. std."), numberText(l, s.stdDev, 3),
                           shortText(l, limits.maxStdDev, 6));
    return failed.join(QStringLiteral(", "));
}

QString HumidityPage::number(double v, int significant) const
{
    return numberText(m_locale, v, significant);
}

QString HumidityPage::fixed(double v, int decimals) const
{
    return fixedText(m_locale, v, decimals);
}

void HumidityPage::build()
{
    // Every label is created with the page as parent; only those given a name get an object name,
    // the captions stay unnamed.
    auto label = [this](const char *name) {
        auto *l = new QLabel(this);
        if (name)
            l->setObjectName(QLatin1String(name));
        return l;
    };
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 8, 12, 8);

    m_quantitiesTitle = label(nullptr);
    // The title's default font made bold is reused for the values and the group titles, and is the
    // base of the larger verdict font.
    QFont bold = m_quantitiesTitle->font();
    bold.setBold(true);
    m_quantitiesTitle->setFont(bold);
    outer->addWidget(m_quantitiesTitle);
    m_readingTime = label("HumidityReadingTime");
    outer->addWidget(m_readingTime);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(3);
    const std::vector<const QuantityInfo *> quantities = pageRows();
    // The grid row is the index after sorting, not pageRow itself, so gaps in pageRow leave no
    // empty rows.
    for (int i = 0; i < int(quantities.size()); ++i) {
        Row r;
        r.quantity = quantities[std::size_t(i)];
        r.name = label(nullptr);
        r.value = label(nullptr);
        r.value->setObjectName(valueObjectName(*r.quantity));
        r.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        r.value->setMinimumWidth(90);
        r.value->setFont(bold);
        r.unit = label(nullptr);
        r.formula = label(nullptr);
        r.formula->setStyleSheet(readableStyle(this, QColor(0x55, 0x55, 0x55)));
        grid->addWidget(r.name, i, 0);
        grid->addWidget(r.value, i, 1);
        grid->addWidget(r.unit, i, 2);
        grid->addWidget(r.formula, i, 3);
        m_rows.push_back(r);
    }
    // The formula column takes the spare width, keeping the name, value and unit columns compact.
    grid->setColumnStretch(3, 1);
    outer->addLayout(grid);
    m_rangeReason = label("HumidityRangeReason");
    m_rangeReason->setStyleSheet(readableStyle(this, QColor(0xb0, 0, 0)));
    m_rangeReason->setWordWrap(true);
    outer->addWidget(m_rangeReason);

    auto *bottom = new QHBoxLayout;
    // Stretch 1 gives the pressure and stability groups the remaining vertical space.
    outer->addLayout(bottom, 1);

    // Pressure.
    auto *pressureBox = new QGroupBox(this);
    auto *pl = new QGridLayout(pressureBox);
    m_pressureTitle = label(nullptr);
    m_pressureTitle->setFont(bold);
    pl->addWidget(m_pressureTitle, 0, 0, 1, 4);
    m_pressureInUse = label("HumidityPressureInUse");
    m_pressureInUse->setWordWrap(true);
    pl->addWidget(m_pressureInUse, 1, 0, 1, 4);
    m_overrideLabel = label(nullptr);
    m_overrideEdit = new QLineEdit(pressureBox);
    m_overrideEdit->setObjectName(QStringLiteral("HumidityPressureEdit"));
    m_overrideEdit->setMaximumWidth(80);
    m_overrideUnit = label(nullptr);
    m_overrideUnit->setText(QStringLiteral("hPa"));
    m_setPressure = new QPushButton(pressureBox);
    m_setPressure->setObjectName(QStringLiteral("HumidityPressureSet"));
    pl->addWidget(m_overrideLabel, 2, 0);
    pl->addWidget(m_overrideEdit, 2, 1);
    pl->addWidget(m_overrideUnit, 2, 2);
    pl->addWidget(m_setPressure, 2, 3);
    m_instrumentPressure = new QPushButton(pressureBox);
    m_instrumentPressure->setObjectName(QStringLiteral("HumidityPressureInstrument"));
    pl->addWidget(m_instrumentPressure, 3, 1, 1, 3);
    // The empty stretch row below the buttons keeps the pressure widgets at the top of their box.
    pl->setRowStretch(4, 1);
    bottom->addWidget(pressureBox, 1);

    // Stability.
    auto *stabilityBox = new QGroupBox(this);
    auto *sl = new QGridLayout(stabilityBox);
    m_stabilityTitle = label(nullptr);
    m_stabilityTitle->setFont(bold);
    sl->addWidget(m_stabilityTitle, 0, 0, 1, 2);
    m_verdict = label("HumidityVerdict");
    QFont big = bold;
    big.setPixelSize(18);
    m_verdict->setFont(big);
    sl->addWidget(m_verdict, 0, 2, 1, 2);
    m_driftLabel = label(nullptr);
    m_drift = label("HumidityDrift");
    m_stdDevLabel = label(nullptr);
    m_stdDev = label("HumidityStdDev");
    m_samplesLabel = label(nullptr);
    m_samples = label("HumiditySamples");
    m_heldLabel = label(nullptr);
    m_held = label("HumidityHeld");
    // Wide enough for any value, so the two groups keep their places.
    for (QLabel *l : {m_drift, m_stdDev, m_samples, m_held})
        l->setMinimumWidth(120);
    sl->addWidget(m_driftLabel, 1, 0);
    sl->addWidget(m_drift, 1, 1);
    sl->addWidget(m_stdDevLabel, 2, 0);
    sl->addWidget(m_stdDev, 2, 1);
    sl->addWidget(m_samplesLabel, 3, 0);
    sl->addWidget(m_samples, 3, 1);
    sl->addWidget(m_heldLabel, 4, 0);
    sl->addWidget(m_held, 4, 1);
    m_windowLabel = label(nullptr);
    m_windowEdit = new QLineEdit(stabilityBox);
    m_windowEdit->setObjectName(QStringLiteral("HumidityWindowEdit"));
    m_maxDriftLabel = label(nullptr);
    m_maxDriftEdit = new QLineEdit(stabilityBox);
    m_maxDriftEdit->setObjectName(QStringLiteral("HumidityMaxDriftEdit"));
    m_maxStdDevLabel = label(nullptr);
    m_maxStdDevEdit = new QLineEdit(stabilityBox);
    m_maxStdDevEdit->setObjectName(QStringLiteral("HumidityMaxStdDevEdit"));
    for (QLineEdit *e : {m_windowEdit, m_maxDriftEdit, m_maxStdDevEdit})
        e->setMaximumWidth(70);
    m_applyLimits = new QPushButton(stabilityBox);
    m_applyLimits->setObjectName(QStringLiteral("HumidityLimitsApply"));
    sl->addWidget(m_windowLabel, 1, 2);
    sl->addWidget(m_windowEdit, 1, 3);
    sl->addWidget(m_maxDriftLabel, 2, 2);
    sl->addWidget(m_maxDriftEdit, 2, 3);
    sl->addWidget(m_maxStdDevLabel, 3, 2);
    sl->addWidget(m_maxStdDevEdit, 3, 3);
    sl->addWidget(m_applyLimits, 4, 3);
    sl->setRowStretch(5, 1);
    bottom->addWidget(stabilityBox, 1);

    m_csvSpreadsheet = new QCheckBox(this);
    m_csvSpreadsheet->setObjectName(QStringLiteral("HumidityCsvSpreadsheet"));
    outer->addWidget(m_csvSpreadsheet);
    // Forwarded straight out as the page's signal; setCsvSpreadsheet blocks it so that setting the
    // box from code does not echo back.
    connect(m_csvSpreadsheet, &QCheckBox::toggled, this, &HumidityPage::csvSpreadsheetChanged);

    connect(m_setPressure, &QPushButton::clicked, this, &HumidityPage::SetPressureClick);
    // Enter in the field does the same as the Use button.
    connect(m_overrideEdit, &QLineEdit::returnPressed, this, &HumidityPage::SetPressureClick);
    connect(m_instrumentPressure, &QPushButton::clicked, this, &HumidityPage::InstrumentPressureClick);
    connect(m_applyLimits, &QPushButton::clicked, this, &HumidityPage::ApplyLimitsClick);
}

void HumidityPage::changeEvent(QEvent *event)
{
    // Captions and the texts built from them are redone in the new language; the base handler
    // still runs afterwards.
    if (event->type() == QEvent::LanguageChange)
        applyTexts();
    QWidget::changeEvent(event);
}

void HumidityPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Readings skipped while the page was hidden are caught up by drawing the monitor's latest
    // reading once.
    if (m_behind)
        showReading(m_monitor.latest());
}

QString HumidityPage::tabCaption() const
{
    // Translated on each call, so the owner can ask again after a language change.
    return texts().tab;
}

void HumidityPage::applyTexts()
{
    const Texts t = texts();
    m_quantitiesTitle->setText(t.quantities);
    for (Row &r : m_rows) {
        r.name->setText(utf8(textLanguage() == humidity::Language::English ? r.quantity->english : r.quantity->polish));
        r.unit->setText(utf8(r.quantity->unit));
        // An empty formula marks a quantity the instrument measures rather than one the code
        // computes.
        r.formula->setText(r.quantity->formula.empty() ? t.measured : utf8(r.quantity->formula));
    }
    m_pressureTitle->setText(t.pressure);
    m_overrideLabel->setText(t.override_);
    m_setPressure->setText(t.use);
    m_instrumentPressure->setText(t.instrumentValue);
    m_stabilityTitle->setText(t.stability);
    m_driftLabel->setText(t.drift);
    m_stdDevLabel->setText(t.stdDev);
    m_samplesLabel->setText(t.samples);
    m_heldLabel->setText(t.held);
    m_windowLabel->setText(t.window);
    m_maxDriftLabel->setText(t.maxDrift);
    m_maxStdDevLabel->setText(t.maxStdDev);
    m_applyLimits->setText(t.apply);
    m_csvSpreadsheet->setText(t.csvSpreadsheet);
    m_csvSpreadsheet->setToolTip(t.csvSpreadsheetTip);
    // Pressure, limits and reading texts embed translated words and locale formatting, so all
    // three are redrawn after the captions.
    showPressure();
    showLimits();
    showReading(m_monitor.latest());
}

void HumidityPage::showReading(const HumidityReading &r)
{
    // Behind another tab of a shown window the page does no work per reading:
    // it shows the latest when it comes to the front.
    if (window()->isVisible() && !isVisible()) {
        // The flag stays set until a reading is actually drawn; showEvent checks it.
        m_behind = true;
        return;
    }
    m_behind = false;
    const Texts t = texts();
    // An invalid time means there is no reading yet: every value becomes a dash, the verdict reads
    // as insufficient data, and nothing else is formatted.
    if (!r.time.isValid()) {
        m_readingTime->setText(t.noReading);
        for (Row &row : m_rows)
            row.value->setText(QStringLiteral("—"));
        m_rangeReason->clear();
        m_verdict->setText(utf8(humidity::verdictText(humidity::Verdict::InsufficientData, textLanguage())));
        m_verdict->setStyleSheet(readableStyle(this, QColor(QLatin1String(verdictColour(humidity::Verdict::InsufficientData)))));
        for (QLabel *l : {m_drift, m_stdDev, m_samples, m_held})
            l->setText(QStringLiteral("—"));
        return;
    }
    // The date uses the locale's short format, the time comes from timeOfDayText.
    m_readingTime->setText(t.readingAt.arg(m_locale.toString(r.time.date(), QLocale::ShortFormat) + QLatin1Char(' ')
                                           + timeOfDayText(r.time.time(), m_locale))
                               .arg(r.sampleCount));
    const humidity::Quantities &q = r.quantities;
    // When ok is false, computed quantities are missing for a range reason; this decides both the
    // frost-point text and the reason line below.
    const bool ok = q.ok();
    const QString none = QStringLiteral("—");
    for (Row &row : m_rows) {
        const QuantityInfo &info = *row.quantity;
        std::optional<double> v;
        // Ambient temperature and dew point come straight from the reading, so they are shown even
        // when the computed quantities are not.
        if (info.id == QuantityId::AmbientTemperature)
            v = r.ambientC;
        else if (info.id == QuantityId::DewPoint)
            v = r.dewPointC;
        else
            v = humidity::computedValue(info, q);
        // In range yet absent: a quantity that does not apply, as the frost point above 0 °C.
        row.value->setText(v ? fixed(*v, humidity::decimalsFor(*v, info))
                             : ok && info.id == QuantityId::FrostPoint ? t.noFrostPoint : none);
    }
    // Cleared whenever the quantities are ok, so a reason from an earlier reading does not stay on
    // screen.
    m_rangeReason->setText(ok ? QString() : t.notComputed.arg(utf8(humidity::rangeText(q.range, textLanguage()))));

    const humidity::Stability &s = r.stability;
    QString verdict = utf8(humidity::verdictText(s.verdict, textLanguage()));
    // The failed limits are checked against the monitor's limits at display time, not the limits
    // the verdict was computed with.
    if (const QString why = failedLimitsText(s, m_monitor.limits(), m_locale); !why.isEmpty())
        verdict += QStringLiteral(": ") + why;
    m_verdict->setText(verdict);
    setStyleSheetIfChanged(m_verdict, readableStyle(this, QColor(QLatin1String(verdictColour(s.verdict)))));
    // Drift and spread mean little from fewer than three samples.
    const bool spread = s.samples >= 3;
    // Drift and spread are shown only from three samples up.
    m_drift->setText(spread ? number(s.driftPerHour, 3) + QStringLiteral(" °C/h") : none);
    m_stdDev->setText(spread ? number(s.stdDev, 3) + QStringLiteral(" °C") : none);
    // Sample count with the time the window covers, e.g. "12 w ciągu 5 min 30 s".
    m_samples->setText(t.samplesOf.arg(s.samples).arg(heldText(s.coveredSeconds)));
    // How long the verdict has held means nothing while data are insufficient, so it shows a dash.
    m_held->setText(s.verdict == humidity::Verdict::InsufficientData ? none : heldText(s.heldSeconds));
}

void HumidityPage::showPressure()
{
    const Texts t = texts();
    const PressureSource source = m_monitor.pressureSource();
    const double hPa = m_monitor.pressureHpa();
    // None means the instrument's settings have not been read yet; the style is cleared so an
    // earlier red warning does not remain.
    if (source == PressureSource::None) {
        m_pressureInUse->setText(t.noPressure);
        setStyleSheetIfChanged(m_pressureInUse, QString());
    } else {
        // Shown in hPa and bar with trailing zeros trimmed: 1013.25 hPa gives "1013.25" and
        // "1.01325".
        QString text = t.inUse.arg(shortText(m_locale, hPa, 6), shortText(m_locale, hPa / 1000.0, 6),
                                   source == PressureSource::Operator ? t.fromOperator : t.fromInstrument);
        // Said where the pressure is shown: the empty table alone does not tell why.
        const bool off = !(hPa >= humidity::MinPressureHpa && hPa <= humidity::MaxPressureHpa);
        if (off)
            text += QLatin1Char('\n') + t.pressureOff;
        m_pressureInUse->setText(text);
        setStyleSheetIfChanged(m_pressureInUse, off ? readableStyle(this, QColor(0xb0, 0, 0)) : QString());
    }
    // Going back to the instrument's value only makes sense while an operator value is active.
    m_instrumentPressure->setEnabled(source == PressureSource::Operator);
    // The operator's value is copied into the field unless the field has focus, so a redraw does
    // not overwrite what is being typed.
    if (const auto typed = m_monitor.operatorPressureHpa(); typed && !m_overrideEdit->hasFocus())
        m_overrideEdit->setText(shortText(m_locale, *typed, 6));
}

void HumidityPage::showLimits()
{
    const humidity::StabilityLimits &l = m_monitor.limits();
    // The window is stored in seconds but edited in minutes: 900 s shows as "15".
    m_windowEdit->setText(shortText(m_locale, l.windowSeconds / 60.0, 6));
    m_maxDriftEdit->setText(shortText(m_locale, l.maxDriftPerHour, 6));
    m_maxStdDevEdit->setText(shortText(m_locale, l.maxStdDev, 6));
}

void HumidityPage::setCsvSpreadsheet(bool on)
{
    // The blocker silences the box's signals for this scope, so restoring a saved setting does not
    // emit csvSpreadsheetChanged.
    const QSignalBlocker quiet(m_csvSpreadsheet);
    m_csvSpreadsheet->setChecked(on);
}

// A field's caption as its name in a message: without the colon.
static QString fieldName(const QString &caption)
{
    // e.g. "Okno [min]:" becomes "Okno [min]" for use in a message.
    QString name = caption.trimmed();
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name;
}

void HumidityPage::SetPressureClick()
{
    try {
        // The parsing and the range check both end in the UserError handler, so a bad entry leaves
        // the monitor's pressure untouched.
        const double hPa = fieldToFloat(fieldName(texts().override_), m_overrideEdit->text(), m_locale);
        if (!(hPa >= humidity::MinPressureHpa && hPa <= humidity::MaxPressureHpa))
            throw UserError(texts().pressureRange.arg(m_overrideEdit->text().trimmed()));
        m_monitor.setOperatorPressureHpa(hPa);
    } catch (const UserError &e) {
        showErrorBox(this, e.message());
    }
}

void HumidityPage::InstrumentPressureClick()
{
    // The monitor goes back to the instrument's pressure.
    m_monitor.clearOperatorPressure();
    // The field is cleared here because showPressure writes it only while an operator value exists
    // and would otherwise leave the old text.
    m_overrideEdit->clear();
}

void HumidityPage::ApplyLimitsClick()
{
    const Texts t = texts();
    try {
        // All three are checked before any is taken: no half-applied limits.
        humidity::StabilityLimits l = m_monitor.limits();
        // Fields not edited on the page are taken from the monitor's current limits and kept as
        // they are.
        const double minutes = fieldToFloat(fieldName(t.window), m_windowEdit->text(), m_locale);
        // Negated checks refuse NaN along with out-of-range values.
        if (!(minutes >= 1.0 && minutes <= 10080.0))
            throw UserError(t.windowRange.arg(m_windowEdit->text().trimmed()));
        const double drift = fieldToFloat(fieldName(t.maxDrift), m_maxDriftEdit->text(), m_locale);
        // Zero is allowed for both limits; only negative values and NaN are refused.
        if (!(drift >= 0.0))
            throw UserError(t.driftRange.arg(m_maxDriftEdit->text().trimmed()));
        const double stdDev = fieldToFloat(fieldName(t.maxStdDev), m_maxStdDevEdit->text(), m_locale);
        if (!(stdDev >= 0.0))
            throw UserError(t.stdDevRange.arg(m_maxStdDevEdit->text().trimmed()));
        // Minutes to seconds: 2.5 min becomes 150 s.
        l.windowSeconds = minutes * 60.0;
        l.maxDriftPerHour = drift;
        l.maxStdDev = stdDev;
        m_monitor.setLimits(l);
    } catch (const UserError &e) {
        showErrorBox(this, e.message());
    }
}

// Draws the latest reading at once, so the badge is not empty until the next update.
StabilityBadge::StabilityBadge(HumidityMonitor &monitor, const QLocale &locale, QWidget *parent)
    : QLabel(parent), m_monitor(monitor), m_locale(plain(locale))
{
    setObjectName(QStringLiteral("StabilityBadge"));
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont f = font();
    f.setBold(true);
    setFont(f);
    connect(&m_monitor, &HumidityMonitor::updated, this, &StabilityBadge::showReading);
    showReading(m_monitor.latest());
}

void StabilityBadge::changeEvent(QEvent *event)
{
    // Redrawn so the verdict and the "Punkt rosy" caption follow the new language.
    if (event->type() == QEvent::LanguageChange)
        showReading(m_monitor.latest());
    QLabel::changeEvent(event);
}

void StabilityBadge::showReading(const HumidityReading &r)
{
    // No reading yet: the badge is left empty, with no verdict.
    if (!r.time.isValid()) {
        clear();
        return;
    }
    const Texts t = texts();
    const humidity::Stability &s = r.stability;
    QString text = t.dewPoint.arg(utf8(humidity::verdictText(s.verdict, textLanguage())));
    const QString why = failedLimitsText(s, m_monitor.limits(), m_locale);
    // The second line lists the broken limits and the held time; for a verdict with no listed
    // limits it shows the drift and held time instead, and with insufficient data there is only
    // the first line.
    if (!why.isEmpty())
        text += QLatin1Char('\n') + why + QStringLiteral(", ") + heldText(s.heldSeconds);
    else if (s.verdict != humidity::Verdict::InsufficientData)
        text += QLatin1Char('\n') + numberText(m_locale, s.driftPerHour, 3) + QStringLiteral(" °C/h, ")
                + heldText(s.heldSeconds);
    setText(text);
    // The colour follows the verdict, as on the page.
    setStyleSheetIfChanged(this, readableStyle(this, QColor(QLatin1String(verdictColour(s.verdict)))));
}

} // namespace qvt
