#include "UpdateCommand.h"

namespace kovela {

// Placeholder until the updater lands.
void addApplicationMenu(QMenuBar *) {}

} // namespace kovela
