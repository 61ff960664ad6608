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

// The report as HTML for QTextDocument; the plot is the image resource "plot.png".
QString reportHtml(const Run &run, const ReportOptions &options);

// The run's dew point with each point's window shaded and its mean marked.
QImage runPlot(const Run &run, const QSize &size, const QLocale &locale);

// A4 landscape PDF. False with *error set when the file cannot be written.
// Needs a QGuiApplication (fonts).
bool writeReport(const Run &run, const QString &pdfPath, const ReportOptions &options, QString *error);

} // namespace qvt::calibration
