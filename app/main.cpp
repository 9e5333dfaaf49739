#include "Kovela6App.h"
#include "MainWindow.h"
#include "SingleInstance.h"

#include <QDir>

int main(int argc, char *argv[])
{
    kovela::Kovela6App app(argc, argv);
    // One window per user: a later launch hands its files to this one and exits.
    kovela::SingleInstance instance;
    const QList<QUrl> urls = kovela::SingleInstance::urlsFromArguments(app.arguments(), QDir::currentPath());
    if (!instance.claim(urls))
        return 0;
    instance.deliver(urls, [&app](const QList<QUrl> &handed) {
        if (kovela::MainWindow *window = app.window())
            window->openUrls(handed);
    });
    return app.run();
}
