/*
 * Shows a logger file's records as a table and a two-scale plot, and writes them as CSV.
 * LoggerRecordsView::showFile reads the file through readLoggedFile, fills the table, hands the
 * rows to LoggerPlot::setRows and lists skipped lines under the table. m_rows and m_path then feed
 * exportCsv and the default folder and name of the open and save dialogs. LoggerPlot keeps only
 * dated points near the median date, and paintEvent draws humidity against a left scale and
 * temperature against a right scale, each over its own range, on a shared time axis.
 */
#include "LoggerRecordsView.h"

#include "Contrast.h"
#include "ErrorBox.h"
#include "UserError.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace qvt {

namespace {

const QColor HumidityColour(0x1f, 0x5f, 0xbf);
const QColor TemperatureColour(0xc0, 0x30, 0x10);

// A round step for about `ticks` labels over the span, in seconds.
qint64 timeStep(qint64 span, int ticks)
{
    // Returns the first step that yields no more than `ticks` labels. With a 7200 s span and 5
    // ticks, 1800 is the first step with 7200 / 1800 = 4 <= 5.
    static const qint64 steps[] = {60, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400,
                                   2 * 86400, 7 * 86400, 14 * 86400, 30 * 86400, 91 * 86400, 365 * 86400};
    for (qint64 s : steps)
        if (span / s <= ticks)
            return s;
    // Beyond the table, whole years are used. A span of ten 365-day years with 5 ticks gives 10 /
    // 5 + 1 = 3, a step of three years.
    const qint64 year = 365 * 86400;
    return year * (span / (year * ticks) + 1);
}

} // namespace

LoggerPlot::LoggerPlot(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LoggerPlot"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

void LoggerPlot::setRows(const QList<LoggedRow> &rows)
{
    // Only rows whose date and time make a valid QDateTime reach the plot.
    QList<Point> dated;
    for (const LoggedRow &r : rows) {
        const QDateTime when = r.when();
        if (when.isValid())
            dated.push_back({when.toSecsSinceEpoch(), r.humidityValue(), r.temperatureValue()});
    }
    // The stable sort keeps file order among records with the same second.
    std::stable_sort(dated.begin(), dated.end(), [](const Point &a, const Point &b) { return a.t < b.t; });
    // One stray date would squeeze every other record into a single pixel.
    m_points.clear();
    if (!dated.isEmpty()) {
        // The median is taken by position in the sorted list, so a few far-off dates cannot move
        // it much. With 5 points it is the time of the third one, and points more than 366 days
        // from it are dropped.
        const qint64 median = dated[dated.size() / 2].t;
        constexpr qint64 year = 366 * 86400;
        for (const Point &p : dated)
            if (p.t >= median - year && p.t <= median + year)
                m_points.push_back(p);
    }
    // Counts both the rows without a valid date and those outside the window around the median.
    m_leftOut = int(rows.size() - m_points.size());
    update();
}

void LoggerPlot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor text = palette().color(QPalette::Text);
    const QColor bg = palette().color(QPalette::Base);
    const QFontMetrics fm(font());
    // The margins hold a value label of the width of "-000.0" on each side, one text line above
    // for the legend, and two lines below for the time and the date.
    const QRect area = rect().adjusted(fm.horizontalAdvance(QStringLiteral("-000.0")) + 12, fm.height() + 8,
                                       -(fm.horizontalAdvance(QStringLiteral("-000.0")) + 12), -(2 * fm.height() + 10));
    p.setPen(text);
    // Draws a centred message and nothing else when there are no points or the plot area is under
    // 20 pixels either way.
    if (m_points.isEmpty() || area.width() < 20 || area.height() < 20) {
        p.drawText(rect(), Qt::AlignCenter, LoggerRecordsView::tr("Brak rekordów z prawdziwą datą"));
        return;
    }
    qint64 t0 = m_points.front().t, t1 = m_points.back().t;
    // A single instant is widened to one minute so that x() never divides by zero.
    if (t1 == t0)
        t1 = t0 + 60;
    const auto range = [&](auto value) {
        double lo = value(m_points.front()), hi = lo;
        for (const Point &pt : m_points) {
            lo = std::min(lo, value(pt));
            hi = std::max(hi, value(pt));
        }
        // A flat series is widened by 1 each way and then padded by 5 %. For example, humidity
        // 40…60 gives a pad of 1 and a scale of 39…61, while a constant 50 gives 48.9…51.1.
        if (hi - lo < 1e-9) {
            lo -= 1;
            hi += 1;
        }
        const double pad = (hi - lo) * 0.05;
        return std::pair{lo - pad, hi + pad};
    };
    const auto [hLo, hHi] = range([](const Point &pt) { return pt.humidity; });
    const auto [tLo, tHi] = range([](const Point &pt) { return pt.temperature; });
    const auto x = [&](qint64 t) { return area.left() + double(t - t0) / double(t1 - t0) * area.width(); };
    const auto y = [&](double v, double lo, double hi) { return area.bottom() - (v - lo) / (hi - lo) * area.height(); };

    // Grid and the value scales: humidity on the left, temperature on the right.
    // A quarter of the way from the background to the text: seen, never loud.
    const QColor grid = QColor::fromRgbF(float(bg.redF() * 0.75 + text.redF() * 0.25),
                                         float(bg.greenF() * 0.75 + text.greenF() * 0.25),
                                         float(bg.blueF() * 0.75 + text.blueF() * 0.25));
    // Five grid lines split the area into quarters. Each line carries the humidity value at that
    // height on the left and the temperature value on the right.
    for (int i = 0; i <= 4; ++i) {
        const double yy = area.bottom() - i * area.height() / 4.0;
        p.setPen(grid);
        p.drawLine(QPointF(area.left(), yy), QPointF(area.right(), yy));
        p.setPen(readableOn(HumidityColour, bg));
        p.drawText(QRectF(0, yy - fm.height() / 2.0, area.left() - 4, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(hLo + (hHi - hLo) * i / 4.0, 'f', 1));
        p.setPen(readableOn(TemperatureColour, bg));
        p.drawText(QRectF(area.right() + 4, yy - fm.height() / 2.0, width() - area.right() - 4, fm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, QString::number(tLo + (tHi - tLo) * i / 4.0, 'f', 1));
    }
    // Time ticks at round steps; the date under the first tick of each day.
    const qint64 step = timeStep(t1 - t0, std::max(2, area.width() / 110));
    const qint64 offset = QDateTime::fromSecsSinceEpoch(t0).offsetFromUtc();
    // Rounds the first tick up in local time rather than UTC: t0 plus the UTC offset is rounded up
    // to a multiple of the step, then the offset is taken off again. Hourly ticks thus fall on
    // local full hours.
    qint64 tick = ((t0 + offset + step - 1) / step) * step - offset;
    QDate lastDate;
    for (; tick <= t1; tick += step) {
        const QDateTime when = QDateTime::fromSecsSinceEpoch(tick);
        const double xx = x(tick);
        p.setPen(grid);
        p.drawLine(QPointF(xx, area.top()), QPointF(xx, area.bottom()));
        p.setPen(text);
        // Steps of a day or more label each tick with its date. Shorter steps show the time, with
        // the date on a second line.
        const QString label = step >= 86400 ? when.toString(QStringLiteral("yyyy-MM-dd")) : when.toString(QStringLiteral("hh:mm"));
        p.drawText(QRectF(xx - 60, area.bottom() + 2, 120, fm.height()), Qt::AlignHCenter | Qt::AlignTop, label);
        // lastDate starts invalid, so the first tick always gets a date line, and after that only
        // the first tick of each new day does.
        if (step < 86400 && when.date() != lastDate) {
            p.drawText(QRectF(xx - 60, area.bottom() + 2 + fm.height(), 120, fm.height()), Qt::AlignHCenter | Qt::AlignTop,
                       when.toString(QStringLiteral("yyyy-MM-dd")));
            lastDate = when.date();
        }
    }
    p.setPen(text);
    p.drawRect(area);

    // A gap longer than six median intervals is a pause of the logger, not a line.
    QList<qint64> gaps;
    for (qsizetype i = 1; i < m_points.size(); ++i)
        gaps << m_points[i].t - m_points[i - 1].t;
    std::sort(gaps.begin(), gaps.end());
    // Joins points only across a gap of up to six times the median interval, and at least 60 s.
    // Records every 600 s give a limit of 3600 s, so a two-hour pause breaks the line. A single
    // point leaves no gaps and a limit of 0.
    const qint64 joinLimit = gaps.isEmpty() ? 0 : std::max<qint64>(gaps[gaps.size() / 2] * 6, 60);
    const auto series = [&](auto value, double lo, double hi, const QColor &colour) {
        QPainterPath path;
        for (qsizetype i = 0; i < m_points.size(); ++i) {
            const QPointF pt(x(m_points[i].t), y(value(m_points[i]), lo, hi));
            // The first point and any point after too long a gap start a new subpath instead of
            // joining the one before.
            if (i == 0 || m_points[i].t - m_points[i - 1].t > joinLimit)
                path.moveTo(pt);
            else
                path.lineTo(pt);
        }
        p.setPen(QPen(readableOn(colour, bg, 3.0), 1.5));
        p.drawPath(path);
        // With fewer than 40 points each record is also marked with a dot, so sparse data stays
        // visible.
        if (m_points.size() < 40)
            for (const Point &pt : m_points)
                p.drawEllipse(QPointF(x(pt.t), y(value(pt), lo, hi)), 2, 2);
    };
    series([](const Point &pt) { return pt.humidity; }, hLo, hHi, HumidityColour);
    series([](const Point &pt) { return pt.temperature; }, tLo, tHi, TemperatureColour);

    if (m_leftOut > 0) {
        p.setPen(text);
        p.drawText(QRect(area.left(), 2, area.width(), fm.height()), Qt::AlignHCenter,
                   LoggerRecordsView::tr("%1 rekordów poza wykresem (bez prawdziwej daty lub rok od pozostałych)")
                       .arg(m_leftOut));
    }
    // The legend says which scale is whose.
    p.setPen(readableOn(HumidityColour, bg));
    p.drawText(QRect(area.left(), 2, area.width() / 2, fm.height()), Qt::AlignLeft,
               LoggerRecordsView::tr("Wilgotność (÷100)"));
    p.setPen(readableOn(TemperatureColour, bg));
    p.drawText(QRect(area.center().x(), 2, area.width() / 2, fm.height()), Qt::AlignRight,
               LoggerRecordsView::tr("Temperatura (÷100)"));
}

LoggerRecordsView::LoggerRecordsView(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LoggerRecordsView"));
    setWindowTitle(tr("Rekordy rejestratora"));
    setSizeGripEnabled(true);
    resize(900, 640);
    auto *layout = new QVBoxLayout(this);
    source = new QLabel(this);
    source->setObjectName(QStringLiteral("LoggerRecordsSource"));
    source->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(source);

    auto *split = new QSplitter(Qt::Vertical, this);
    // Eight columns, matching the eight cells that showFile builds for each record.
    table = new QTableWidget(0, 8, split);
    table->setObjectName(QStringLiteral("LoggerRecordsTable"));
    table->setHorizontalHeaderLabels({
        tr("Nr"),
        tr("Data i czas"),
        tr("Wilgotność"),
        tr("Wilgotność ÷100"),
        tr("Temperatura"),
        tr("Temperatura ÷100"),
        tr("Status"),
        tr("Obiekt"),
    });
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setAlternatingRowColors(true);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    plot = new LoggerPlot(split);
    split->addWidget(table);
    split->addWidget(plot);
    // The table gets three parts of the splitter's height and the plot two.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);

    problems = new QLabel(this);
    problems->setObjectName(QStringLiteral("LoggerRecordsProblems"));
    problems->setWordWrap(true);
    problems->hide();
    layout->addWidget(problems);

    auto *buttons = new QHBoxLayout;
    openButton = new QPushButton(tr("&Otwórz plik..."), this);
    openButton->setObjectName(QStringLiteral("LoggerRecordsOpen"));
    exportButton = new QPushButton(tr("&Eksport CSV..."), this);
    exportButton->setObjectName(QStringLiteral("LoggerRecordsExport"));
    auto *close = new QPushButton(tr("&Zamknij"), this);
    buttons->addWidget(openButton);
    buttons->addWidget(exportButton);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(openButton, &QPushButton::clicked, this, &LoggerRecordsView::OpenClick);
    connect(exportButton, &QPushButton::clicked, this, &LoggerRecordsView::ExportClick);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // Export stays off until showFile has loaded at least one record.
    exportButton->setEnabled(false);
}

bool LoggerRecordsView::showFile(const QString &path)
{
    LoggedFile file;
    // On a read error only the problems label changes. m_rows, m_path, the table and the plot keep
    // the last file that loaded.
    try {
        file = readLoggedFile(path);
    } catch (const UserError &e) {
        problems->setText(e.message());
        problems->setStyleSheet(readableStyle(this, QColor(0xb0, 0, 0)));
        problems->show();
        return false;
    }
    m_rows = file.rows;
    m_path = path;
    source->setText(tr("Plik: %1 (%2 rekordów; plik pozostaje bez zmian)")
                        .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()))
                        .arg(m_rows.size()));
    // setRowCount drops the rows of any file shown before, and the loop below refills every cell.
    table->setRowCount(int(m_rows.size()));
    for (int i = 0; i < m_rows.size(); ++i) {
        const LoggedRow &r = m_rows.at(i);
        const QDateTime when = r.when();
        // A date that is no date is shown as the file has it, marked.
        const QString date = when.isValid() ? when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                            : r.dateText + QLatin1Char(' ') + r.timeText + tr(" (niepoprawna)");
        const QStringList cells{QString::number(r.index),        date,
                                QString::number(r.humidity),     QString::number(r.humidityValue(), 'f', 2),
                                QString::number(r.temperature),  QString::number(r.temperatureValue(), 'f', 2),
                                QString::number(r.status),       QString::number(r.objectId)};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            // Every column except the date is right-aligned, so the numbers line up.
            if (c != 1)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(i, c, item);
        }
    }
    plot->setRows(m_rows);
    if (file.problems.isEmpty()) {
        problems->hide();
    } else {
        // Lists at most the first five skipped lines, with an ellipsis when there are more.
        problems->setText(tr("Wiersze pominięte (nie są rekordami): %1")
                              .arg(file.problems.mid(0, 5).join(QStringLiteral("; "))
                                   + (file.problems.size() > 5 ? QStringLiteral("; …") : QString())));
        problems->setStyleSheet(readableStyle(this, QColor(0xb0, 0, 0)));
        problems->show();
    }
    // A file with no records leaves nothing to export, so the button is disabled.
    exportButton->setEnabled(!m_rows.isEmpty());
    return true;
}

QString LoggerRecordsView::exportCsv(const QString &path) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves an existing file at that path unchanged.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return f.errorString();
    f.write(loggedCsv(m_rows));
    if (!f.commit())
        return f.errorString();
    return {};
}

void LoggerRecordsView::OpenClick()
{
    // The dialog opens in the folder of the file shown last. An empty string leaves the choice of
    // folder to the dialog.
    const QString path = QFileDialog::getOpenFileName(this, tr("Plik rejestratora"),
                                                      m_path.isEmpty() ? QString() : QFileInfo(m_path).absolutePath(),
                                                      tr("Pliki tekstowe (*.txt);;Wszystkie pliki (*)"));
    // A cancelled dialog does nothing. A file that cannot be read has its reason repeated in an
    // error box, taken from the problems label that showFile just set.
    if (!path.isEmpty() && !showFile(path))
        showErrorBox(this, problems->text());
}

void LoggerRecordsView::ExportClick()
{
    const QFileInfo from(m_path);
    // Proposes the shown file's name with a .csv suffix in the same folder, so logged.txt becomes
    // logged.csv.
    const QString proposed = from.absoluteDir().absoluteFilePath(from.completeBaseName() + QStringLiteral(".csv"));
    const QString path = QFileDialog::getSaveFileName(this, tr("Eksport CSV"), proposed,
                                                      tr("Pliki CSV (*.csv)"));
    if (path.isEmpty())
        return;
    if (const QString error = exportCsv(path); !error.isEmpty())
        showErrorBox(this, QStringLiteral("%1: \"%2\"").arg(error, QDir::toNativeSeparators(path)));
}

} // namespace qvt
