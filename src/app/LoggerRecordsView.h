#pragma once

#include "LoggedFile.h"

#include <QDialog>
#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;

namespace qvt {

// The two values of the logger's records against their real dates.
// Records without a real date, or more than a year from the median one (a
// worn logger's leftovers), are left out and counted; gaps of more than a
// few record intervals are not joined.
class LoggerPlot : public QWidget
{
    Q_OBJECT
public:
    explicit LoggerPlot(QWidget *parent = nullptr);
    void setRows(const QList<LoggedRow> &rows);
    int plottedCount() const { return int(m_points.size()); }
    int leftOutCount() const { return m_leftOut; }
    QSize minimumSizeHint() const override { return {320, 200}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Point
    {
        qint64 t; // seconds since the epoch, local time
        double humidity, temperature;
    };
    QList<Point> m_points;
    int m_leftOut = 0; // no real date, or a year away from the others
};

// The logger's 256 records as data: a table, a plot and a CSV export.
// Opened after a dump and for any dump file the operator picks; the file
// itself is only read.
class LoggerRecordsView : public QDialog
{
    Q_OBJECT
public:
    explicit LoggerRecordsView(QWidget *parent = nullptr);

    // Shows the file; false (and the reason under the table) when it cannot be read.
    bool showFile(const QString &path);
    // Writes the CSV; empty on success, else the reason.
    QString exportCsv(const QString &path) const;
    const QList<LoggedRow> &rows() const { return m_rows; }
    QString filePath() const { return m_path; }

    QTableWidget *table = nullptr;
    LoggerPlot *plot = nullptr;
    QLabel *source = nullptr;
    QLabel *problems = nullptr;
    QPushButton *openButton = nullptr;
    QPushButton *exportButton = nullptr;

public slots:
    void OpenClick();
    void ExportClick();

private:
    QList<LoggedRow> m_rows;
    QString m_path;
};

} // namespace qvt
