#include "Dialogs.h"

#include <QList>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace kovela {

namespace {

DialogPresenter *installedPresenter = nullptr;

// Longer messages would push the buttons off the screen.
constexpr int confirmWordLimit = 200;

// A segment is a word when it holds a letter or a digit. Qt marks only alphabetic and numeric runs as
// items, which would leave ideographs and kana out; blanks and punctuation are no words either way.
bool isWord(QStringView segment)
{
    const QList<uint> characters = segment.toUcs4();
    return std::any_of(characters.cbegin(), characters.cend(),
                       [](uint character) { return QChar::isLetterOrNumber(char32_t(character)); });
}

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
    qsizetype start = 0;
    qsizetype end = 0;
    while ((end = finder.toNextBoundary()) != -1) {
        if (isWord(QStringView(text).sliced(start, end - start)) && ++words == count)
            return text.left(end);
        start = end;
    }
    return text;
}

} // namespace kovela
