#include "Dialogs.h"

#include <QTextBoundaryFinder>

namespace kovela {

namespace {

DialogPresenter *installedPresenter = nullptr;

// Longer messages would push the buttons off the screen.
constexpr int confirmWordLimit = 200;

} // namespace

void setDialogPresenter(DialogPresenter *presenter)
{
    installedPresenter = presenter;
}

DialogPresenter *dialogPresenter()
{
    return installedPresenter;
}

bool showAlert(const QString &title, const QString &message, const QString &buttonTitle)
{
    if (!installedPresenter)
        return true;
    return installedPresenter->alert(title, message, buttonTitle);
}

bool showConfirm(const QString &title, const QString &message, const QString &buttonTitle)
{
    if (!installedPresenter)
        return false;
    return installedPresenter->confirm(title, firstWords(message, confirmWordLimit), buttonTitle);
}

QString firstWords(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    int words = 0;
    qsizetype position = 0;
    while ((position = finder.toNextBoundary()) != -1) {
        // A boundary that ends an item closes a word; blanks and punctuation end no item.
        if (finder.boundaryReasons().testFlag(QTextBoundaryFinder::EndOfItem) && ++words == count)
            return text.left(position);
    }
    return text;
}

} // namespace kovela
