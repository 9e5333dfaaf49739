/*
 * Keeps a WebViewModel in step with an embedded web view. Each model setter goes through
 * assignState with its change signal. ModelWebView connects the view's finished loads to a
 * Coordinator, which copies the page's title and URL into the model and injects the settings
 * style. PrefWebView puts a view on a ServiceOriginPage, builds the coordinator before makeNSView
 * needs it, and parents it to the view.
 */
#include "PrefWebView.h"

#include "AssignState.h"
#include "PageScripts.h"
#include "ServiceOriginPage.h"
#include "WebView.h"

#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace kovela {

WebViewModel::WebViewModel(const QString &link, QObject *parent) : QObject(parent), m_link(link) {}

void WebViewModel::setLink(const QString &value)
{
    assignState(this, m_link, value, &WebViewModel::linkChanged);
}

void WebViewModel::setDidFinishLoading(bool value)
{
    assignState(this, m_didFinishLoading, value, &WebViewModel::didFinishLoadingChanged);
}

void WebViewModel::setPageTitle(const QString &value)
{
    assignState(this, m_pageTitle, value, &WebViewModel::pageTitleChanged);
}

ModelWebView::Coordinator::Coordinator(WebViewModel *model, QObject *parent) : QObject(parent), m_viewModel(model) {}

void ModelWebView::Coordinator::didFinishNavigation(QWebEngineView *webView)
{
    // Title and link are stored before didFinishLoading turns true, so code reacting to that
    // change already finds both in the model.
    m_viewModel->setPageTitle(webView->title());
    m_viewModel->setLink(webView->url().toString(QUrl::FullyEncoded));
    m_viewModel->setDidFinishLoading(true);
    // This runs after every successful load, so each settings page the user reaches gets the
    // style, not just the first one.
    webView->page()->runJavaScript(settingsPageStyleScript());
}

ModelWebView::Coordinator *ModelWebView::makeCoordinator() const
{
    return new Coordinator(viewModel);
}

QWebEngineView *ModelWebView::makeNSView(Coordinator *coordinator) const
{
    // A failed navigation leaves the model as it was.
    QObject::connect(webView, &QWebEngineView::loadFinished, coordinator, [coordinator, view = webView](bool ok) {
        if (ok)
            coordinator->didFinishNavigation(view);
    });
    const QUrl url(viewModel->link());
    // An invalid or empty link, such as "", returns the blank view without loading anything or
    // starting the timeout.
    if (!url.isValid() || url.isEmpty())
        return webView;
    QTimer *timeout = makeLoadTimeout(webView);
    webView->load(url);
    timeout->start();
    return webView;
}

QString settingsPageStyleScript()
{
    return styleScript(QStringLiteral(".btn__state-green { display: none }"));
}

PrefWebView::PrefWebView(WebViewModel *model, QWidget *parent)
    : QWidget(parent), m_model(model), m_webView(new QWebEngineView(this))
{
    m_webView->setPage(new ServiceOriginPage(sharedWebProfile(), m_webView));
    const ModelWebView representable{m_model, m_webView};
    ModelWebView::Coordinator *coordinator = representable.makeCoordinator();
    // Parented to the web view, the coordinator is deleted with it, so the loadFinished connection
    // never outlives its receiver.
    coordinator->setParent(m_webView);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(representable.makeNSView(coordinator));
}

} // namespace kovela
