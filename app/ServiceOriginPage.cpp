#include "ServiceOriginPage.h"

#include "ServiceConfig.h"
#include "UrlOpener.h"

#include <QWebEngineNewWindowRequest>

namespace kovela {

namespace {

bool isWebAddress(const QUrl &url)
{
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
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
    connect(this, &QWebEnginePage::newWindowRequested, this, &ServiceOriginPage::newWindowRequested);
}

bool ServiceOriginPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (!isMainFrame || type == NavigationTypeTyped || isServiceOrigin(url))
        return true;
    openWebAddress(url);
    return false;
}

QWebEnginePage *ServiceOriginPage::createWindow(WebWindowType)
{
    return nullptr;
}

void ServiceOriginPage::newWindowRequested(QWebEngineNewWindowRequest &request)
{
    // Pop-ups a script opens by itself are dropped; a link the user follows opens in the browser.
    if (request.isUserInitiated())
        openWebAddress(request.requestedUrl());
}

} // namespace kovela
