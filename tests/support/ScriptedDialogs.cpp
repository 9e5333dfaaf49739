/*
 * Replaces the dialog presenter for the lifetime of the object: the constructor saves the current
 * presenter and installs this one, and the destructor reinstates it. alert and confirm both go
 * through show, which takes the next queued answer, records the dialog and runs the optional hook
 * before returning that answer.
 */
#include "ScriptedDialogs.h"

namespace kovela::test {

ScriptedDialogs::ScriptedDialogs() : m_previous(dialogPresenter())
{
    setDialogPresenter(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    setDialogPresenter(m_previous);
}

void ScriptedDialogs::setNextAnswer(bool firstButton)
{
    m_answers.enqueue(firstButton);
}

void ScriptedDialogs::setNextAnswers(const QList<bool> &answers)
{
    for (bool answer : answers)
        m_answers.enqueue(answer);
}

void ScriptedDialogs::setOnShown(std::function<void(const Shown &)> hook)
{
    m_onShown = std::move(hook);
}

void ScriptedDialogs::clear()
{
    m_shown.clear();
    m_answers.clear();
}

bool ScriptedDialogs::alert(const QString &title, const QString &message, const QString &button)
{
    return show(Kind::alert, title, message, {button});
}

bool ScriptedDialogs::confirm(const QString &title, const QString &message, const QString &button)
{
    return show(Kind::confirm, title, message, {button, QStringLiteral("Annuler")});
}

bool ScriptedDialogs::show(Kind kind, const QString &title, const QString &message, const QStringList &buttons)
{
    // An empty queue answers true, the first button, so dialogs the test did not script are
    // accepted.
    const bool answer = m_answers.isEmpty() ? true : m_answers.dequeue();
    const Shown dialog{kind, title, message, buttons, answer};
    m_shown.append(dialog);
    if (m_onShown)
        m_onShown(dialog);
    return answer;
}

} // namespace kovela::test
