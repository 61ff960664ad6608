// The chart's menu and its own window.

#include "ChartView.h"

#include "ChartLooks.h"

#include <qcustomplot.h>

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>

namespace qvt {

using namespace chartlooks;

namespace {

// Holds the chart while it is out of its page; closing it sends the chart back.
class ChartWindow : public QWidget
{
public:
    ChartWindow(ChartView *chart, QWidget *parent) : QWidget(parent, Qt::Window), m_chart(chart)
    {
        setObjectName(QStringLiteral("ChartWindow"));
        setAttribute(Qt::WA_DeleteOnClose);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        if (m_chart && m_chart->isInOwnWindow())
            m_chart->closeWindow(); // closes this window again, which then goes
        event->accept();
    }

private:
    QPointer<ChartView> m_chart;
};

} // namespace

void ChartView::buildMenu()
{
    // The menu's actions also answer their shortcuts while the chart is on
    // screen, wherever the focus is (a line edit keeps its own copy key).
    m_menu = new QMenu(this);
    auto menuAction = [this](const QString &caption, const QKeySequence &keys, auto slot) {
        QAction *action = m_menu->addAction(caption);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setEnabled(isVisible());
        this->addAction(action);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    menuAction(Chart::tr("Zapisz obraz wykresu…"), QKeySequence(Qt::CTRL | Qt::Key_S),
              [this] { exportPicture(); });
    menuAction(Chart::tr("Kopiuj obraz"), QKeySequence(Qt::CTRL | Qt::Key_C),
              [this] { copyPicture(); });
    m_menu->addSeparator();
    menuAction(Chart::tr("Zapisz widoczne dane (CSV)…"),
              QKeySequence(Qt::CTRL | Qt::Key_E), [this] { exportCsv(true); });
    menuAction(Chart::tr("Zapisz wszystkie dane (CSV)…"),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), [this] { exportCsv(false); });
    m_menu->addSeparator();
    QAction *stats = menuAction(Chart::tr("Statystyka widocznego zakresu"),
                               QKeySequence(Qt::CTRL | Qt::Key_T),
                               [this](bool on) { setStatisticsShown(on); });
    stats->setObjectName(QStringLiteral("StatisticsAction"));
    stats->setCheckable(true);
    QAction *live = menuAction(QStringLiteral("Live"), QKeySequence(Qt::Key_Home), [this] { setBottomAxisAutomatic(); });
    // Ctrl+L first: the menu shows it, and a translated "Home" key name reads as a folder.
    live->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_L), QKeySequence(Qt::Key_Home)});
    m_menu->addSeparator();
    QAction *own = menuAction(Chart::tr("Wykres w osobnym oknie"), QKeySequence(Qt::Key_F11),
                              [this] { isInOwnWindow() ? closeWindow() : openWindow(); });
    own->setObjectName(QStringLiteral("OwnWindowAction"));
    m_plot->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_plot, &QWidget::customContextMenuRequested, this, &ChartView::showMenu);

}

void ChartView::openWindow()
{
    if (m_window || !parentWidget())
        return; // a chart that is a window of its own already
    m_homeParent = parentWidget();
    m_homeGeometry = geometry();
    QWidget *owner = m_homeParent->window();
    auto *window = new ChartWindow(this, owner);
    m_window = window;
    window->setWindowTitle(titleText());
    {
        // The page says where its chart went.
        auto *note = new QLabel(Chart::tr("Wykres jest w osobnym oknie (F11 przywraca go tutaj)."),
                                m_homeParent);
        note->setObjectName(QStringLiteral("ChartAwayNote"));
        note->setAlignment(Qt::AlignCenter);
        note->setGeometry(m_homeGeometry);
        note->show();
    }
    window->layout()->addWidget(this);
    const QScreen *screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Larger than on the page where the screen allows; never smaller.
    window->resize(std::max(m_homeGeometry.width(), std::min(available.width() * 9 / 10, 1100)),
                   std::max(m_homeGeometry.height(), std::min(available.height() * 9 / 10, 760)));
    show();
    window->show();
    window->activateWindow();
    setFocus();
    markDirty();
}

void ChartView::closeWindow()
{
    if (!m_window)
        return;
    QPointer<QWidget> window = m_window;
    m_window = nullptr;
    if (m_homeParent) {
        if (auto *note = m_homeParent->findChild<QLabel *>(QStringLiteral("ChartAwayNote")))
            delete note;
        setParent(m_homeParent);
        setGeometry(m_homeGeometry);
        show();
    } else {
        setParent(nullptr);
    }
    if (window)
        window->close();
    markDirty();
}

} // namespace qvt
