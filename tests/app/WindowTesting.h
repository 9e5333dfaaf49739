#pragma once

#include "WebView.h"

#include <QObject>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace kovela::test {

// Generous: the web engine starts slowly on a loaded machine, and a QTRY returns as soon as its condition holds.
constexpr int pageTimeout = 60000;

// The value of a test's own expression in view's page.
inline QVariant pageValue(QWebEngineView *view, const QString &expression)
{
    QVariant value;
    bool done = false;
    view->page()->runJavaScript(expression, [&](const QVariant &result) {
        value = result;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, pageTimeout))
        qWarning("page script did not answer: %s", qPrintable(expression));
    return value;
}

// The value of a test's own expression in the calendar page.
inline QVariant pageValue(const QString &expression)
{
    return pageValue(sharedWebView(), expression);
}

// Runs the event loop until what is queued now, and what that queues in turn, has run.
inline void drainEventLoop(QObject *context)
{
    for (int round = 0; round < 3; ++round) {
        bool reached = false;
        QMetaObject::invokeMethod(
            context, [&reached] { reached = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(reached);
    }
}

} // namespace kovela::test
