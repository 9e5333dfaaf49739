#pragma once

#include "Binding.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QTimer;
class QWebEngineProfile;
class QWebEngineView;

namespace kovela {

// The one web view that shows the calendar for the whole process, created on first use (main thread) and
// never replaced. It uses a persistent named profile so the service's cookies survive a restart.
QWebEngineView *sharedWebView();

// The shared web view's profile (made with the view on first use). Other views of the service's pages use it too,
// so they share its cookies and storage.
QWebEngineProfile *sharedWebProfile();

// Tests keep the profile's cookies and cache in a folder of their own; call before the first sharedWebView().
void setWebStoragePathForTesting(const QString &path);

// A timer owned by view that stops its load when it fires and stops itself when a load finishes: started with
// each load, a load still running after 60 s is stopped.
QTimer *makeLoadTimeout(QWebEngineView *view);

// Loads url into the shared web view; a load still running after 60 s is stopped. Nothing is loaded while the
// service configuration is incomplete.
void loadInSharedWebView(const QUrl &url);

class Coordinator;

// Puts the shared web view into the window, loads the user's calendar and reloads it on request.
struct WebView
{
    Binding<bool> isLoading;
    Binding<bool> reload;
    Binding<QString> date;
    // Owner of the bound states; queued steps are dropped once it is gone.
    QPointer<QObject> context;

    // The coordinator is owned by the caller (parent it to the view that holds the states).
    Coordinator *makeCoordinator() const;
    // Makes coordinator the navigation reporter of the shared web view and loads the stored calendar URL.
    QWebEngineView *makeNSView(Coordinator *coordinator) const;
    // Called whenever the bound states change; reloads the calendar (at date, when set) while reload is true.
    void updateNSView() const;
};

// Reports the shared web view's navigations to the WebView it was made from.
class Coordinator : public QObject
{
    Q_OBJECT
public:
    explicit Coordinator(WebView parent);
    ~Coordinator() override;

    void didStartProvisionalNavigation();
    void didFinishNavigation();

private:
    WebView m_parent;
};

} // namespace kovela
