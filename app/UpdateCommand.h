#pragma once

class QMenuBar;

namespace kovela {

// Adds the "Kovela" menu to the window's menu bar: "À propos de Kovela", then the update command
// ("Vérifier les mises à jour…"), enabled while the updater says a check can start.
void addApplicationMenu(QMenuBar *menuBar);

} // namespace kovela
