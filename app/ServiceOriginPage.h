#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QUrl>
#include <QWebEnginePage>

#include <chrono>

class QWebEngineNewWindowRequest;

namespace kovela {

// True when url has the scheme, host and port of the calendar service's web base URL.
bool isServiceOrigin(const QUrl &url);

// A page that keeps to the calendar service's pages. The embedded engine is meant for trusted content only, so
// a navigation the user starts away from the service (the link pressed, in the page or in one of its frames, or
// a new window), goes to the user's default browser instead: web addresses only, other schemes are dropped.
// A navigation away that a script starts by itself goes nowhere from the page (reported once on the console);
// a frame may show it. The application's own loads are left alone.
class ServiceOriginPage : public QWebEnginePage
{
    Q_OBJECT
public:
    ServiceOriginPage(QWebEngineProfile *profile, QObject *parent);

    // How long after it started a navigation of the main frame still lends the user's right to its redirects.
    static constexpr std::chrono::milliseconds defaultRedirectBound{15000};
    // For all pages; tests shorten it rather than wait.
    static void setRedirectBound(std::chrono::milliseconds bound);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void newWindowRequested(QWebEngineNewWindowRequest &request);
    void linkHovered(const QString &url);
    bool userActivationIsRecent() const;
    // True, once, when the user pressed a key or a button in this page's view a moment ago.
    bool takeUserActivation();
    // True, once, when url is the link the user pressed on (or the key on) a moment ago.
    bool takeUserLink(const QUrl &url);
    void refuse(const QUrl &url);

    // Where the history stands: a navigation that commits adds an entry, or renews the one it replaces.
    struct HistoryMark
    {
        int index = -1;
        int count = 0;
        QDateTime visited;
        bool operator==(const HistoryMark &) const = default;
    };
    HistoryMark historyMark() const;

    // What the engine last reported under the pointer or with the keyboard focus, in any frame; empty for none.
    QUrl m_hoveredLink;
    // The same when the pointer brought it.
    QUrl m_pointerLink;
    QElapsedTimer m_pointerMoved;
    QElapsedTimer m_userInput;
    QUrl m_linkAtUserInput;
    // The main frame's navigations come one after another: a redirect belongs to the last one accepted.
    bool m_mainFrameByUser = false;
    QElapsedTimer m_mainFrameStarted;
    HistoryMark m_mainFrameHistory;
    bool m_refusalReported = false;
};

} // namespace kovela
