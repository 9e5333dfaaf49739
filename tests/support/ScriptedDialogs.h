#pragma once

#include "DialogPresenter.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <functional>

namespace kovela::test {

// Dialog presenter for tests. While an instance lives it is the installed presenter (the previous one
// comes back when it goes). Every dialog shown is recorded; answers come from a queue, and when the
// queue is empty the first button is pressed.
//
//     ScriptedDialogs dialogs;
//     dialogs.setNextAnswer(false);          // the next dialog is answered "Annuler"
//     ... code under test ...
//     QCOMPARE(dialogs.shown().size(), 1);
//     QCOMPARE(dialogs.shown().at(0).message, u"…");
class ScriptedDialogs : public DialogPresenter
{
public:
    enum class Kind { alert, confirm };
    struct Shown
    {
        Kind kind;
        QString title;
        QString message;
        // The buttons in order: one for an alert, the given one then "Annuler" for a confirmation.
        QStringList buttons;
        // What the dialog answered (true: first button).
        bool answer;
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs &) = delete;
    ScriptedDialogs &operator=(const ScriptedDialogs &) = delete;

    // Queues the answer of the next dialog not yet answered (true: first button).
    void setNextAnswer(bool firstButton);
    void setNextAnswers(const QList<bool> &answers);
    // Answers still queued.
    qsizetype pendingAnswers() const { return m_answers.size(); }

    // Called while a dialog is open, before it answers: a modal dialog runs a nested event loop, so a
    // test may process events or check state here.
    void setOnShown(std::function<void(const Shown &dialog)> hook);

    const QList<Shown> &shown() const { return m_shown; }
    void clear();

    bool alert(const QString &title, const QString &message, const QString &button) override;
    bool confirm(const QString &title, const QString &message, const QString &button) override;

private:
    bool show(Kind kind, const QString &title, const QString &message, const QStringList &buttons);

    DialogPresenter *m_previous;
    QQueue<bool> m_answers;
    QList<Shown> m_shown;
    std::function<void(const Shown &)> m_onShown;
};

} // namespace kovela::test
