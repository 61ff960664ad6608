#pragma once

#include "HumidityMonitor.h"

#include <QLabel>
#include <QLocale>
#include <QWidget>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace qvt::humidity {
struct QuantityInfo;
}

namespace qvt {

// Duration in whole seconds as the page shows it: "45 s", "12 min 05 s",
// "3 h 07 min". The unit symbols are the same in both caption sets.
QString heldText(double seconds);

// Which limit a "not stable" verdict broke, each with its value and limit:
// "dryf 1,83 °C/h > 0,1". Empty unless the verdict is "not stable".
QString failedLimitsText(const humidity::Stability &s, const humidity::StabilityLimits &limits,
                         const QLocale &locale);

// The language of the texts the humidity table and verdicts give in both.
humidity::Language textLanguage();

// The fifth page: every humidity quantity of the latest reading with its unit
// and formula, the pressure in use and where it came from with the operator's
// override, and the dew point's stability with its editable limits. A view of
// the monitor: it shows what the monitor reports and forwards what the
// operator types.
class HumidityPage : public QWidget
{
    Q_OBJECT
public:
    HumidityPage(HumidityMonitor &monitor, const QLocale &locale, QWidget *parent = nullptr);

    QString tabCaption() const;

    // The "jrt1.csv for a spreadsheet" box, set without a signal.
    void setCsvSpreadsheet(bool on);

signals:
    // The operator ticked or cleared the box; it applies from the next connect.
    void csvSpreadsheetChanged(bool on);

public slots:
    // The override field's text as a pressure in hPa. Errors go to the
    // standard error box and change nothing.
    void SetPressureClick();
    void InstrumentPressureClick();
    void ApplyLimitsClick();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void applyTexts();
    void showReading(const HumidityReading &r);
    void showPressure();
    void showLimits();
    QString number(double v, int significant) const;
    QString fixed(double v, int decimals) const;

    HumidityMonitor &m_monitor;
    QLocale m_locale;
    bool m_behind = false; // a reading came while the page was not shown

    // One per quantity the table puts on the page.
    struct Row
    {
        const humidity::QuantityInfo *quantity = nullptr;
        QLabel *name = nullptr;
        QLabel *value = nullptr;
        QLabel *unit = nullptr;
        QLabel *formula = nullptr;
    };
    std::vector<Row> m_rows;
    QLabel *m_readingTime = nullptr;
    QLabel *m_rangeReason = nullptr;
    QLabel *m_quantitiesTitle = nullptr;

    QLabel *m_pressureTitle = nullptr;
    QLabel *m_pressureInUse = nullptr;
    QLabel *m_overrideLabel = nullptr;
    QLineEdit *m_overrideEdit = nullptr;
    QLabel *m_overrideUnit = nullptr;
    QPushButton *m_setPressure = nullptr;
    QPushButton *m_instrumentPressure = nullptr;

    QLabel *m_stabilityTitle = nullptr;
    QLabel *m_verdict = nullptr;
    QLabel *m_driftLabel = nullptr;
    QLabel *m_drift = nullptr;
    QLabel *m_stdDevLabel = nullptr;
    QLabel *m_stdDev = nullptr;
    QLabel *m_samplesLabel = nullptr;
    QLabel *m_samples = nullptr;
    QLabel *m_heldLabel = nullptr;
    QLabel *m_held = nullptr;
    QLabel *m_windowLabel = nullptr;
    QLineEdit *m_windowEdit = nullptr;
    QLabel *m_maxDriftLabel = nullptr;
    QLineEdit *m_maxDriftEdit = nullptr;
    QLabel *m_maxStdDevLabel = nullptr;
    QLineEdit *m_maxStdDevEdit = nullptr;
    QPushButton *m_applyLimits = nullptr;
    QCheckBox *m_csvSpreadsheet = nullptr;
};

// The verdict in brief for the Hygrometer page: "Punkt rosy: Stabilny" and,
// under it, the drift and how long the verdict has held.
class StabilityBadge : public QLabel
{
    Q_OBJECT
public:
    StabilityBadge(HumidityMonitor &monitor, const QLocale &locale, QWidget *parent = nullptr);

protected:
    // A translator installed or removed: the texts again in its language.
    void changeEvent(QEvent *event) override;

private:
    void showReading(const HumidityReading &r);

    HumidityMonitor &m_monitor;
    QLocale m_locale;
};

} // namespace qvt
