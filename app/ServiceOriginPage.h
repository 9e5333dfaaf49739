#pragma once

#include <QUrl>
#include <QWebEnginePage>

class QWebEngineNewWindowRequest;

namespace kovela {

// True when url has the scheme, host and port of the calendar service's web base URL.
bool isServiceOrigin(const QUrl &url);

// A page that keeps to the calendar service's pages. The embedded engine is meant for trusted content only, so
// a navigation the page makes away from the service, and every link asking for a new window, goes to the user's
// default browser instead (web addresses only; other schemes are dropped). The application's own loads are left
// alone.
class ServiceOriginPage : public QWebEnginePage
{
    Q_OBJECT
public:
    ServiceOriginPage(QWebEngineProfile *profile, QObject *parent);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    void newWindowRequested(QWebEngineNewWindowRequest &request);
};

} // namespace kovela
