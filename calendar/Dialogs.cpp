#include "Dialogs.h"

#include <QList>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace kovela {

namespace {

DialogPresenter *installedPresenter = nullptr;

// Longer messages would push the buttons off the screen.
constexpr int confirmWordLimit = 200;
// Dialog texts often come from outside (an imported event's summary, location, description): a few lines of
// title and a few screens of message are all a dialog can show, and laying out more blocks the window.
constexpr qsizetype titleCharacterLimit = 120;
constexpr qsizetype messageCharacterLimit = 4000;

// text, or its first limit characters followed by an ellipsis; a surrogate pair is never split.
QString cutToLength(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype end = limit;
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end) + QChar(0x2026);
}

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
    return installedPresenter->alert(cutToLength(title, titleCharacterLimit),
                                     cutToLength(message, messageCharacterLimit), buttonTitle);
}

bool showConfirm(const QString &title, const QString &message, const QString &buttonTitle)
{
    if (!installedPresenter)
        return false;
    return installedPresenter->confirm(cutToLength(title, titleCharacterLimit),
                                       firstWords(cutToLength(message, messageCharacterLimit), confirmWordLimit),
                                       buttonTitle);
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
