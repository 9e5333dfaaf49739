#include "Kovela6App.h"

#include "Defaults.h"
#include "DesktopSeams.h"
#include "Dialogs.h"
#include "DropboxSignIn.h"
#include "MainWindow.h"
#include "SchemeHandler.h"
#include "ServiceConfig.h"
#include "Updater.h"

#include <QIcon>
#include <QStandardPaths>
#include <QTimer>

namespace kovela {

namespace {

// Must hold before the application object exists: the web engine shares the GUI's OpenGL contexts.
int &prepared(int &argc)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // It changes the environment, so it comes before any thread starts.
    takeServicesFileFromEnvironment();
    QCoreApplication::setOrganizationName(QStringLiteral("Sorbel"));
    QCoreApplication::setApplicationName(QStringLiteral("Kovela"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KOVELA_VERSION));
    return argc;
}

} // namespace

Kovela6App::Kovela6App(int &argc, char **argv) : QApplication(prepared(argc), argv)
{
    // Outside a desktop session no icon theme is set; the toolbar's symbols come from Adwaita then.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    installDesktopSeams();
    // Started at once: it reads its feed setting and fetches nothing until the user asks for a check.
    setUpdaterController(new UpdaterController(true, this));
}

Kovela6App::~Kovela6App()
{
    setUpdaterController(nullptr);
}

int Kovela6App::run()
{
    // Here rather than in the constructor: only the running instance signs in, never a launch that hands over.
    // Before the window: the account check made when it is shown waits for the kept token.
    setupDropbox();
    // So the desktop's "Open with" and xdg-open hand invitations (.ics) to this program.
    registerCalendarHandler(QCoreApplication::applicationFilePath(),
                            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    // Once the window is up, so the alert has it as parent and the window opens either way.
    QTimer::singleShot(0, this, &reportServiceConfigErrors);
    return exec();
}

void reportServiceConfigErrors()
{
    if (serviceConfig())
        return;
    const QStringList errors = serviceConfigErrors();
    if (errors.isEmpty())
        return;
    showAlert(QStringLiteral("Configuration du service incomplète"),
              errors.join(QLatin1Char('\n')) +
                  QStringLiteral("\n\nLe calendrier, la feuille d'heures et l'import restent inactifs."),
              QStringLiteral("OK"));
}

} // namespace kovela
