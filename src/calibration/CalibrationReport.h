#pragma once

#include "CalibrationRun.h"
#include "Humidity.h"

#include <QImage>
#include <QLocale>
#include <QString>

namespace qvt::calibration {

struct ReportOptions
{
    QLocale locale = QLocale::system(); // numbers and dates
    humidity::Language language = humidity::Language::Polish; // the verdict texts; the rest follows tr()
};

// The numbers of the report as it prints them, so that the page and the tests
// read the same texts.
QString dewPointText(double c, const QLocale &locale);  // three decimals
QString rhText(double pct, const QLocale &locale);      // two decimals
QString quantityText(Quantity q, double v, const QLocale &locale);

// "Świadectwo wzorcowania nr ..." on every page.
QString certificateTitle(const Run &run);
// The run's end date: a report made again from the record says the same.
// A run not ended yet: today, and the report says it is a draft.
QDate issueDate(const Run &run);

// The certificate's text for QTextDocument (the plot, the signatures and the
// end mark are painted on the last page).
QString reportHtml(const Run &run, const ReportOptions &options);

// The run's dew point with each point's window shaded and its mean marked.
QImage runPlot(const Run &run, const QSize &size, const QLocale &locale);

// A4 landscape PDF. False with *error set when the file cannot be written.
// Needs a QGuiApplication (fonts).
bool writeReport(const Run &run, const QString &pdfPath, const ReportOptions &options, QString *error);

// The report's three files: the PDF at pdfPath, beside it the points' CSV
// (".csv") and the budgets' CSV ("-budgets.csv"). The window and the command
// line both make them here, so they print the same numbers. Their paths in
// order; empty with *error set on failure.
QStringList writeReportFiles(const Run &run, const QString &pdfPath, const ReportOptions &options, QString *error);

} // namespace qvt::calibration
