#include "UpdateCommand.h"

#include "Updater.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

namespace kovela {

void addApplicationMenu(QMenuBar *menuBar)
{
    QMenu *menu = menuBar->addMenu(QStringLiteral("Kovela"));
    QAction *about = menu->addAction(QStringLiteral("À propos de Kovela"));
    about->setMenuRole(QAction::NoRole);
    QObject::connect(about, &QAction::triggered, menuBar, [menuBar] {
        QMessageBox::about(menuBar->window(), QStringLiteral("À propos de Kovela"),
                           QStringLiteral("Kovela %1\n\nLe calendrier partagé du groupe Sorbel.")
                               .arg(QCoreApplication::applicationVersion()));
    });

    // Without a controller there is no update command at all.
    UpdaterController *controller = updaterController();
    if (!controller)
        return;
    Updater *updater = controller->updater();
    QAction *check = menu->addAction(QStringLiteral("Vérifier les mises à jour…"));
    check->setMenuRole(QAction::NoRole);
    auto *model = new CheckForUpdatesViewModel(updater, check);
    check->setEnabled(model->canCheckForUpdates());
    QObject::connect(model, &CheckForUpdatesViewModel::canCheckForUpdatesChanged, check, &QAction::setEnabled);
    QObject::connect(check, &QAction::triggered, updater, &Updater::checkForUpdates);
}

} // namespace kovela
