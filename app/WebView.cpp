#include "WebView.h"

#include "Console.h"
#include "Defaults.h"
#include "ServiceConfig.h"
#include "ServiceOriginPage.h"

#include <QCoreApplication>
#include <QTimer>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <chrono>

namespace kovela {

namespace {

using namespace std::chrono_literals;

QString g_storagePath;
QWebEngineView *g_view = nullptr;
QWebEngineProfile *g_profile = nullptr;
QTimer *g_loadTimeout = nullptr;
Coordinator *g_coordinator = nullptr;

// The view itself stays for the whole process; its page must go before the profile, and both before
// the web engine shuts down with the application object.
void releaseSharedPage()
{
    delete g_view->page();
    delete g_profile;
    g_profile = nullptr;
}

} // namespace

QTimer *makeLoadTimeout(QWebEngineView *view)
{
    auto *timeout = new QTimer(view);
    timeout->setSingleShot(true);
    timeout->setInterval(60s);
    QObject::connect(timeout, &QTimer::timeout, view, &QWebEngineView::stop);
    QObject::connect(view, &QWebEngineView::loadFinished, timeout, &QTimer::stop);
    return timeout;
}

void setWebStoragePathForTesting(const QString &path)
{
    g_storagePath = path;
}

QWebEngineView *sharedWebView()
{
    if (g_view)
        return g_view;
    g_profile = new QWebEngineProfile(QStringLiteral("kovela"));
    if (!g_storagePath.isEmpty()) {
        g_profile->setPersistentStoragePath(g_storagePath + QStringLiteral("/storage"));
        g_profile->setCachePath(g_storagePath + QStringLiteral("/cache"));
    }
    g_view = new QWebEngineView;
    g_view->setPage(new ServiceOriginPage(g_profile, g_view));

    g_loadTimeout = makeLoadTimeout(g_view);

    QObject::connect(g_view, &QWebEngineView::loadStarted, g_view, [] {
        if (g_coordinator)
            g_coordinator->didStartProvisionalNavigation();
    });
    // A failed navigation is not reported: the loading state stays until a later one finishes.
    QObject::connect(g_view, &QWebEngineView::loadFinished, g_view, [](bool ok) {
        if (ok && g_coordinator)
            g_coordinator->didFinishNavigation();
    });
    qAddPostRoutine(releaseSharedPage);
    return g_view;
}

QWebEngineProfile *sharedWebProfile()
{
    sharedWebView();
    return g_profile;
}

void loadInSharedWebView(const QUrl &url)
{
    // Without a service configuration the stored calendar is not to be reached (the run command's local service is
    // usually gone): the engine's error page would only stand behind the configuration alert, in English.
    if (!serviceConfig())
        return;
    QWebEngineView *view = sharedWebView();
    view->load(url);
    g_loadTimeout->start();
}

Coordinator::Coordinator(WebView parent) : m_parent(std::move(parent)) {}

Coordinator::~Coordinator()
{
    if (g_coordinator == this)
        g_coordinator = nullptr;
}

void Coordinator::didStartProvisionalNavigation()
{
    consolePrint("didStartProvisionalNavigation");
    m_parent.isLoading.set(true);
}

void Coordinator::didFinishNavigation()
{
    consolePrint("didFinish");
    m_parent.isLoading.set(false);
}

Coordinator *WebView::makeCoordinator() const
{
    return new Coordinator(*this);
}

QWebEngineView *WebView::makeNSView(Coordinator *coordinator) const
{
    consolePrint("MAKE Webview");
    const std::optional<QString> stored = userUrl();
    QUrl url;
    if (stored) {
        url = QUrl(*stored);
        consolePrint(url.toString(QUrl::FullyEncoded));
    }
    QWebEngineView *view = sharedWebView();
    g_coordinator = coordinator;
    if (url.isValid())
        loadInSharedWebView(url);
    return view;
}

void WebView::updateNSView() const
{
    if (!reload.get())
        return;
    consolePrint("RELOAD Webview");
    const std::optional<QString> stored = userUrl();
    if (!stored)
        return;
    consolePrint("must reload");
    QUrl url(*stored);
    const QString day = date.get();
    if (!day.isEmpty()) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("date"), day);
        url.setQuery(query);
    }
    // A stored text that is no URL leaves the page as it is; the request is still reset.
    if (url.isValid())
        loadInSharedWebView(url);
    QMetaObject::invokeMethod(
        context,
        [reset = reload.set, clear = date.set] {
            reset(false);
            clear(QString());
        },
        Qt::QueuedConnection);
}

} // namespace kovela
