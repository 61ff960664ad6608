#pragma once

#include "CalibrationRun.h"

#include <QDialog>
#include <QLocale>

class QDateEdit;
class QLineEdit;
class QTableWidget;

namespace qvt {

// The lab profile, typed once: the lab, its chambers, the reference's
// certificate with its correction table and drift, the ambient sensor's
// certificate and who authorises certificates. profile() throws UserError
// naming the field that does not hold a value.
class LabProfileDialog : public QDialog
{
    Q_OBJECT
public:
    LabProfileDialog(const calibration::LabProfile &profile, const QLocale &locale, QWidget *parent = nullptr);
    calibration::LabProfile profile() const;

private:
    QDate date(const QDateEdit *e) const;

    QLocale m_locale;
    QLineEdit *m_name, *m_address, *m_accreditation, *m_place, *m_authoriser, *m_function;
    QLineEdit *m_refNumber, *m_refBy, *m_refDrift, *m_ambNumber, *m_ambBy;
    QDateEdit *m_refIssued, *m_refDue, *m_ambIssued, *m_ambDue;
    QTableWidget *m_chambers, *m_corrections;
};

} // namespace qvt
