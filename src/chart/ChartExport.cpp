// Export of the chart: the exporters and the menu's paths through the dialogs.

#include "ChartExport.h"

#include "ChartLooks.h"
#include "ChartView.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QMessageBox>
#include <QTimer>
#include <QLabel>
#include <QPdfWriter>
#include <QSaveFile>
#include <QScreen>
#include <QSpinBox>
#include <QSvgGenerator>

#include <array>
#include <charconv>

namespace qvt {

using namespace chartlooks;

namespace {

// Records the reason only when the caller passed an error slot, then discards the temporary file
// so any existing target is left as it was; returning false lets callers write `return
// failed(...)`.
bool failed(QSaveFile &file, QString *error, const QString &why)
{
    if (error)
        *error = why;
    file.cancelWriting();
    return false;
}

// An error raised earlier in the stream (a short write, a painter that stopped) is caught here,
// before the rename, so a partial file never replaces the target; on either failure the file's own
// error string is what the caller sees.
bool commit(QSaveFile &file, QString *error)
{
    if (file.error() != QFileDevice::NoError || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

// One class serves PNG, PDF and SVG: an Image kind renders pixels, and a Vector kind picks PDF or
// SVG by its suffix. The suffix and name are held as raw pointers, so they must outlive the
// exporter; the string literals in chartExporters do.
class PictureExporter : public ChartExporter
{
public:
    PictureExporter(Kind kind, const char *suffix, const char *name) : m_kind(kind), m_suffix(suffix), m_name(name) {}
    Kind kind() const override { return m_kind; }
    QString suffix() const override { return QString::fromLatin1(m_suffix); }
    // With name "PNG" and suffix "png" this gives "PNG (*.png)"; exportPicture compares the
    // dialog's chosen filter with this exact text, so the two must match.
    QString filter() const override { return QStringLiteral("%1 (*.%2)").arg(QLatin1String(m_name), suffix()); }

    bool write(ChartView &chart, const Request &request, QString *error) const override
    {
        QCustomPlot *plot = chart.plot();
        // A default QSize is invalid and an empty one has no area; both fall back to the plot's
        // size on screen, which is what every Vector request gets.
        QSize size = request.size;
        if (!size.isValid() || size.isEmpty())
            size = plot->size();
        QSaveFile file(request.path);
        if (!file.open(QIODevice::WriteOnly))
            return failed(file, error, file.errorString());
        chart.replotNow();
        bool ok = true;
        if (m_kind == Kind::Image) {
            // Renders off screen at the requested size and encodes PNG straight into the temporary
            // file; a failed encode or write makes save return false.
            ok = plot->toPixmap(size.width(), size.height()).toImage().save(&file, "PNG");
        } else if (suffix() == QLatin1String("pdf")) {
            QPdfWriter writer(&file);
            writer.setResolution(72); // one unit a point: the picture keeps its size in points
            // At 72 units per inch the page equals the picture: a 600x400 plot gives a
            // 600x400-point page, and with zero margins the chart fills it exactly.
            writer.setPageSize(QPageSize(QSizeF(size), QPageSize::Point));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            writer.setCreator(QCoreApplication::applicationName());
            QCPPainter painter(&writer);
            // A painter that could not begin on the device paints nothing, and the write goes down
            // the failure path.
            ok = painter.isActive();
            if (ok)
                plot->toPainter(&painter, size.width(), size.height());
        } else {
            QSvgGenerator svg;
            svg.setOutputDevice(&file);
            svg.setSize(size);
            svg.setResolution(96); // the pixel of web browsers and most viewers
            // A view box equal to the size makes one SVG user unit one plot pixel, so the drawing
            // scales as a whole in viewers.
            svg.setViewBox(QRect(QPoint(0, 0), size));
            svg.setTitle(chart.titleText());
            QCPPainter painter(&svg);
            ok = painter.isActive();
            if (ok)
                plot->toPainter(&painter, size.width(), size.height());
        }
        // Any of the three renderers failing discards the temporary file instead of committing a
        // partial picture.
        if (!ok)
            return failed(file, error, file.errorString());
        return commit(file, error);
    }

private:
    // Decides the PNG path; the PDF or SVG choice rests on m_suffix.
    Kind m_kind;
    const char *m_suffix;
    const char *m_name;
};

// Shortest text that reads back to the same double; the dialect's decimal mark.
QByteArray numberText(double v, const CsvDialect &dialect)
{
    char buffer[64];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    QByteArray s(buffer, r.ptr - buffer);
    // Example: 1e-07 printed fixed becomes "0.0000001". Only spreadsheet dialects get this; plain
    // CSV keeps the shortest form.
    if (dialect.isSpreadsheet() && s.contains('e')) {
        // Spreadsheets of some locales take "1e-07" for text.
        r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
        s = QByteArray(buffer, r.ptr - buffer);
    }
    // Swaps every '.' in the number for the dialect's mark, so with "," the text "3.25" becomes
    // "3,25".
    if (dialect.decimalMark != ".")
        s.replace('.', dialect.decimalMark);
    return s;
}

// Picks the columns, builds one store per overlaid series, sets a cursor range per column, then
// merges all columns by x into rows.
class CsvExporter : public ChartExporter
{
public:
    Kind kind() const override { return Kind::Csv; }
    QString suffix() const override { return QStringLiteral("csv"); }
    QString filter() const override { return QStringLiteral("CSV (*.csv)"); }

    bool write(ChartView &chart, const Request &request, QString *error) const override
    {
        // The visible x span; it narrows the cursors only when visibleOnly is set.
        const QCPRange xr = chart.plot()->xAxis->range();
        const bool visibleOnly = request.visibleOnly;
        const CsvDialect &dialect = request.dialect;
        const char sep = dialect.separator;
        std::vector<int> columns;
        for (int i = 0; i < ChartView::SeriesCount; ++i)
            if (!visibleOnly || chart.isSeriesActive(i))
                columns.push_back(i);
        // Humidity is always the last column, and only when it has data; with visibleOnly it must
        // also be shown.
        if ((!visibleOnly || chart.humidityShown()) && !chart.humidity().isEmpty())
            columns.push_back(ChartView::HumiditySeries);
        // Both passes of a clock that went back, in x order, as one column.
        std::array<SeriesStore, ChartView::SeriesCount> merged;
        // Maps a column to the store its cells come from; it must not be called before the merged
        // stores below are filled.
        auto source = [&](int i) -> const SeriesStore & {
            if (i == ChartView::HumiditySeries)
                return chart.humidity();
            return chart.overlayShown(i) ? merged[std::size_t(i)] : chart.shownSeries(i);
        };
        for (int i : columns) {
            if (!chart.overlayShown(i))
                continue;
            std::vector<SeriesStore::Point> points;
            // The shown pass comes first, then the second pass, both added into the one merged
            // store.
            for (const SeriesStore *s : std::array<const SeriesStore *, 2>{&chart.shownSeries(i), &chart.secondPass(i)})
                for (std::size_t k = 0; k < s->size(); ++k)
                    points.push_back(s->point(k));
            merged[std::size_t(i)].addMany(points.data(), points.size());
        }
        // Each column reads from at[k] up to end[k], exclusive: its whole store, or with
        // visibleOnly the bounds the store gives for the visible span's ends.
        std::vector<std::size_t> at, end;
        for (int i : columns) {
            const SeriesStore &s = source(i);
            at.push_back(visibleOnly ? s.lowerBound(xr.lower) : 0);
            end.push_back(visibleOnly ? s.upperBound(xr.upper) : s.size());
        }

        QSaveFile file(request.path);
        if (!file.open(QIODevice::WriteOnly))
            return failed(file, error, file.errorString());
        // The dialect's BOM, then a header: the time column, then "title [unit]" for each column,
        // each run through csvField with the separator.
        QByteArray out = dialect.bom();
        out += csvField(Chart::tr("Czas"), sep);
        for (int i : columns)
            out += sep + csvField(QStringLiteral("%1 [%2]").arg(chart.seriesTitle(i), chart.seriesUnit(i)), sep);
        out += "\r\n";
        // One row per distinct x, the series merged in x order; a series without a
        // point at that x leaves its cell empty.
        const std::size_t n = columns.size();
        // Each pass takes the smallest x still unread in any column. With A at x {1,3} and B at
        // {1,2} the rows are 1 (A,B), 2 (-,B), 3 (A,-). The column that gave the minimum always
        // advances, so the loop ends once every cursor reaches its end.
        for (;;) {
            double x = 0;
            bool any = false;
            for (std::size_t k = 0; k < n; ++k) {
                if (at[k] < end[k]) {
                    const double v = source(columns[k]).x(at[k]);
                    x = any ? std::min(x, v) : v;
                    any = true;
                }
            }
            if (!any)
                break;
            // The x value becomes local time written as ISO text with its UTC offset.
            out += isoDateTimeWithOffset(localDateTime(x), true).toLatin1();
            for (std::size_t k = 0; k < n; ++k) {
                out += sep;
                const SeriesStore &s = source(columns[k]);
                // Exact equality is what matches: only columns holding this very x fill their cell
                // and move on; the others stay empty.
                if (at[k] < end[k] && s.x(at[k]) == x) {
                    out += numberText(s.y(at[k]), dialect);
                    ++at[k];
                }
            }
            out += "\r\n";
            // Flushing past 1 MiB bounds the buffer on long logs; a short write ends the loop, and
            // commit then reports the file's error.
            if (out.size() > (1 << 20)) {
                if (file.write(out) != out.size())
                    break;
                out.clear();
            }
        }
        // The result of this last write goes unchecked here; commit sees any error it left on the
        // file.
        if (!out.isEmpty())
            file.write(out);
        return commit(file, error);
    }
};

// Writes no file: it ignores the request and the error slot and always reports success.
class ClipboardExporter : public ChartExporter
{
public:
    Kind kind() const override { return Kind::Clipboard; }
    QString suffix() const override { return {}; }
    QString filter() const override { return {}; }
    bool write(ChartView &chart, const Request &, QString *) const override
    {
        chart.replotNow();
        // Called without a size, toPixmap renders at the plot's current size.
        QGuiApplication::clipboard()->setImage(chart.plot()->toPixmap().toImage());
        return true;
    }
};

// The spin boxes accept 100 to 10000 px, so a current size outside that range is clamped when set.
// Cancel gives nullopt, and exportPicture then writes nothing.
std::optional<QSize> askPictureSize(QWidget *parent, QSize current)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(Chart::tr("Rozmiar obrazu"));
    auto *form = new QFormLayout(&dialog);
    auto *width = new QSpinBox(&dialog);
    auto *height = new QSpinBox(&dialog);
    for (QSpinBox *box : {width, height}) {
        box->setRange(100, 10000);
        box->setSuffix(QStringLiteral(" px"));
    }
    width->setValue(current.width());
    height->setValue(current.height());
    form->addRow(Chart::tr("Szerokość:"), width);
    form->addRow(Chart::tr("Wysokość:"), height);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return QSize(width->value(), height->value());
}

// The file dialog, sized to fit a 1024x768 screen with room for the panel.
QString askFileName(QWidget *parent, const QString &caption, const QString &filters, const QString &proposed,
                    QString *selectedFilter)
{
    QFileDialog dialog(parent, caption, proposed, filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite); // asked after the suffix is settled
    // Uses the parent's screen when there is one, else the primary screen; the available geometry
    // leaves out panels.
    const QRect screen = (parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen())
                             ->availableGeometry();
    // On an 800x600 available area this gives 720x480; on anything from roughly 912x675 up it
    // stays at 820x540.
    dialog.resize(std::min(820, screen.width() * 9 / 10), std::min(540, screen.height() * 8 / 10));
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog.selectNameFilter(*selectedFilter);
    // An empty path means cancel to every caller.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // Written back so callers can tell which filter was chosen: exportPicture for a missing
    // suffix, exportCsv for the dialect.
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles().constFirst();
}

QString spreadsheetFilter()
{
    // exportCsv compares the selected filter with this text to choose the dialect, so both calls
    // must return the same translation.
    return Chart::tr("CSV dla arkusza kalkulacyjnego (Excel) (*.csv)");
}

} // namespace

const std::vector<std::unique_ptr<ChartExporter>> &chartExporters()
{
    // Built once, on first use. The order matters: exportPicture defaults to front(), PNG, and
    // copyPicture takes back(), the clipboard.
    static const std::vector<std::unique_ptr<ChartExporter>> all = [] {
        std::vector<std::unique_ptr<ChartExporter>> v;
        v.push_back(std::make_unique<PictureExporter>(ChartExporter::Kind::Image, "png", "PNG"));
        v.push_back(std::make_unique<PictureExporter>(ChartExporter::Kind::Vector, "pdf", "PDF"));
        v.push_back(std::make_unique<PictureExporter>(ChartExporter::Kind::Vector, "svg", "SVG"));
        v.push_back(std::make_unique<CsvExporter>());
        v.push_back(std::make_unique<ClipboardExporter>());
        return v;
    }();
    return all;
}

const ChartExporter *chartExporterFor(const QString &suffix)
{
    for (const auto &e : chartExporters())
        if (!e->suffix().isEmpty() && e->suffix().compare(suffix, Qt::CaseInsensitive) == 0)
            return e.get();
    return nullptr;
}

QString chartPictureFilters()
{
    QStringList filters;
    for (const auto &e : chartExporters())
        if (e->kind() == ChartExporter::Kind::Image || e->kind() == ChartExporter::Kind::Vector)
            filters << e->filter();
    return filters.join(QStringLiteral(";;"));
}

bool ChartView::savePicture(const QString &path, QSize size, QString *error)
{
    // "chart.SVG" finds the SVG exporter in any case; "data.csv" finds the CSV one, which is
    // rejected here as no picture.
    const ChartExporter *e = chartExporterFor(QFileInfo(path).suffix());
    if (!e || (e->kind() != ChartExporter::Kind::Image && e->kind() != ChartExporter::Kind::Vector)) {
        if (error)
            *error = Chart::tr("Nieznany format obrazu: „%1”").arg(QFileInfo(path).suffix());
        return false;
    }
    // Path and size, visibleOnly off, a default dialect.
    return e->write(*this, {path, size, false, {}}, error);
}

bool ChartView::saveCsv(const QString &path, bool visibleOnly, const CsvDialect &dialect, QString *error)
{
    // Dereferenced unchecked: a "csv" exporter is always in chartExporters.
    return chartExporterFor(QStringLiteral("csv"))->write(*this, {path, {}, visibleOnly, dialect}, error);
}

void ChartView::copyPicture()
{
    // back() is the ClipboardExporter, which needs no request.
    chartExporters().back()->write(*this, {}, nullptr);
}

QString ChartView::proposedFileName(const QString &suffix, const QDateTime &now) const
{
    const QString stamp = now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // With serial "X7" and suffix "png" the name is "qvt-X7-<stamp>.png"; without a serial the
    // serial part and its dash are dropped.
    const QString name = m_exportSerial.isEmpty()
                             ? QStringLiteral("qvt-%1.%2").arg(stamp, suffix)
                             : QStringLiteral("qvt-%1-%2.%3").arg(m_exportSerial, stamp, suffix);
    // With no export folder set, the process's current directory is proposed.
    const QString folder = m_exportFolder.isEmpty() ? QDir::currentPath() : m_exportFolder;
    return QDir(folder).filePath(name);
}

void ChartView::reportError(const QString &message)
{
    // A set hook stands in for the message box, so callers can replace the standard dialogs.
    if (m_dialogs.showError)
        m_dialogs.showError(message);
    else
        QMessageBox::critical(window(), QString(), message);
}

// A passing notice over the plot: nothing to click, gone after a few seconds.
void ChartView::reportSaved(const QString &path)
{
    // Created once and reused; the timer is its child, which is how findChild finds it below.
    if (!m_notice) {
        m_notice = new QLabel(this);
        m_notice->setObjectName(QStringLiteral("ChartNotice"));
        m_notice->setAutoFillBackground(true);
        m_notice->setFrameShape(QFrame::StyledPanel);
        m_notice->setMargin(6);
        m_notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto *timer = new QTimer(m_notice);
        timer->setObjectName(QStringLiteral("ChartNoticeTimer"));
        timer->setSingleShot(true);
        timer->setInterval(8000);
        connect(timer, &QTimer::timeout, m_notice, &QWidget::hide);
    }
    m_notice->setText(Chart::tr("Zapisano: %1").arg(QDir::toNativeSeparators(path)));
    // Capped to the chart's width less 20 px, then centred 40 px from the top.
    m_notice->setMaximumWidth(width() - 20);
    m_notice->adjustSize();
    m_notice->move((width() - m_notice->width()) / 2, 40);
    m_notice->show();
    m_notice->raise();
    // Restarting on each save keeps the notice up 8 s after the latest one.
    m_notice->findChild<QTimer *>()->start();
    emit exported(path);
}

bool ChartView::confirmTarget(const QString &path)
{
    // A new path needs no question.
    if (!QFileInfo::exists(path))
        return true;
    if (m_dialogs.confirmReplace)
        return m_dialogs.confirmReplace(path);
    return QMessageBox::question(window(), QString(),
                                 Chart::tr("Plik „%1” istnieje. Zastąpić go?")
                                     .arg(QDir::toNativeSeparators(path)))
           == QMessageBox::Yes;
}

QString ChartView::askSavePath(const QString &caption, const QString &filters, const QString &suffix,
                               QString *selectedFilter)
{
    const QString proposed = proposedFileName(suffix, QDateTime::currentDateTime());
    return m_dialogs.saveFileName ? m_dialogs.saveFileName(caption, filters, proposed, selectedFilter)
                                  : askFileName(window(), caption, filters, proposed, selectedFilter);
}

void ChartView::exportPicture()
{
    QString filter;
    QString path = askSavePath(Chart::tr("Zapisz obraz wykresu"), chartPictureFilters(),
                               QStringLiteral("png"), &filter);
    if (path.isEmpty())
        return;
    const ChartExporter *e = chartExporterFor(QFileInfo(path).suffix());
    // A CSV suffix counts as unknown here, so "x.csv" becomes "x.csv.png" or takes the chosen
    // filter's suffix.
    if (!e || e->kind() == ChartExporter::Kind::Csv) {
        // No known suffix: the chosen filter's, else PNG.
        e = chartExporters().front().get();
        // Starts from PNG and takes the exporter whose filter text equals the chosen one.
        for (const auto &candidate : chartExporters())
            if (!filter.isEmpty() && candidate->filter() == filter)
                e = candidate.get();
        path += QLatin1Char('.') + e->suffix();
    }
    QSize size;
    // Only pixels ask a size; PDF and SVG keep the invalid size and get the plot's own. Cancelling
    // either this dialog or the overwrite question writes nothing.
    if (e->kind() == ChartExporter::Kind::Image) {
        const std::optional<QSize> asked = m_dialogs.pictureSize ? m_dialogs.pictureSize(m_plot->size())
                                                                 : askPictureSize(window(), m_plot->size());
        if (!asked)
            return;
        size = *asked;
    }
    if (!confirmTarget(path))
        return;
    QString error;
    if (!e->write(*this, {path, size, false, {}}, &error))
        reportError(error);
    else
        reportSaved(path);
}

void ChartView::exportCsv(bool visibleOnly)
{
    const QString caption = visibleOnly ? Chart::tr("Zapisz widoczne dane")
                                        : Chart::tr("Zapisz wszystkie dane");
    // "CSV (*.csv)", also preselected in the dialog through filter.
    const QString plain = chartExporterFor(QStringLiteral("csv"))->filter();
    QString filter = plain;
    QString path = askSavePath(caption, plain + QStringLiteral(";;") + spreadsheetFilter(), QStringLiteral("csv"),
                               &filter);
    if (path.isEmpty())
        return;
    // Only a path with no suffix gets ".csv"; "data.txt" is kept as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    if (!confirmTarget(path))
        return;
    // The spreadsheet dialect follows the default locale; every other choice gets RFC 4180.
    const CsvDialect dialect = filter == spreadsheetFilter() ? CsvDialect::spreadsheet(QLocale())
                                                             : CsvDialect::rfc4180();
    QString error;
    if (!saveCsv(path, visibleOnly, dialect, &error))
        reportError(error);
    else
        reportSaved(path);
}

} // namespace qvt
