// Pictures of the chart for a look by eye: a day of readings with an outage,
// the cursor readout, the statistics panel, a hidden series and a loaded file.
//
//   QT_QPA_PLATFORM=offscreen chart_screens DIR

#include "ChartView.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPixmap>
#include <QTest>

#include <cmath>
#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();

    qvt::ChartView chart;
    const double start = 46368.25; // 06:00
    for (int i = 0; i < 6 * 3600; ++i) {
        const double x = start + i / 86400.0;
        if (i == 3 * 3600)
            chart.addGap(x - 0.5 / 86400);
        if (i >= 3 * 3600 && i < 3 * 3600 + 600)
            continue; // ten minutes without the port
        const double t = i / 3600.0;
        chart.addCyclePoints(x, {8 + 2 * std::sin(t), 25, 12 + 6 * std::sin(t * 2), 9 + 3 * std::cos(t * 3), -0.5,
                                 8.5 + 2 * std::sin(t), 21 + std::cos(t / 2)});
    }
    chart.show();
    (void)QTest::qWaitForWindowExposed(&chart);
    chart.replotNow();
    QCoreApplication::processEvents();
    chart.grab().save(dir + "/chart-day.png");

    const int px = int(chart.plot()->xAxis->coordToPixel(start + 2.2 / 24));
    const QPoint pos(px, chart.plot()->axisRect()->center().y());
    QMouseEvent move(QEvent::MouseMove, pos, chart.plot()->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(chart.plot(), &move);
    chart.setStatisticsShown(true);
    chart.plot()->xAxis->setRange(start + 2.5 / 24, start + 3.5 / 24);
    chart.replotNow();
    QCoreApplication::processEvents();
    QApplication::sendEvent(chart.plot(), &move);
    chart.grab().save(dir + "/chart-zoom-readout-stats.png");

    chart.setStatisticsShown(false);
    chart.setSeriesActive(3, false);
    chart.setSeriesActive(1, true);
    chart.setBottomAxisAutomatic();
    chart.replotNow();
    chart.grab().save(dir + "/chart-legend-toggled.png");

    // A loaded file over midnight.
    chart.beginLoad();
    QVector<QPointF> s1, s2;
    for (int i = 0; i < 7200; ++i) {
        const double x = (22 * 3600 + i * 2) / 86400.0;
        s1 << QPointF(x, 11.76 + std::sin(i / 500.0));
        s2 << QPointF(x, 45 + 5 * std::cos(i / 700.0));
    }
    chart.addLoadedPoints(s1, s2);
    chart.endLoad(7200);
    chart.replotNow();
    chart.grab().save(dir + "/chart-loaded.png");
    std::printf("pictures in %s\n", qPrintable(dir));
    return 0;
}
