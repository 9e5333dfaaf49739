/*
 * Sets up the single window with the content view as its centre, the view's toolbar at the top and
 * the application menu in the menu bar. On the first showing it may open the detail view, and
 * openUrls brings the window forward before passing on each URL.
 */
#include "MainWindow.h"

#include "ContentView.h"
#include "Defaults.h"
#include "UpdateCommand.h"

#include <QMenuBar>
#include <QToolBar>

#include <utility>

namespace kovela {

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), m_contentView(new ContentView(this))
{
    setObjectName(QStringLiteral("kovelaWindow"));
    setWindowTitle(QStringLiteral("Kovela"));
    setCentralWidget(m_contentView);
    addToolBar(Qt::TopToolBarArea, m_contentView->toolbar());
    addApplicationMenu(menuBar());
    resize(1200, 800);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // std::exchange returns the old flag and sets it, so only the first showEvent can open the
    // detail view.
    if (!std::exchange(m_shownOnce, true) && !userUrl())
        m_contentView->setShowingDetail(true);
}

void MainWindow::openUrls(const QList<QUrl> &urls)
{
    // Clears only the minimised bit, so a maximised or full-screen state is kept.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    for (const QUrl &url : urls)
        m_contentView->handleOpenURL(url);
}

} // namespace kovela
