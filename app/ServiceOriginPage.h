#pragma once

#include <QElapsedTimer>
#include <QUrl>
#include <QWebEnginePage>

class QWebEngineNewWindowRequest;

namespace kovela {

// True when url has the scheme, host and port of the calendar service's web base URL.
bool isServiceOrigin(const QUrl &url);

// A page that keeps to the calendar service's pages. The embedded engine is meant for trusted content only, so
// a navigation the user starts away from the service (a link followed, a form sent, a new window), in the page or
// in one of its frames, goes to the user's default browser instead: web addresses only, other schemes are dropped.
// A navigation away that the page's script starts by itself goes nowhere and is reported once on the console.
// Frames load the content the page embeds; the application's own loads are left alone.
class ServiceOriginPage : public QWebEnginePage
{
    Q_OBJECT
public:
    ServiceOriginPage(QWebEngineProfile *profile, QObject *parent);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void newWindowRequested(QWebEngineNewWindowRequest &request);
    // True, once, when the user pressed a key or a button in this page's view a moment ago.
    bool takeUserActivation();
    void refuse(const QUrl &url);

    QElapsedTimer m_userInput;
    // Whether the user started the last navigation of the main frame, and of a frame: a redirect inherits it.
    bool m_mainFrameByUser = false;
    bool m_frameByUser = false;
    bool m_refusalReported = false;
};

} // namespace kovela
