#pragma once

#include "CsvText.h"

#include <QSize>
#include <QString>

#include <memory>
#include <vector>

class QCustomPlot;

namespace qvt {

class ChartView;

// One way out of the chart: a picture file, the data as CSV, the clipboard.
class ChartExporter
{
public:
    enum class Kind {
        Image,     // pixels: the size is asked
        Vector,    // PDF, SVG: the chart's own size, in points; nothing asked
        Csv,       // the data, in one of the CSV dialects
        Clipboard, // the picture as shown
    };
    struct Request
    {
        QString path;
        QSize size;               // Image only; invalid: the plot's size
        bool visibleOnly = false; // Csv: the shown series over the visible span
        CsvDialect dialect;       // Csv
    };

    virtual ~ChartExporter() = default;
    virtual Kind kind() const = 0;
    // The file suffix ("png"); empty for the clipboard.
    virtual QString suffix() const = 0;
    // A file dialog's filter: "PNG (*.png)".
    virtual QString filter() const = 0;
    // Writes under a temporary name and renames when complete: an existing
    // file is replaced whole or not at all.
    virtual bool write(ChartView &chart, const Request &request, QString *error) const = 0;
};

// Every exporter, in the menu's order: PNG, PDF, SVG, CSV, clipboard.
const std::vector<std::unique_ptr<ChartExporter>> &chartExporters();
// The exporter for a file suffix (any case); null when there is none.
const ChartExporter *chartExporterFor(const QString &suffix);
// The picture exporters' filters, ";;"-joined.
QString chartPictureFilters();

} // namespace qvt
