#pragma once

#include "DialogPresenter.h"

#include <QString>

namespace kovela {

// Both dialogs show at most 120 characters of title and 4000 of message, a longer text being cut and ended
// with "…".

// One-button warning alert, modal; true when it ends through its button. Main thread only.
bool showAlert(const QString &title, const QString &message, const QString &buttonTitle);

// Warning confirmation with the buttons buttonTitle and "Annuler", modal; true when the first one is
// pressed. The message is cut after its 200th word. Main thread only.
bool showConfirm(const QString &title, const QString &message, const QString &buttonTitle);

// The text up to the end of its count-th word, or the whole text when it has fewer words. Words are
// those of Unicode word segmentation: blanks and punctuation are not words.
QString firstWords(const QString &text, int count);

} // namespace kovela
