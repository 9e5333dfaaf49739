/*
 * Builds the update command in two forms, a standalone button and a menu action, wired the same
 * way: a CheckForUpdatesViewModel mirrors the updater's flag into the enabled state, and a click
 * or trigger calls Updater::checkForUpdates. Both forms look up the process-wide controller and
 * build nothing for updates while it is absent; the menu's about item is added either way.
 */
#include "UpdateCommand.h"

#include "Updater.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

namespace kovela {

namespace {
// Shared by the button and the menu action, so both show the same title.
const QString checkTitle = QStringLiteral("Vérifier les mises à jour…");
}

CheckForUpdatesView::CheckForUpdatesView(CheckForUpdatesViewModel *checkForUpdatesViewModel, Updater *updater,
                                         QWidget *parent)
    : QPushButton(checkTitle, parent)
{
    // Takes the model's current value first, because the connection below carries only later
    // changes.
    setEnabled(checkForUpdatesViewModel->canCheckForUpdates());
    connect(checkForUpdatesViewModel, &CheckForUpdatesViewModel::canCheckForUpdatesChanged, this, &QWidget::setEnabled);
    connect(this, &QPushButton::clicked, updater, &Updater::checkForUpdates);
}

CheckForUpdatesView *makeCheckForUpdatesView(QWidget *parent)
{
    UpdaterController *controller = updaterController();
    if (!controller)
        return nullptr;
    Updater *updater = controller->updater();
    // Made without a parent, because the view does not exist yet; it is reparented to the view
    // right after.
    auto *model = new CheckForUpdatesViewModel(updater);
    auto *view = new CheckForUpdatesView(model, updater, parent);
    // The model lives as long as its button.
    model->setParent(view);
    return view;
}

void addApplicationMenu(QMenuBar *menuBar)
{
    QMenu *menu = menuBar->addMenu(QStringLiteral("Kovela"));
    QAction *about = menu->addAction(QStringLiteral("À propos de Kovela"));
    // NoRole keeps Qt on macOS from moving the item by its title into the system application menu.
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
    QAction *check = menu->addAction(checkTitle);
    check->setMenuRole(QAction::NoRole);
    // Parented to the action, so the model is deleted with it.
    auto *model = new CheckForUpdatesViewModel(updater, check);
    // As with the button, the first state is set by hand and the connection below carries later
    // changes.
    check->setEnabled(model->canCheckForUpdates());
    QObject::connect(model, &CheckForUpdatesViewModel::canCheckForUpdatesChanged, check, &QAction::setEnabled);
    QObject::connect(check, &QAction::triggered, updater, &Updater::checkForUpdates);
}

} // namespace kovela
