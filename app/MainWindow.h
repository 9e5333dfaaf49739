#pragma once

#include <QMainWindow>

namespace kovela {

class ContentView;

// The application's single window, titled "Kovela": the content view, its toolbar and the "Kovela" menu.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);

    ContentView *contentView() const { return m_contentView; }

private:
    ContentView *m_contentView;
};

} // namespace kovela
