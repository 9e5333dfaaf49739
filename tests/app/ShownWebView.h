#pragma once

#include "PrefWebView.h"
#include "WebView.h"
#include "WindowTesting.h"

#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

#include <memory>

namespace kovela::test {

// The link the engine last reported under the pointer or with the keyboard focus in view's page. The engine
// reports changes only: tracking starts at the first call and lasts as long as the page.
inline QUrl hoveredLink(QWebEngineView *view)
{
    QWebEnginePage *page = view->page();
    if (!page->property("testTracksHover").toBool()) {
        page->setProperty("testTracksHover", true);
        QObject::connect(page, &QWebEnginePage::linkHovered, page,
                         [page](const QString &url) { page->setProperty("testHoveredLink", QUrl(url)); });
    }
    return page->property("testHoveredLink").toUrl();
}

// One of the two web views, on screen with a page of the test loaded.
struct ShownView
{
    WebViewModel model{QString()};
    std::unique_ptr<PrefWebView> settings;
    QWebEngineView *view = nullptr;

    ~ShownView()
    {
        if (!settings && view)
            view->hide();
    }
};

// Loads start into the shared view, else into a settings view of its own, and shows it once title is on screen.
inline void showView(ShownView &shown, bool shared, const QUrl &start, const QString &title)
{
    if (shared) {
        shown.view = sharedWebView();
        QSignalSpy finished(shown.view, &QWebEngineView::loadFinished);
        loadInSharedWebView(start);
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), pageTimeout);
    } else {
        shown.model.setLink(start.toString());
        shown.settings = std::make_unique<PrefWebView>(&shown.model);
        shown.view = shown.settings->webView();
    }
    hoveredLink(shown.view);
    QWidget *window = shared ? static_cast<QWidget *>(shown.view) : shown.settings.get();
    window->resize(600, 400);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_COMPARE_WITH_TIMEOUT(shown.view->title(), title, pageTimeout);
}

// The user's mouse moves to at in view, and clicks there when click is set. Through the view's window, as the
// desktop's input arrives: the engine then sees moves and clicks in the order and times they were made.
inline void mouseAt(QWebEngineView *view, const QPoint &at, bool click)
{
    QWindow *window = view->window()->windowHandle();
    const QPoint pos = view->mapTo(view->window(), at);
    QTest::mouseMove(window, pos);
    if (click)
        QTest::mouseClick(window, Qt::LeftButton, {}, pos);
}

// The user moves the pointer to the link at at and rests there until the engine has seen it.
inline void restOnLink(QWebEngineView *view, const QPoint &at, const QUrl &link)
{
    // A pixel to and fro: the desktop drops a move to where the pointer already is.
    int step = 0;
    const auto resting = [&] {
        mouseAt(view, at + QPoint(step++ % 2, 0), false);
        return hoveredLink(view) == link;
    };
    QTRY_VERIFY_WITH_TIMEOUT(resting(), pageTimeout);
}

// The user rests the pointer on the link at at until the engine has seen it, and clicks. With no link, the user
// clicks there at once.
inline void clickLinkAt(QWebEngineView *view, const QPoint &at, const QUrl &link)
{
    if (!link.isEmpty())
        restOnLink(view, at, link);
    mouseAt(view, at, true);
}

// A real click of the user on the element with that id, a link or not, in the page of the main frame; resting
// on a link first unless hurried.
inline void clickElement(QWebEngineView *view, const QString &id, bool hurried = false)
{
    const QVariantList box =
        pageValue(view, QStringLiteral("(function () { var e = document.getElementById('") + id +
                            QStringLiteral("'); var r = e.getBoundingClientRect();"
                                           " return [r.x + 5, r.y + r.height / 2, e.href || '']; })()"))
            .toList();
    QCOMPARE(box.size(), 3);
    clickLinkAt(view, QPoint(box.at(0).toInt(), box.at(1).toInt()), hurried ? QUrl() : QUrl(box.at(2).toString()));
}

} // namespace kovela::test
