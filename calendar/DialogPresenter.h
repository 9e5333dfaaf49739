#pragma once

#include <QString>

namespace kovela {

// Seam for modal dialogs; the application installs a QMessageBox presenter, tests scripted answers.
class DialogPresenter
{
public:
    virtual ~DialogPresenter() = default;
    // One-button warning alert; true when it ends through its button.
    virtual bool alert(const QString &title, const QString &message, const QString &button) = 0;
    // Two buttons, button then "Annuler"; true when the first one is pressed.
    virtual bool confirm(const QString &title, const QString &message, const QString &button) = 0;
};

// Not owned. Without a presenter, alerts answer true and confirmations false, and nothing is shown.
void setDialogPresenter(DialogPresenter *presenter);
DialogPresenter *dialogPresenter();

} // namespace kovela
