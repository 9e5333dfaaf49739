/*
 * Drives the local Dropbox service through the OAuth sign-in a client performs: the authorize
 * page, the token endpoint's code and refresh exchanges, revocation, and keeping tokens across a
 * restart. Before each test a fresh service is started, and hosts() points the client helpers at
 * its URLs. Token requests go through postForm(), which waits for the reply and returns its status
 * and JSON body. The data-driven tests change one field of a correct request per row and check
 * that the service refuses it with the expected error.
 */
#include "BrowserStep.h"
#include "DropboxOAuth.h"
#include "DropboxService.h"
#include "ResultWaiter.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

using namespace kovela;
using namespace Qt::StringLiterals;

namespace {

// Status and JSON body of one token-endpoint reply; status stays 0 and the body empty when no
// reply arrived in time.
struct Answer
{
    int status = 0;
    QJsonObject body;
};

} // namespace

// The local service's sign-in routes refuse what Dropbox refuses, so the client's sign-in is checked for real.
class TestDropboxService : public QObject
{
    Q_OBJECT

private:
    // Rebuilt by init() before each test function, so codes, tokens and revocations do not carry
    // over between tests.
    std::unique_ptr<DropboxService> m_service;
    QNetworkAccessManager m_manager;

    // Every host the client helpers use comes from the running service, so authorize and token
    // requests reach it on its local port; the API URL fills both the first and the last slot.
    DropboxHosts hosts() const
    {
        return DropboxHosts{m_service->apiUrl(), m_service->contentUrl(), m_service->authorizeUrl(),
                            m_service->apiUrl()};
    }

    // Each value is percent-encoded before it goes into the query, and the query is written fully
    // encoded, so characters such as '+', '&' or '=' in a code or verifier reach the server as
    // data rather than as separators.
    Answer postForm(const QList<std::pair<QString, QString>> &fields)
    {
        QUrlQuery form;
        for (const auto &[name, value] : fields)
            form.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        QNetworkRequest request(m_service->apiUrl().resolved(QUrl(u"/oauth2/token"_s)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QNetworkReply *reply = m_manager.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // QSignalSpy::wait gives up after its default time-out; the empty Answer (status 0) then
        // fails the caller's comparisons instead of hanging the test.
        if (!finished.wait())
            return {};
        // Deferred deletion keeps the reply readable for the status and body read just below.
        reply->deleteLater();
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                QJsonDocument::fromJson(reply->readAll()).object()};
    }

private Q_SLOTS:
    void init()
    {
        // The service is built on the namespaces folder of the test data and must start before any
        // request is sent.
        m_service = std::make_unique<DropboxService>(QStringLiteral(KOVELA_TEST_DATA "/dropbox/namespaces"));
        QVERIFY(m_service->start());
    }

    // Each row replaces one query item of the URL the app builds; an empty value removes the item
    // altogether. Only the unchanged URL may be redirected.
    void authorizePage_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("redirects");

        QTest::newRow("as the app asks") << QString() << QString() << true;
        QTest::newRow("another app key") << u"client_id"_s << u"otherappkey1234"_s << false;
        QTest::newRow("another redirect") << u"redirect_uri"_s << u"https://evil.example/"_s << false;
        QTest::newRow("plain challenge") << u"code_challenge_method"_s << u"plain"_s << false;
        QTest::newRow("no state") << u"state"_s << QString() << false;
    }

    void authorizePage()
    {
        QFETCH(QString, item);
        QFETCH(QString, value);
        QFETCH(bool, redirects);

        // The challenge comes from a fresh verifier, and state "s1" is what the redirect must echo
        // back.
        QUrl page = dropboxAuthorizeUrl(hosts(), m_service->appKey(), codeChallenge(makeCodeVerifier()), u"s1"_s);
        if (!item.isEmpty()) {
            QUrlQuery query(page);
            query.removeAllQueryItems(item);
            if (!value.isEmpty())
                query.addQueryItem(item, QString::fromLatin1(QUrl::toPercentEncoding(value)));
            page.setQuery(query);
        }
        // An invalid or empty URL from the helper means the page refused to redirect.
        const QUrl redirect = test::authorizationRedirect(page);
        QCOMPARE(redirect.isValid() && !redirect.isEmpty(), redirects);
        if (redirects) {
            // With the query stripped, the redirect must be exactly the app's redirect URI.
            QCOMPARE(redirect.adjusted(QUrl::RemoveQuery), QUrl(dropboxRedirectUri(m_service->appKey())));
            QCOMPARE(QUrlQuery(redirect).queryItemValue(u"state"_s), u"s1"_s);
            QVERIFY(QUrlQuery(redirect).queryItemValue(u"code"_s).startsWith(u"ac.kovela-local."_s));
        }
    }

    // Each failing row changes one form field and names the OAuth error expected: a mismatched
    // code, verifier or redirect gives invalid_grant, a wrong app key invalid_client.
    void tokenEndpointChecksTheExchange_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");

        QTest::newRow("as the app sends it") << QString() << QString() << QString();
        QTest::newRow("another verifier") << u"code_verifier"_s << makeCodeVerifier() << u"invalid_grant"_s;
        QTest::newRow("another redirect")
            << u"redirect_uri"_s << u"db-kovelalocaltest://2/other"_s << u"invalid_grant"_s;
        QTest::newRow("another app key") << u"client_id"_s << u"otherappkey1234"_s << u"invalid_client"_s;
        QTest::newRow("unknown code") << u"code"_s << u"ac.kovela-local.made-up"_s << u"invalid_grant"_s;
    }

    void tokenEndpointChecksTheExchange()
    {
        QFETCH(QString, item);
        QFETCH(QString, value);
        QFETCH(QString, error);

        // A real code is obtained through the authorize page first, bound to this verifier's
        // challenge and the app's redirect URI.
        const QString verifier = makeCodeVerifier();
        const QUrl redirect = test::authorizationRedirect(
            dropboxAuthorizeUrl(hosts(), m_service->appKey(), codeChallenge(verifier), u"s1"_s));
        QList<std::pair<QString, QString>> form{{u"grant_type"_s, u"authorization_code"_s},
                                                {u"code"_s, QUrlQuery(redirect).queryItemValue(u"code"_s)},
                                                {u"client_id"_s, m_service->appKey()},
                                                {u"redirect_uri"_s, dropboxRedirectUri(m_service->appKey())},
                                                {u"code_verifier"_s, verifier}};
        // Only the field named by the row is swapped; the first row's empty item matches none.
        for (auto &field : form) {
            if (field.first == item)
                field.second = value;
        }

        const Answer answer = postForm(form);
        // A refusal must be 400 with the expected error name and must carry no access token.
        if (!error.isEmpty()) {
            QCOMPARE(answer.status, 400);
            QCOMPARE(answer.body.value(u"error"_s).toString(), error);
            QVERIFY(!answer.body.contains(u"access_token"_s));
            return;
        }
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.body.value(u"access_token"_s).toString().startsWith(u"sl.kovela-local."_s));
        // expires_in must equal the lifetime the service reports.
        QCOMPARE(answer.body.value(u"expires_in"_s).toInt(), m_service->accessTokenLifetime());
        const QString refreshToken = answer.body.value(u"refresh_token"_s).toString();
        QVERIFY(refreshToken.startsWith(u"rt.kovela-local."_s));

        // A code serves once; the refresh token gives new access tokens until it is revoked.
        QCOMPARE(postForm(form).body.value(u"error"_s).toString(), u"invalid_grant"_s);
        // A refresh sends only the grant type, the refresh token and the app key; no code,
        // verifier or redirect.
        const QList<std::pair<QString, QString>> refresh{{u"grant_type"_s, u"refresh_token"_s},
                                                         {u"refresh_token"_s, refreshToken},
                                                         {u"client_id"_s, m_service->appKey()}};
        const Answer renewed = postForm(refresh);
        QCOMPARE(renewed.status, 200);
        // The renewed access token must differ from the first, and no new refresh token is issued,
        // so the original one stays in use until revoked.
        QVERIFY(renewed.body.value(u"access_token"_s) != answer.body.value(u"access_token"_s));
        QVERIFY(!renewed.body.contains(u"refresh_token"_s));
        m_service->revokeRefreshTokens();
        QCOMPARE(postForm(refresh).body.value(u"error"_s).toString(), u"invalid_grant"_s);
    }

    void tokensOutliveARestart()
    {
        // The folder and the token file in it are removed when this test function returns.
        QTemporaryDir folder;
        const QString state = folder.filePath(u"tokens.json"_s);
        QVERIFY(m_service->keepTokensIn(state));
        const QString verifier = makeCodeVerifier();
        const QUrl redirect = test::authorizationRedirect(
            dropboxAuthorizeUrl(hosts(), m_service->appKey(), codeChallenge(verifier), u"s1"_s));
        const Answer tokens = postForm({{u"grant_type"_s, u"authorization_code"_s},
                                        {u"code"_s, QUrlQuery(redirect).queryItemValue(u"code"_s)},
                                        {u"client_id"_s, m_service->appKey()},
                                        {u"redirect_uri"_s, dropboxRedirectUri(m_service->appKey())},
                                        {u"code_verifier"_s, verifier}});
        const QString accessToken = tokens.body.value(u"access_token"_s).toString();
        QVERIFY(!accessToken.isEmpty());

        // Another run of the service knows it; the file holds fingerprints, not tokens.
        m_service = std::make_unique<DropboxService>(QStringLiteral(KOVELA_TEST_DATA "/dropbox/namespaces"));
        QVERIFY(m_service->start());
        // Loading the file the first service wrote is what lets this new service accept the access
        // token issued before.
        QVERIFY(m_service->keepTokensIn(state));
        test::ResultWaiter<DropboxAccount> account;
        // The account call is asynchronous; QTRY_VERIFY spins the event loop until the waiter
        // holds a result or its time-out passes.
        DropboxClient(accessToken, hosts()).getCurrentAccount(account.callback());
        QTRY_VERIFY(account.result);
        QVERIFY(account.result->ok());
        QFile file(state);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray kept = file.readAll();
        // Neither raw token may appear anywhere in the file's bytes.
        QVERIFY(!kept.contains(accessToken.toUtf8()));
        QVERIFY(!kept.contains(tokens.body.value(u"refresh_token"_s).toString().toUtf8()));
    }
};

QTEST_GUILESS_MAIN(TestDropboxService)
#include "tst_dropboxservice.moc"
