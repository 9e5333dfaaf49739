#pragma once

#include <QList>
#include <QMainWindow>
#include <QUrl>

namespace kovela {

class ContentView;

// The application's single window, titled "Kovela": the content view, its toolbar and the "Kovela" menu.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);

    ContentView *contentView() const { return m_contentView; }

    // Brings the window to the front (shown, not minimised, raised, active, as far as the window manager lets
    // it), then hands each URL to the content view: any dialog they lead to opens over the window.
    void openUrls(const QList<QUrl> &urls);

protected:
    // The first showing opens the preferences while no user is chosen: the calendar has nothing to show yet.
    void showEvent(QShowEvent *event) override;

private:
    ContentView *m_contentView;
    bool m_shownOnce = false;
};

} // namespace kovela
