/*
 * Shows a lab profile in a dialog and reads it back. The constructor fills line edits, date edits
 * and two tables from a LabProfile and shows numbers in the given locale. profile() reads every
 * field back, trims the texts, parses numbers in that same locale and checks their ranges. Save
 * runs profile() only as a check. Dates use the date edit's minimum to mean no date: dateEdit sets
 * it and date() undoes it, so an invalid date comes back invalid.
 */
#include "LabProfileDialog.h"

#include "Conversions.h"
#include "ErrorBox.h"
#include "UserError.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

namespace qvt {

using namespace calibration;

namespace {

// Makes a date edit whose minimum, 2000-01-01, stands for no date. The special value text shows a
// dash there, and an invalid date passed in is set to that minimum, so date() returns it as
// invalid again.
QDateEdit *dateEdit(const QDate &d, const char *name, QWidget *parent)
{
    auto *e = new QDateEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMinimumDate(QDate(2000, 1, 1));
    e->setSpecialValueText(QStringLiteral("—"));
    e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    e->setCalendarPopup(true);
    e->setDate(d.isValid() ? d : e->minimumDate());
    return e;
}

// Makes a table with one stretched column per heading and no rows yet; addRow adds them.
QTableWidget *table(const char *name, const QStringList &heads, QWidget *parent)
{
    auto *t = new QTableWidget(0, int(heads.size()), parent);
    t->setObjectName(QLatin1String(name));
    t->setHorizontalHeaderLabels(heads);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    t->verticalHeader()->hide();
    t->setMinimumHeight(110);
    return t;
}

// Appends a row with one item per column. cells.value gives an empty string past the list's end,
// so an empty list makes a row of blank cells. profile() reads a blank number as 0 and rejects a
// blank chamber name.
void addRow(QTableWidget *t, const QStringList &cells)
{
    const int r = t->rowCount();
    t->insertRow(r);
    for (int c = 0; c < t->columnCount(); ++c)
        t->setItem(r, c, new QTableWidgetItem(cells.value(c)));
}

// Wraps the table with Add and Remove buttons. Remove deletes the current row, or the last row
// when none is current, and does nothing on an empty table.
QWidget *withButtons(QTableWidget *t, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(t);
    auto *row = new QHBoxLayout;
    auto *add = new QPushButton(LabProfileDialog::tr("Dodaj"), w);
    auto *remove = new QPushButton(LabProfileDialog::tr("Usuń"), w);
    QObject::connect(add, &QPushButton::clicked, t, [t] { addRow(t, {}); });
    QObject::connect(remove, &QPushButton::clicked, t, [t] {
        if (t->rowCount() > 0)
            t->removeRow(t->currentRow() >= 0 ? t->currentRow() : t->rowCount() - 1);
    });
    row->addWidget(add);
    row->addWidget(remove);
    row->addStretch();
    l->addLayout(row);
    return w;
}

} // namespace

// Numbers are shown through m_locale.toString here and parsed through textToFloat with the same
// locale in profile(), so the decimal sign shown is the one expected on reading.
LabProfileDialog::LabProfileDialog(const LabProfile &p, const QLocale &locale, QWidget *parent)
    : QDialog(parent), m_locale(locale)
{
    setObjectName(QStringLiteral("LabProfileDialog"));
    setWindowTitle(tr("Profil laboratorium"));
    auto *outer = new QVBoxLayout(this);
    const auto edit = [this](const QString &text, const char *name) {
        auto *e = new QLineEdit(text, this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    auto *lab = new QGroupBox(tr("Laboratorium"), this);
    auto *lf = new QFormLayout(lab);
    lf->addRow(tr("Nazwa:"), m_name = edit(p.name, "LabName"));
    lf->addRow(tr("Adres:"), m_address = edit(p.address, "LabAddress"));
    lf->addRow(tr("Nr akredytacji:"), m_accreditation = edit(p.accreditation, "LabAccreditation"));
    lf->addRow(tr("Miejsce wzorcowania (gdy inne niż adres):"), m_place = edit(p.place, "LabPlace"));
    lf->addRow(tr("Zatwierdza (imię i nazwisko):"), m_authoriser = edit(p.authoriserName, "LabAuthoriser"));
    lf->addRow(tr("Funkcja zatwierdzającego:"), m_function = edit(p.authoriserFunction, "LabAuthoriserFunction"));
    outer->addWidget(lab);

    auto *ref = new QGroupBox(tr("Świadectwo wzorcowania wzorca"), this);
    auto *rf = new QFormLayout(ref);
    rf->addRow(tr("Numer:"), m_refNumber = edit(p.reference.number, "LabRefNumber"));
    rf->addRow(tr("Wzorcował:"), m_refBy = edit(p.reference.issuedBy, "LabRefBy"));
    rf->addRow(tr("Data wystawienia:"), m_refIssued = dateEdit(p.reference.issued, "LabRefIssued", this));
    rf->addRow(tr("Ważne do:"), m_refDue = dateEdit(p.reference.due, "LabRefDue", this));
    rf->addRow(tr("Dryf między wzorcowaniami ± [°C]:"),
               m_refDrift = edit(m_locale.toString(p.referenceDriftC), "LabRefDrift"));
    m_corrections = table("LabCorrections", {tr("Odczyt [°C]"), tr("Poprawka [°C]"), tr("U (k = 2) [°C]")}, this);
    for (const CorrectionRow &c : p.referenceCorrections)
        addRow(m_corrections, {m_locale.toString(c.pointC), m_locale.toString(c.correctionC), m_locale.toString(c.uk2C)});
    rf->addRow(tr("Tabela poprawek:"), withButtons(m_corrections, this));
    outer->addWidget(ref);

    auto *amb = new QGroupBox(tr("Świadectwo czujnika temperatury otoczenia"), this);
    auto *af = new QFormLayout(amb);
    af->addRow(tr("Numer:"), m_ambNumber = edit(p.ambient.number, "LabAmbNumber"));
    af->addRow(tr("Wzorcował:"), m_ambBy = edit(p.ambient.issuedBy, "LabAmbBy"));
    af->addRow(tr("Data wystawienia:"), m_ambIssued = dateEdit(p.ambient.issued, "LabAmbIssued", this));
    af->addRow(tr("Ważne do:"), m_ambDue = dateEdit(p.ambient.due, "LabAmbDue", this));
    outer->addWidget(amb);

    auto *ch = new QGroupBox(tr("Komory i generatory"), this);
    auto *cl = new QVBoxLayout(ch);
    m_chambers = table("LabChambers",
                       {tr("Nazwa"), tr("Nr inwentarzowy"), tr("Niejednorodność ± [°C]"), tr("Niestabilność ± [°C]")}, this);
    for (const Chamber &c : p.chambers)
        addRow(m_chambers, {c.name, c.identity, m_locale.toString(c.homogeneityC), m_locale.toString(c.stabilityC)});
    cl->addWidget(withButtons(m_chambers, this));
    outer->addWidget(ch);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    // profile() is called only to check the fields, and its result is dropped here. accept() runs
    // only when no UserError was thrown, so a bad value leaves the dialog open under the error
    // box.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        try {
            profile();
            accept();
        } catch (const UserError &e) {
            showErrorBox(this, e.message());
        }
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);
}

// Turns the minimum date back into an invalid QDate, the reverse of what dateEdit does.
QDate LabProfileDialog::date(const QDateEdit *e) const
{
    return e->date() == e->minimumDate() ? QDate() : e->date();
}

LabProfile LabProfileDialog::profile() const
{
    // The run file's limits, so that what is typed here can be kept.
    const auto value = [this](const QString &text, const QString &field, double lo, double hi) {
        // A blank field counts as 0, not as an error: an empty drift gives 0, which lies inside 0
        // … 5.
        const double v = textToFloat(text.trimmed().isEmpty() ? QStringLiteral("0") : text, m_locale);
        // The negated range test also catches NaN, since every comparison with NaN is false. The
        // message quotes the trimmed text and gives the bounds in the locale's notation.
        if (!(v >= lo && v <= hi) || !std::isfinite(v))
            throw UserError(tr("%1: wartość %2 jest poza zakresem %3 … %4")
                                .arg(field, text.trimmed(), m_locale.toString(lo), m_locale.toString(hi)));
        return v;
    };
    // Returns a cell's trimmed text, or an empty string when the cell has no item.
    const auto cell = [](const QTableWidget *t, int r, int c) {
        return t->item(r, c) ? t->item(r, c)->text().trimmed() : QString();
    };
    LabProfile p;
    p.name = m_name->text().trimmed();
    p.address = m_address->text().trimmed();
    p.accreditation = m_accreditation->text().trimmed();
    p.place = m_place->text().trimmed();
    p.authoriserName = m_authoriser->text().trimmed();
    p.authoriserFunction = m_function->text().trimmed();
    p.reference = {m_refNumber->text().trimmed(), m_refBy->text().trimmed(), date(m_refIssued), date(m_refDue)};
    p.referenceDriftC = value(m_refDrift->text(), tr("Dryf wzorca"), 0, 5);
    // Each correction row is checked column by column: reading −100 … 100, correction −5 … 5,
    // uncertainty 0 … 5. Any error names the row counted from 1.
    for (int r = 0; r < m_corrections->rowCount(); ++r) {
        const QString where = tr("Tabela poprawek, wiersz %1").arg(r + 1);
        CorrectionRow row{value(cell(m_corrections, r, 0), where, -100, 100), value(cell(m_corrections, r, 1), where, -5, 5),
                          value(cell(m_corrections, r, 2), where, 0, 5)};
        // Readings must rise strictly from row to row: rows reading 10 and 10 throw on the second,
        // because 10 <= 10. The first row has nothing to compare with.
        if (!p.referenceCorrections.empty() && row.pointC <= p.referenceCorrections.back().pointC)
            throw UserError(tr("%1: odczyty muszą rosnąć").arg(where));
        p.referenceCorrections.push_back(row);
    }
    p.ambient = {m_ambNumber->text().trimmed(), m_ambBy->text().trimmed(), date(m_ambIssued), date(m_ambDue)};
    for (int r = 0; r < m_chambers->rowCount(); ++r) {
        const QString where = tr("Komora w wierszu %1").arg(r + 1);
        // Name and identity stay as text. Both spreads must lie in 0 … 50, and a row without a
        // name throws, naming its row counted from 1.
        Chamber c{cell(m_chambers, r, 0), cell(m_chambers, r, 1), value(cell(m_chambers, r, 2), where, 0, 50),
                  value(cell(m_chambers, r, 3), where, 0, 50)};
        if (c.name.isEmpty())
            throw UserError(tr("%1 nie ma nazwy").arg(where));
        p.chambers.push_back(c);
    }
    return p;
}

} // namespace qvt
