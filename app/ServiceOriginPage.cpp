#include "ServiceOriginPage.h"

#include "Console.h"
#include "ServiceConfig.h"
#include "UrlOpener.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWebEngineHistory>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace kovela {

namespace {

// As long as a browser lets a page act on a user's click or key press (its transient activation).
constexpr qint64 userActivationMs = 5000;

// How soon after the pointer moved the engine reports the link it moved onto, even on a busy machine.
constexpr qint64 pointerReportMs = 200;

std::chrono::milliseconds g_redirectBound = ServiceOriginPage::defaultRedirectBound;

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

// The engine reports links and navigations in the same canonical form; the encoding may still differ.
bool isSameLink(const QUrl &a, const QUrl &b)
{
    return a.isValid() && a.toString(QUrl::FullyEncoded) == b.toString(QUrl::FullyEncoded);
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

void ServiceOriginPage::setRedirectBound(std::chrono::milliseconds bound)
{
    g_redirectBound = bound;
}

ServiceOriginPage::ServiceOriginPage(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent)
{
    // The engine would otherwise hand links of schemes it does not know to the desktop by itself.
    settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    connect(this, &QWebEnginePage::newWindowRequested, this, &ServiceOriginPage::newWindowRequested);
    connect(this, &QWebEnginePage::linkHovered, this, &ServiceOriginPage::linkHovered);
    // The view's input goes to widgets the engine makes and replaces as it likes: watch it on its way.
    QCoreApplication::instance()->installEventFilter(this);
}

bool ServiceOriginPage::eventFilter(QObject *watched, QEvent *event)
{
    const bool pointerMove = event->type() == QEvent::MouseMove;
    if (!(pointerMove || isUserActivation(event)) || !watched->isWidgetType())
        return false;
    const QWebEngineView *view = QWebEngineView::forPage(this);
    const auto *widget = static_cast<const QWidget *>(watched);
    if (!view || (widget != view && !view->isAncestorOf(widget)))
        return false;
    if (pointerMove) {
        m_pointerMoved.start();
    } else {
        m_userInput.start();
        // A button takes the link under the pointer; a key the focused one, which the engine reports when the
        // pointer is over none.
        m_linkAtUserInput = event->type() == QEvent::KeyPress ? m_hoveredLink : m_pointerLink;
    }
    return false;
}

void ServiceOriginPage::linkHovered(const QString &url)
{
    m_hoveredLink = QUrl(url);
    // The engine reports a link that a frame's script focused the same way: only what follows the pointer is
    // under it.
    const bool followsPointer = m_pointerMoved.isValid() && m_pointerMoved.elapsed() < pointerReportMs;
    m_pointerLink = followsPointer ? m_hoveredLink : QUrl();
}

bool ServiceOriginPage::userActivationIsRecent() const
{
    return m_userInput.isValid() && m_userInput.elapsed() < userActivationMs;
}

bool ServiceOriginPage::takeUserActivation()
{
    const bool active = userActivationIsRecent();
    m_userInput.invalidate();
    return active;
}

bool ServiceOriginPage::takeUserLink(const QUrl &url)
{
    // Input in one frame gives no other frame the right to leave: only the link it landed on has it.
    if (!userActivationIsRecent() || !isSameLink(url, m_linkAtUserInput))
        return false;
    m_userInput.invalidate();
    return true;
}

bool ServiceOriginPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    bool byUser = false;
    switch (type) {
    case NavigationTypeTyped:
        // The application's own loads act for the user.
        byUser = true;
        break;
    case NavigationTypeRedirect:
        // A frame's redirect cannot be told from another frame's navigation: it acts for the frame alone. The
        // engine also reports a script's navigation during a load as a redirect: once the page is in, what
        // follows is its own.
        byUser = isMainFrame && m_mainFrameByUser && m_mainFrameStarted.isValid() &&
                 m_mainFrameStarted.elapsed() < g_redirectBound.count() && historyMark() == m_mainFrameHistory;
        break;
    case NavigationTypeLinkClicked:
    case NavigationTypeFormSubmitted:
        // A script's location change is reported as a link too.
        byUser = takeUserLink(url);
        break;
    default:
        break;
    }
    if (type == NavigationTypeTyped || isServiceOrigin(url)) {
        if (isMainFrame && type != NavigationTypeRedirect) {
            m_mainFrameByUser = byUser;
            m_mainFrameStarted.start();
            m_mainFrameHistory = historyMark();
        }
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

ServiceOriginPage::HistoryMark ServiceOriginPage::historyMark() const
{
    QWebEngineHistory *entries = history();
    return {entries->currentItemIndex(), entries->count(), entries->currentItem().lastVisited()};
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
