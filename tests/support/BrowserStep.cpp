/*
 * Fetches the page once without following redirects and returns its Location header, strictly
 * parsed; a reply still pending after ten seconds yields an empty URL.
 */
#include "BrowserStep.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace kovela::test {

QUrl authorizationRedirect(const QUrl &page)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(page);
    // The manual policy keeps the redirect answer itself, with its Location header.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    if (!reply->isFinished())
        return {};
    return QUrl::fromEncoded(reply->rawHeader("Location"), QUrl::StrictMode);
}

} // namespace kovela::test
