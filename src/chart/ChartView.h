#pragma once

#include <QWidget>

namespace qvt {

// The chart page's chart. Placeholder until the chart lands.
class ChartView : public QWidget
{
    Q_OBJECT
public:
    explicit ChartView(QWidget *parent = nullptr) : QWidget(parent) {}
};

} // namespace qvt
