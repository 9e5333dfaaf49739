#include "MainWindow.h"

#include "ContentView.h"
#include "UpdateCommand.h"

#include <QMenuBar>
#include <QToolBar>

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

} // namespace kovela
