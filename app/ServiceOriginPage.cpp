#include "ServiceOriginPage.h"

#include "Console.h"
#include "ServiceConfig.h"
#include "UrlOpener.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace kovela {

namespace {

// As long as a browser lets a page act on a user's click or key press (its transient activation).
constexpr qint64 userActivationMs = 5000;

bool isWebAddress(const QUrl &url)
{
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

// What a frame may show: pages, and the documents the engine makes from the page's own content.
bool isFrameContent(const QUrl &url)
{
    static const QStringList local{QStringLiteral("about"), QStringLiteral("data"), QStringLiteral("blob")};
    return isWebAddress(url) || (url.isValid() && local.contains(url.scheme()));
}

int portOf(const QUrl &url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

void openWebAddress(const QUrl &url)
{
    if (isWebAddress(url))
        openUrl(url);
}

bool isUserActivation(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchEnd:
        return true;
    case QEvent::KeyPress:
        return static_cast<const QKeyEvent *>(event)->key() != Qt::Key_Escape;
    default:
        return false;
    }
}

} // namespace

bool isServiceOrigin(const QUrl &url)
{
    const ServiceConfig *config = serviceConfig();
    if (!config || !isWebAddress(url))
        return false;
    const QUrl base(config->webBaseUrl);
    // QUrl keeps scheme and host in lower case.
    return url.scheme() == base.scheme() && url.host() == base.host() && portOf(url) == portOf(base);
}

ServiceOriginPage::ServiceOriginPage(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent)
{
    // The engine would otherwise hand links of schemes it does not know to the desktop by itself.
    settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    connect(this, &QWebEnginePage::newWindowRequested, this, &ServiceOriginPage::newWindowRequested);
    // The view's input goes to widgets the engine makes and replaces as it likes: watch it on its way.
    QCoreApplication::instance()->installEventFilter(this);
}

bool ServiceOriginPage::eventFilter(QObject *watched, QEvent *event)
{
    if (isUserActivation(event) && watched->isWidgetType()) {
        const QWebEngineView *view = QWebEngineView::forPage(this);
        const auto *widget = static_cast<const QWidget *>(watched);
        if (view && (widget == view || view->isAncestorOf(widget)))
            m_userInput.start();
    }
    return false;
}

bool ServiceOriginPage::takeUserActivation()
{
    const bool active = m_userInput.isValid() && m_userInput.elapsed() < userActivationMs;
    m_userInput.invalidate();
    return active;
}

bool ServiceOriginPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    bool &lastByUser = isMainFrame ? m_mainFrameByUser : m_frameByUser;
    // The application's own loads act for the user, their redirects too.
    if (type == NavigationTypeTyped) {
        lastByUser = true;
        if (isMainFrame)
            m_refusalReported = false;
        return true;
    }
    // A script's location change is reported as a link too: only the user's own input tells them apart.
    if (type != NavigationTypeRedirect)
        lastByUser = (type == NavigationTypeLinkClicked || type == NavigationTypeFormSubmitted) && takeUserActivation();
    const bool byUser = lastByUser;
    if (isServiceOrigin(url)) {
        if (isMainFrame && byUser)
            m_refusalReported = false;
        return true;
    }
    if (byUser) {
        openWebAddress(url);
        return false;
    }
    if (!isMainFrame && isFrameContent(url))
        return true;
    refuse(url);
    return false;
}

void ServiceOriginPage::refuse(const QUrl &url)
{
    // A page that tries again and again is reported once, until the user or the application moves on.
    if (m_refusalReported)
        return;
    m_refusalReported = true;
    consolePrint("Navigation not started by the user refused:",
                 url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
                     .toString(QUrl::FullyEncoded));
}

QWebEnginePage *ServiceOriginPage::createWindow(WebWindowType)
{
    return nullptr;
}

void ServiceOriginPage::newWindowRequested(QWebEngineNewWindowRequest &request)
{
    // A link the user follows opens in the browser; pop-ups a script opens by itself are dropped.
    if (request.isUserInitiated() && takeUserActivation())
        openWebAddress(request.requestedUrl());
    else
        refuse(request.requestedUrl());
}

} // namespace kovela
