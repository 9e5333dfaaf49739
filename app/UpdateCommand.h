#pragma once

#include <QPushButton>

class QMenuBar;

namespace kovela {

class CheckForUpdatesViewModel;
class Updater;

// The button "Vérifier les mises à jour…": starts the updater's check, enabled while its model says one can start.
class CheckForUpdatesView : public QPushButton
{
    Q_OBJECT
public:
    // model is not owned.
    CheckForUpdatesView(CheckForUpdatesViewModel *checkForUpdatesViewModel, Updater *updater,
                        QWidget *parent = nullptr);
};

// The update button for the process-wide controller, with a model of its own; null without a controller.
CheckForUpdatesView *makeCheckForUpdatesView(QWidget *parent);

// Adds the "Kovela" menu to the window's menu bar: "À propos de Kovela", then the update command
// ("Vérifier les mises à jour…"), enabled while the updater says a check can start.
void addApplicationMenu(QMenuBar *menuBar);

} // namespace kovela
