#pragma once

#include <QApplication>

#include <memory>

namespace kovela {

class MainWindow;

// The application: organisation "Sorbel", application "Kovela", the desktop seams and the single window.
class Kovela6App : public QApplication
{
    Q_OBJECT
public:
    Kovela6App(int &argc, char **argv);
    ~Kovela6App() override;

    // Created by run(); absent before.
    MainWindow *window() const { return m_window.get(); }

    // Opens the window, reports a faulty service configuration once, and runs the event loop.
    int run();

private:
    std::unique_ptr<MainWindow> m_window;
};

// Shows, in one alert, why the service configuration is missing or malformed; nothing when it is valid.
void reportServiceConfigErrors();

} // namespace kovela
