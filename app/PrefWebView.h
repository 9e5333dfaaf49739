#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

class QWebEngineView;

namespace kovela {

// One embedded page: the URL to load (then the URL of every page that finished loading), whether a page has
// finished loading, and the title of the last one.
class WebViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString link READ link WRITE setLink NOTIFY linkChanged)
    Q_PROPERTY(bool didFinishLoading READ didFinishLoading WRITE setDidFinishLoading NOTIFY didFinishLoadingChanged)
    Q_PROPERTY(QString pageTitle READ pageTitle WRITE setPageTitle NOTIFY pageTitleChanged)

public:
    explicit WebViewModel(const QString &link, QObject *parent = nullptr);

    QString link() const { return m_link; }
    bool didFinishLoading() const { return m_didFinishLoading; }
    QString pageTitle() const { return m_pageTitle; }

    void setLink(const QString &value);
    void setDidFinishLoading(bool value);
    void setPageTitle(const QString &value);

Q_SIGNALS:
    void linkChanged(const QString &value);
    void didFinishLoadingChanged(bool value);
    void pageTitleChanged(const QString &value);

private:
    QString m_link;
    bool m_didFinishLoading = false;
    QString m_pageTitle;
};

// Puts a web view on screen, loads the model's link into it once, and keeps the model up to date.
struct ModelWebView
{
    WebViewModel *viewModel;
    QWebEngineView *webView;

    // Follows the web view's navigations on behalf of the model.
    class Coordinator : public QObject
    {
    public:
        explicit Coordinator(WebViewModel *model, QObject *parent = nullptr);
        // Describes the page that finished in the model and hides the page's green state buttons.
        void didFinishNavigation(QWebEngineView *webView);

    private:
        WebViewModel *m_viewModel;
    };

    // Owned by the caller.
    Coordinator *makeCoordinator() const;
    // Reports webView's finished navigations to coordinator and loads the model's link (60 s at most).
    QWebEngineView *makeNSView(Coordinator *coordinator) const;
    // Later changes of the model are not loaded.
    void updateNSView() const {}
};

// The style put into every settings page.
QString settingsPageStyleScript();

// The calendar service's settings pages, in a web view of their own that the calendar's scripts never reach. It
// shares the calendar view's profile, so the service's session and cookies are the same in both and outlive the
// sheet.
class PrefWebView : public QWidget
{
    Q_OBJECT
public:
    explicit PrefWebView(WebViewModel *model, QWidget *parent = nullptr);

    WebViewModel *model() const { return m_model; }
    QWebEngineView *webView() const { return m_webView; }

private:
    WebViewModel *m_model;
    QWebEngineView *m_webView;
};

} // namespace kovela
