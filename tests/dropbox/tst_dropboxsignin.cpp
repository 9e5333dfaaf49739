/*
 * Drives the desktop sign-in of DropboxClientRegistry against the local DropboxService. It sets up
 * with an app key, hosts and an in-memory secret store, opens the authorize page through a
 * callback and hands the browser's redirect back, then checks the result, the token exchanges the
 * service saw, the stored tokens and the published client. Further tests cover a token kept from
 * an earlier run, refreshing expired access tokens, and when a failed refresh signs out. The
 * registry is static, so init and cleanup reset it, and setUp must run before a sign-in can start.
 */
#include "BrowserStep.h"
#include "DropboxClientRegistry.h"
#include "DropboxOAuth.h"
#include "DropboxService.h"
#include "DropboxTransport.h"
#include "FaultyHttpServer.h"
#include "MemorySecretStore.h"
#include "ResultWaiter.h"

#include <QTcpServer>
#include <QUrlQuery>
#include <QtTest>

using namespace kovela;
using namespace kovela::test;
using namespace Qt::StringLiterals;

namespace {

using Kind = DropboxSignInResult::Kind;

// What handleRedirectURL delivered: whether the callback ran, whether it had run before the call
// returned, and the result, empty when the URL is not a sign-in answer.
struct Outcome
{
    bool delivered = false;
    bool insideTheCall = false;
    std::optional<DropboxSignInResult> result;
};

} // namespace

class TestDropboxSignIn : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DropboxService> m_service;
    MemorySecretStore m_store;
    QList<QUrl> m_opened;
    QStringList m_observed;

    // The token endpoint is the fixture's API URL, so token exchanges land in the same request log
    // that requestsTo counts.
    DropboxHosts hosts() const
    {
        return DropboxHosts{m_service->apiUrl(), m_service->contentUrl(), m_service->authorizeUrl(),
                            m_service->apiUrl()};
    }
    QString storeKey() const { return u"dropbox-token-"_s + m_service->appKey(); }

    void setUp()
    {
        // Every secret the registry reports is kept, so tests can check the verifier and tokens
        // were reported.
        DropboxClientRegistry::setSecretObserver([this](const QString &secret) { m_observed << secret; });
        DropboxClientRegistry::setupWithAppKeyDesktop(m_service->appKey(), hosts(), &m_store);
    }

    QUrl startSignIn()
    {
        DropboxClientRegistry::authorizeFromControllerDesktop([this](const QUrl &url) { m_opened << url; });
        // An empty URL means nothing was opened, as happens before setUp.
        return m_opened.isEmpty() ? QUrl() : m_opened.last();
    }

    Outcome complete(const QUrl &redirect)
    {
        // Shared with the callback: a result that comes after a failed wait must not write into this frame.
        auto outcome = std::make_shared<Outcome>();
        DropboxClientRegistry::handleRedirectURL(redirect, [outcome](const std::optional<DropboxSignInResult> &r) {
            QVERIFY2(!outcome->delivered, "the result must come once");
            outcome->delivered = true;
            outcome->result = r;
        });
        // Read right after the call returns: true would mean the callback ran synchronously.
        outcome->insideTheCall = outcome->delivered;
        // QTRY_VERIFY returns from the enclosing function on failure, so it runs in a lambda,
        // which lets complete still return an Outcome.
        [&] { QTRY_VERIFY(outcome->delivered); }();
        return *outcome;
    }

    qsizetype requestsTo(const QString &route) const
    {
        return std::count_if(m_service->requests().cbegin(), m_service->requests().cend(),
                             [&route](const DropboxService::Request &r) { return r.route == route; });
    }

    void signInFully()
    {
        setUp();
        const Outcome outcome = complete(authorizationRedirect(startSignIn()));
        QVERIFY(outcome.result);
        QCOMPARE(outcome.result->kind, Kind::success);
        QVERIFY(DropboxClientRegistry::authorizedClient());
    }

private Q_SLOTS:
    void init()
    {
        // Each test starts from a reset registry and a fresh store, opened-page list,
        // observed-secret list and service.
        DropboxClientRegistry::resetForTesting();
        m_store = MemorySecretStore();
        m_opened.clear();
        m_observed.clear();
        m_service = std::make_unique<DropboxService>(QStringLiteral(KOVELA_TEST_DATA "/dropbox/namespaces"));
        QVERIFY(m_service->start());
    }

    void cleanup() { DropboxClientRegistry::resetForTesting(); }

    void authorizePageAsksForOfflineUserAccessWithPkce()
    {
        setUp();
        const QUrl page = startSignIn();
        QCOMPARE(page.adjusted(QUrl::RemoveQuery), m_service->authorizeUrl().resolved(QUrl(u"/oauth2/authorize"_s)));
        const QUrlQuery query(page);
        const auto item = [&query](const QString &name) { return query.queryItemValue(name, QUrl::FullyDecoded); };
        QCOMPARE(item(u"client_id"_s), m_service->appKey());
        QCOMPARE(item(u"response_type"_s), u"code"_s);
        QCOMPARE(item(u"redirect_uri"_s), u"db-kovelalocaltest://2/token"_s);
        QCOMPARE(item(u"code_challenge_method"_s), u"S256"_s);
        // 43 characters is an unpadded base64url SHA-256 digest, as S256 requires.
        QCOMPARE(item(u"code_challenge"_s).size(), 43);
        QCOMPARE(item(u"token_access_type"_s), u"offline"_s);
        QCOMPARE(item(u"scope"_s), u"account_info.read files.metadata.write files.metadata.read "
                                   "files.content.write files.content.read"_s);
        QVERIFY(!query.hasQueryItem(u"include_granted_scopes"_s));
        QVERIFY(item(u"state"_s).size() >= 22);

        // Each sign-in has its own verifier and state.
        const QUrlQuery again(startSignIn());
        // Both the state and the challenge differ between two sign-ins.
        QVERIFY(again.queryItemValue(u"state"_s) != item(u"state"_s));
        QVERIFY(again.queryItemValue(u"code_challenge"_s) != item(u"code_challenge"_s));
        // The verifier is known to the console mask, and it is the one the challenge is made from.
        QVERIFY(std::any_of(m_observed.cbegin(), m_observed.cend(), [&again](const QString &secret) {
            return codeChallenge(secret) == again.queryItemValue(u"code_challenge"_s);
        }));
    }

    void notSetUpOpensNothing()
    {
        QVERIFY(!DropboxClientRegistry::authorizeFromControllerDesktop([this](const QUrl &url) { m_opened << url; }));
        QVERIFY(m_opened.isEmpty());
    }

    void redirectOutcome_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("isResult");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("description");
        // Calls expected at the token endpoint; isResult false means the URL is not taken as a
        // sign-in answer and the callback gets no result.
        QTest::addColumn<int>("exchanges");

        QTest::newRow("success") << "ok" << true << int(Kind::success) << QString() << 1;
        QTest::newRow("cancelled in the browser") << "deny" << true << int(Kind::cancelled) << QString() << 0;
        QTest::newRow("wrong state") << "wrong state" << true << int(Kind::error)
                                     << "the redirect does not belong to a sign-in in progress" << 0;
        QTest::newRow("no state") << "no state" << true << int(Kind::error)
                                  << "the redirect does not belong to a sign-in in progress" << 0;
        QTest::newRow("no sign-in in progress") << "not started" << true << int(Kind::error)
                                                << "the redirect does not belong to a sign-in in progress" << 0;
        QTest::newRow("token endpoint refuses")
            << "token error" << true << int(Kind::error) << "invalid_grant: refused on request" << 1;
        QTest::newRow("another app's scheme") << "other scheme" << false << 0 << QString() << 0;
        QTest::newRow("a file") << "file" << false << 0 << QString() << 0;
    }

    void redirectOutcome()
    {
        QFETCH(QString, mode);
        QFETCH(bool, isResult);
        QFETCH(int, kind);
        QFETCH(QString, description);
        QFETCH(int, exchanges);

        setUp();
        m_service->setDenyAuthorization(mode == u"deny"_s);
        if (mode == u"token error"_s)
            m_service->setTokenEndpointError(u"invalid_grant"_s);
        // A code granted to another sign-in: the browser's answer to a page this sign-in did not open.
        QUrl redirect = authorizationRedirect(startSignIn());
        QVERIFY(redirect.isValid());
        QUrlQuery query(redirect);
        // All three modes strip the state; wrong state puts a forged one back, and not started
        // then resets the registry so no sign-in is waiting.
        if (mode == u"wrong state"_s || mode == u"no state"_s || mode == u"not started"_s) {
            query.removeAllQueryItems(u"state"_s);
            if (mode == u"wrong state"_s)
                query.addQueryItem(u"state"_s, u"forged"_s);
            redirect.setQuery(query);
        }
        if (mode == u"not started"_s) {
            DropboxClientRegistry::resetForTesting();
            setUp();
        }
        if (mode == u"other scheme"_s)
            redirect.setScheme(u"db-otherappkey12345"_s);
        if (mode == u"file"_s)
            redirect = QUrl::fromLocalFile(u"/tmp/agenda.ICS"_s);

        const Outcome outcome = complete(redirect);
        // Every mode, refusals included, must answer later from the event loop.
        QVERIFY(!outcome.insideTheCall);
        QCOMPARE(outcome.result.has_value(), isResult);
        if (isResult) {
            QCOMPARE(int(outcome.result->kind), kind);
            QCOMPARE(outcome.result->description.value_or(QString()), description);
        }
        QCOMPARE(requestsTo(u"oauth2/token"_s), qsizetype(exchanges));
        const bool signedIn = isResult && Kind(kind) == Kind::success;
        QCOMPARE(DropboxClientRegistry::authorizedClient().has_value(), signedIn);
        // The store may be written after the result arrives, so this waits for it.
        QTRY_COMPARE(m_store.secrets.contains(storeKey()), signedIn);
        if (signedIn) {
            const auto tokens = DropboxTokens::fromJson(m_store.secrets.value(storeKey()).toUtf8());
            QVERIFY(tokens);
            QCOMPARE(tokens->accessToken, m_service->issuedAccessTokens().last());
            QCOMPARE(DropboxClientRegistry::authorizedClient()->accessToken(), tokens->accessToken);
            QVERIFY(tokens->refreshToken.startsWith(u"rt."_s));
            // Both tokens must have been reported to the secret observer.
            QVERIFY(m_observed.contains(tokens->accessToken) && m_observed.contains(tokens->refreshToken));
        }
    }

    void redirectIsUsedOnce()
    {
        signInFully();
        const QUrl redirect = authorizationRedirect(startSignIn());
        QCOMPARE(complete(redirect).result->kind, Kind::success);
        // The same redirect again fails without another exchange, since its sign-in was used up.
        const Outcome replay = complete(redirect);
        QCOMPARE(replay.result->kind, Kind::error);
        QCOMPARE(requestsTo(u"oauth2/token"_s), 2); // the first sign-in and this one, not the replay
    }

    // A redirect with a forged state is refused without ending the sign-in, so the genuine
    // redirect still succeeds with a single exchange.
    void strayRedirectLeavesSignInWaiting()
    {
        setUp();
        const QUrl genuine = authorizationRedirect(startSignIn());
        QUrl stray = genuine;
        QUrlQuery query(stray);
        query.removeAllQueryItems(u"state"_s);
        query.addQueryItem(u"state"_s, u"forged"_s);
        stray.setQuery(query);
        QCOMPARE(complete(stray).result->kind, Kind::error);
        QCOMPARE(complete(genuine).result->kind, Kind::success);
        QCOMPARE(requestsTo(u"oauth2/token"_s), 1);
    }

    void storedTokenSignsInAtSetUp()
    {
        const DropboxTokens kept{m_service->accessToken(), u"rt.kept"_s, {}};
        // Stored in the JSON form that setUp loads back from the store.
        m_store.secrets.insert(storeKey(), QString::fromUtf8(kept.toJson()));
        setUp();
        // The store answers later; whoever needs the kept client waits for it.
        bool ready = false;
        DropboxClientRegistry::whenReady([&ready] { ready = true; });
        QVERIFY(!ready);
        QTRY_VERIFY(ready);
        const auto client = DropboxClientRegistry::authorizedClient();
        QVERIFY(client);
        QCOMPARE(client->accessToken(), m_service->accessToken());
        QCOMPARE(client->hosts().apiHost, m_service->apiUrl());
        QVERIFY(m_observed.contains(m_service->accessToken()));
    }

    void noStoreOrNoTokenNoClient_data()
    {
        QTest::addColumn<bool>("available");
        QTest::newRow("nothing kept") << true;
        QTest::newRow("no Secret Service") << false;
    }

    void noStoreOrNoTokenNoClient()
    {
        QFETCH(bool, available);
        // false makes the memory store act as if no secret service exists; either way whenReady
        // fires, with no client.
        m_store.available = available;
        setUp();
        bool ready = false;
        DropboxClientRegistry::whenReady([&ready] { ready = true; });
        QTRY_VERIFY(ready);
        QVERIFY(!DropboxClientRegistry::authorizedClient());
    }

    void expiredTokenIsRefreshed_data()
    {
        QTest::addColumn<bool>("knownExpiry");
        // The server says so (401 expired_access_token), and the request is sent once more.
        QTest::newRow("refused as expired") << false;
        // Its lifetime has run out: refreshed before the request leaves.
        QTest::newRow("lifetime over") << true;
    }

    void expiredTokenIsRefreshed()
    {
        QFETCH(bool, knownExpiry);
        // Lifetime 0 makes the first token expire as soon as it is issued, so the client knows it
        // is over; 3600 afterwards lets the renewed token last.
        if (knownExpiry)
            m_service->setAccessTokenLifetime(0);
        signInFully();
        m_service->setAccessTokenLifetime(3600);
        const QString first = m_service->issuedAccessTokens().last();
        m_service->expireAccessTokens();
        m_service->clearRequests();

        // Two requests under way share one refresh.
        const DropboxClient client = *DropboxClientRegistry::authorizedClient();
        ResultWaiter<DropboxAccount> one;
        ResultWaiter<DropboxAccount> two;
        client.getCurrentAccount(one.callback());
        client.withPathRoot(m_service->rootNamespaceId()).getCurrentAccount(two.callback());
        QTRY_VERIFY(one.result && two.result);
        QVERIFY(one.result->ok() && two.result->ok());
        QCOMPARE(requestsTo(u"oauth2/token"_s), 1);
        // With a known expiry each request waits for the refresh and goes once, two calls;
        // otherwise each goes out, is refused as expired and is sent again, four.
        QCOMPARE(requestsTo(u"users/get_current_account"_s), knownExpiry ? 2 : 4);
        const QString renewed = m_service->issuedAccessTokens().last();
        QVERIFY(renewed != first);
        QCOMPARE(DropboxClientRegistry::authorizedClient()->accessToken(), renewed);
        // The renewed token reaches the store too.
        QTRY_COMPARE(DropboxTokens::fromJson(m_store.secrets.value(storeKey()).toUtf8())->accessToken, renewed);
        QVERIFY(m_observed.contains(renewed));
    }

    void refusedRefreshTokenEndsSignIn()
    {
        signInFully();
        m_service->expireAccessTokens();
        m_service->revokeRefreshTokens();
        ResultWaiter<DropboxAccount> waiter;
        DropboxClientRegistry::authorizedClient()->getCurrentAccount(waiter.callback());
        QTRY_VERIFY(waiter.result);
        QVERIFY(!waiter.result->ok());
        // A refused refresh token is reported as an auth error, then the client is dropped and the
        // stored token erased.
        QCOMPARE(waiter.result->error->kind, DropboxError::Kind::auth);
        QVERIFY(!DropboxClientRegistry::authorizedClient());
        QTRY_VERIFY(!m_store.secrets.contains(storeKey()));
    }

    void refreshFailureSignsOutOnlyWhenRevoked_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("signedOut");

        // Only invalid_grant with 400 or 401 counts as revoked; the same code with 503, other
        // codes, network errors and time-outs keep the sign-in.
        QTest::newRow("invalid_grant, 400") << "invalid_grant" << 400 << true;
        QTest::newRow("invalid_grant, 401") << "invalid_grant" << 401 << true;
        QTest::newRow("too many requests") << "too_many_requests" << 429 << false;
        QTest::newRow("server error") << "server_error" << 500 << false;
        QTest::newRow("unavailable") << "temporarily_unavailable" << 503 << false;
        QTest::newRow("invalid_grant, 503") << "invalid_grant" << 503 << false;
        QTest::newRow("other refusal") << "invalid_request" << 400 << false;
        // Status 0 marks failures that never get an answer from the fixture.
        QTest::newRow("network error") << "no endpoint" << 0 << false;
        QTest::newRow("time-out") << "trickle" << 0 << false;
    }

    void refreshFailureSignsOutOnlyWhenRevoked()
    {
        QFETCH(QString, answer);
        QFETCH(int, status);
        QFETCH(bool, signedOut);

        // A sign-in kept from an earlier run, whose access token has run out: the first request needs a refresh.
        signInFully();
        // Kept to check that a failed refresh leaves the stored tokens untouched.
        const QString kept = m_store.secrets.value(storeKey());
        DropboxClientRegistry::resetForTesting();
        m_service->expireAccessTokens();
        m_service->clearRequests();

        DropboxHosts endpoints = hosts();
        QTcpServer closed;
        // Its body comes too slowly to finish within the 300 ms limit set next.
        FaultyHttpServer trickle(FaultyHttpServer::Body::trickle, "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n");
        setDropboxTransferLimit(std::chrono::milliseconds(300));
        const auto resetLimit = qScopeGuard([] { setDropboxTransferLimit(std::chrono::seconds(60)); });
        const bool fromService = status != 0;
        if (answer == u"no endpoint"_s) {
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            // A port just bound and released, so the token request cannot connect.
            endpoints.tokenHost = QUrl(u"http://127.0.0.1:%1"_s.arg(closed.serverPort()));
            closed.close();
        } else if (answer == u"trickle"_s) {
            endpoints.tokenHost = trickle.url();
        } else {
            m_service->setTokenEndpointError(answer, status);
        }
        DropboxClientRegistry::setupWithAppKeyDesktop(m_service->appKey(), endpoints, &m_store);
        bool ready = false;
        DropboxClientRegistry::whenReady([&ready] { ready = true; });
        QTRY_VERIFY(ready);
        int signOuts = 0;
        int signOutsSeenByGone = 0;
        QObject watcher;
        // Only watcher's handler may run; gone is destroyed at the end of the block before any
        // sign-out.
        DropboxClientRegistry::onSignedOut(&watcher, [&signOuts] { ++signOuts; });
        {
            QObject gone;
            DropboxClientRegistry::onSignedOut(&gone, [&signOutsSeenByGone] { ++signOutsSeenByGone; });
        }

        ResultWaiter<DropboxAccount> failed;
        DropboxClientRegistry::authorizedClient()->getCurrentAccount(failed.callback());
        QTRY_VERIFY(failed.result);
        QVERIFY(!failed.result->ok()); // this request fails either way
        QCOMPARE(signOuts, signedOut ? 1 : 0);
        QCOMPARE(signOutsSeenByGone, 0); // its context was destroyed
        // no endpoint never reaches a server, so zero; every other row makes one token request,
        // counted by the fixture or by the trickle server.
        QCOMPARE(requestsTo(u"oauth2/token"_s) + trickle.requestCount(), answer == u"no endpoint"_s ? 0 : 1);
        QCOMPARE(!DropboxClientRegistry::authorizedClient(), signedOut);
        // The store in memory forgets at once; the sign-out comes before the request's answer.
        QCOMPARE(!m_store.secrets.contains(storeKey()), signedOut);
        if (signedOut)
            return;
        QCOMPARE(m_store.secrets.value(storeKey()), kept);
        if (fromService) {
            // Once the endpoint answers again, the kept sign-in serves the next request.
            m_service->setTokenEndpointError(QString());
            ResultWaiter<DropboxAccount> next;
            DropboxClientRegistry::authorizedClient()->getCurrentAccount(next.callback());
            QTRY_VERIFY(next.result);
            QVERIFY(next.result->ok());
        }
    }
};

QTEST_GUILESS_MAIN(TestDropboxSignIn)
#include "tst_dropboxsignin.moc"
