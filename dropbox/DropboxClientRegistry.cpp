/*
 * Keeps one process-wide Dropbox sign-in in a function-local static Registry. Setup reads the kept
 * tokens from the secret store, and a redirect completes a PKCE sign-in; both paths end in
 * startSession, which installs a Session whose credentials every client from authorizedClient
 * shares. The credentials' refresh callback holds the Session only weakly, so a dropped or
 * replaced session makes later refreshes answer false. Refreshes of one session are joined through
 * refreshWaiters: success rewrites the shared credentials in place and persists them, and a
 * revoked grant calls signOut. Until the store answers, ready is false and whenReady queues its
 * steps.
 */
#include "DropboxClientRegistry.h"

#include "DropboxOAuth.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUrlQuery>

#include <memory>
#include <vector>

namespace kovela {

namespace {

// One signed-in account: the credentials its clients share and what renews them.
struct Session
{
    // Shared with every DropboxClient made by authorizedClient; refresh rewrites its fields in
    // place, so all of them see the new token.
    std::shared_ptr<DropboxCredentials> credentials;
    QString refreshToken;
    // The callbacks of the refresh under way: the first one pushed starts the token request, and
    // later ones only wait for its outcome.
    std::vector<std::function<void(bool)>> refreshWaiters;
};

// The one sign-in awaiting its redirect: verifier goes to the code exchange, and state must come
// back unchanged in the redirect.
struct PendingSignIn
{
    QString verifier;
    QString state;
};

struct Registry
{
    // Makes setupWithAppKeyDesktop run once; a second call keeps the first app key, hosts and
    // store.
    bool setUp = false;
    QString appKey;
    DropboxHosts hosts;
    SecretStore *store = nullptr;
    std::shared_ptr<Session> session;
    std::optional<PendingSignIn> pending;
    bool ready = true; // false while the kept token is being read
    std::vector<std::function<void()>> readyWaiters;
    std::function<void(const QString &)> secretObserver;
    std::function<void(const QString &)> storeFailure;
    // A QPointer becomes null once its context is destroyed; that handler is then skipped and
    // pruned by the next onSignedOut.
    std::vector<std::pair<QPointer<const QObject>, std::function<void()>>> signedOutHandlers;
};

Registry &registry()
{
    // Built on first use; resetForTesting assigns a fresh Registry over it.
    static Registry instance;
    return instance;
}

QString storeKey()
{
    // One stored entry per app key, so tokens kept for one app key are never read under another.
    return QStringLiteral("dropbox-token-") + registry().appKey;
}

void observeSecret(const QString &secret)
{
    // Empty strings are skipped; each secret reaches the observer before it is stored or sent.
    if (registry().secretObserver && !secret.isEmpty())
        registry().secretObserver(secret);
}

void later(std::function<void()> step)
{
    // Queued on the application object, so step runs on a later turn of the main event loop and
    // never inside the caller.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(step), Qt::QueuedConnection);
}

void persist(const DropboxTokens &tokens)
{
    Registry &r = registry();
    // Without a store the tokens last for this run only.
    if (!r.store)
        return;
    // A refused write is only reported through storeFailure; the session in memory stays signed
    // in.
    r.store->write(storeKey(), QString::fromUtf8(tokens.toJson()), [](bool stored, const QString &errorText) {
        if (!stored && registry().storeFailure)
            registry().storeFailure(errorText);
    });
}

// A revoked refresh token ends the sign-in: no client, no stored token. A refresh that fails for a while (busy or
// unreachable endpoint) keeps both, and only the request that needed it fails.
void signOut()
{
    Registry &r = registry();
    // Clients still hold the credentials, but their refresh can no longer lock this Session and so
    // reports false.
    r.session.reset();
    if (r.store)
        r.store->remove(storeKey(), [](bool) {});
    // A handler may add another meanwhile.
    const auto handlers = r.signedOutHandlers;
    for (const auto &[context, handler] : handlers) {
        // A handler whose context object was destroyed is skipped.
        if (context)
            handler();
    }
}

void refresh(const std::weak_ptr<Session> &weakSession, std::function<void(bool)> done)
{
    const std::shared_ptr<Session> session = weakSession.lock();
    // Nothing to refresh with; the failure is still deferred, so done never runs inside the call.
    if (!session || session->refreshToken.isEmpty()) {
        later([done = std::move(done)] { done(false); });
        return;
    }
    session->refreshWaiters.push_back(std::move(done));
    if (session->refreshWaiters.size() > 1)
        return; // joins the refresh under way
    refreshDropboxToken(
        registry().hosts, registry().appKey, session->refreshToken, [weakSession](const DropboxTokenResult &result) {
            const std::shared_ptr<Session> current = weakSession.lock();
            if (!current)
                return;
            // Cleared before the waiters run, so a waiter that asks for another refresh starts a
            // new round instead of joining a finished one.
            const auto waiters = std::exchange(current->refreshWaiters, {});
            const bool refreshed = result.tokens.has_value();
            if (refreshed) {
                observeSecret(result.tokens->accessToken);
                current->credentials->accessToken = result.tokens->accessToken;
                current->credentials->expiresAt = result.tokens->expiresAt;
                // A superseded session still updates its own credentials for the clients holding
                // them, but only the current session writes the store, so an older session never
                // overwrites a newer sign-in.
                if (registry().session == current)
                    persist({result.tokens->accessToken, current->refreshToken, result.tokens->expiresAt});
            } else if (result.revoked && registry().session == current) {
                // Only a revoked grant of the current session signs out; a temporary failure keeps
                // both session and stored token.
                signOut();
            }
            // Every waiter gets the same outcome; after a revocation the signed-out handlers have
            // already run.
            for (const auto &waiter : waiters)
                waiter(refreshed);
        });
}

void startSession(const DropboxTokens &tokens)
{
    observeSecret(tokens.accessToken);
    observeSecret(tokens.refreshToken);
    // Each sign-in gets a new Session; clients made earlier keep the previous credentials.
    auto session = std::make_shared<Session>();
    session->refreshToken = tokens.refreshToken;
    session->credentials =
        std::make_shared<DropboxCredentials>(DropboxCredentials{tokens.accessToken, tokens.expiresAt, {}});
    // Weak, because the Session owns these credentials: a strong capture would keep the Session
    // alive through its own member.
    session->credentials->refresh = [weak = std::weak_ptr<Session>(session)](std::function<void(bool)> done) {
        refresh(weak, std::move(done));
    };
    registry().session = std::move(session);
}

bool isRedirect(const QUrl &url)
{
    const Registry &r = registry();
    if (!r.setUp)
        return false;
    // Compared as URLs: QUrl writes the host "2" as the address 0.0.0.2.
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment) == QUrl(dropboxRedirectUri(r.appKey));
}

DropboxSignInResult failure(const QString &description)
{
    return DropboxSignInResult{DropboxSignInResult::Kind::error, description};
}

// An OAuth error code with its readable description, when there is one.
DropboxSignInResult failure(const QString &error, const QString &description)
{
    return failure(description.isEmpty() ? error : error + QStringLiteral(": ") + description);
}

} // namespace

void DropboxClientRegistry::setupWithAppKeyDesktop(const QString &appKey, const DropboxHosts &hosts, SecretStore *store)
{
    Registry &r = registry();
    // Repeated setup is ignored.
    if (r.setUp)
        return;
    r.setUp = true;
    r.appKey = appKey;
    r.hosts = hosts;
    r.store = store;
    if (!store)
        return;

    // From here until the store answers, whenReady queues its steps and authorizedClient finds no
    // session.
    r.ready = false;
    store->read(storeKey(), [](SecretStore::ReadStatus status, const QString &secret, const QString &) {
        Registry &current = registry();
        // A sign-in completed meanwhile is newer than what was kept.
        if (status == SecretStore::ReadStatus::found && !current.session) {
            // Unreadable JSON or JSON without an access token leaves the process signed out, with
            // no message.
            if (const auto tokens = DropboxTokens::fromJson(secret.toUtf8()))
                startSession(*tokens);
        }
        current.ready = true;
        // ready is already true, so a step that calls whenReady runs at once rather than joining
        // this list.
        for (const auto &step : std::exchange(current.readyWaiters, {}))
            step();
    });
}

bool DropboxClientRegistry::isSetUp()
{
    return registry().setUp;
}

void DropboxClientRegistry::whenReady(std::function<void()> step)
{
    Registry &r = registry();
    // Runs synchronously when ready, unlike the deferred callbacks elsewhere.
    if (r.ready)
        step();
    else
        r.readyWaiters.push_back(std::move(step));
}

std::optional<DropboxClient> DropboxClientRegistry::authorizedClient()
{
    const Registry &r = registry();
    if (!r.session)
        return std::nullopt;
    // A new value on each call, sharing the session's credentials, with no path root and the
    // process-wide manager.
    return DropboxClient(r.session->credentials, r.hosts);
}

bool DropboxClientRegistry::authorizeFromControllerDesktop(const std::function<void(const QUrl &url)> &openURL)
{
    Registry &r = registry();
    if (!r.setUp)
        return false;
    // Replaces any sign-in still pending, whose redirect will then fail the state check. 16 random
    // bytes give a 22-character state.
    PendingSignIn pending{makeCodeVerifier(), randomUrlSafeText(16)};
    observeSecret(pending.verifier);
    const QUrl url = dropboxAuthorizeUrl(r.hosts, r.appKey, codeChallenge(pending.verifier), pending.state);
    r.pending = std::move(pending);
    openURL(url);
    return true;
}

bool DropboxClientRegistry::handleRedirectURL(const QUrl &url, DropboxSignInCallback completion)
{
    // Every outcome decided here is deferred, so completion never runs inside handleRedirectURL.
    const auto deliver = [completion](const std::optional<DropboxSignInResult> &result) {
        later([completion, result] { completion(result); });
    };
    if (!isRedirect(url)) {
        deliver(std::nullopt);
        return false;
    }

    Registry &r = registry();
    const QUrlQuery query(url);
    const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    // Only the sign-in in progress, once: a stray or replayed redirect leaves that sign-in waiting for its own.
    if (!r.pending || state.isEmpty() || state != r.pending->state) {
        deliver(failure(QStringLiteral("the redirect does not belong to a sign-in in progress")));
        return true;
    }
    // Cleared before error and code are read, so each state is accepted once, even when this
    // redirect then fails.
    const PendingSignIn pending = *std::exchange(r.pending, std::nullopt);

    const QString error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    if (!error.isEmpty()) {
        // The user declined: reported as cancelled, with no description.
        if (error == QLatin1String("access_denied")) {
            deliver(DropboxSignInResult{DropboxSignInResult::Kind::cancelled, std::nullopt});
            return true;
        }
        deliver(failure(error, query.queryItemValue(QStringLiteral("error_description"), QUrl::FullyDecoded)));
        return true;
    }
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty()) {
        deliver(failure(QStringLiteral("the redirect holds no authorisation code")));
        return true;
    }
    // Shown to the observer before it is sent to the token endpoint.
    observeSecret(code);
    // On failure the current session, if any, is left untouched.
    exchangeDropboxCode(r.hosts, r.appKey, code, pending.verifier, [completion](const DropboxTokenResult &result) {
        if (!result.tokens) {
            completion(failure(result.error, result.description));
            return;
        }
        // The new session serves authorizedClient at once; persist then stores both tokens.
        startSession(*result.tokens);
        persist(*result.tokens);
        completion(DropboxSignInResult{DropboxSignInResult::Kind::success, std::nullopt});
    });
    return true;
}

void DropboxClientRegistry::setSecretObserver(std::function<void(const QString &secret)> observer)
{
    registry().secretObserver = std::move(observer);
}

void DropboxClientRegistry::setStoreFailureHandler(std::function<void(const QString &errorText)> handler)
{
    registry().storeFailure = std::move(handler);
}

void DropboxClientRegistry::onSignedOut(const QObject *context, std::function<void()> handler)
{
    auto &handlers = registry().signedOutHandlers;
    std::erase_if(handlers, [](const auto &entry) { return entry.first.isNull(); });
    handlers.emplace_back(context, std::move(handler));
}

void DropboxClientRegistry::resetForTesting()
{
    registry() = Registry{};
}

} // namespace kovela
