#pragma once

#include "DropboxClient.h"
#include "SecretStore.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace kovela {

// How a sign-in ended.
struct DropboxSignInResult
{
    enum class Kind { success, cancelled, error };
    Kind kind = Kind::error;
    std::optional<QString> description; // for errors; never holds a code or a token
};
using DropboxSignInCallback = std::function<void(const std::optional<DropboxSignInResult> &result)>;

// The process's Dropbox sign-in: it keeps the signed-in client, its tokens (in the secret store between runs), the
// sign-in in progress, and refreshes the access token when it expires. Main thread only.
class DropboxClientRegistry
{
public:
    // The name the console gives it.
    static constexpr const char *typeName = "DropboxClientRegistry";

    // Once per process: a token kept from an earlier sign-in gives a signed-in client once the store has
    // answered (see whenReady). The store is not owned and must outlive the registry's use.
    static void setupWithAppKeyDesktop(const QString &appKey, const DropboxHosts &hosts, SecretStore *store);
    static bool isSetUp();
    // Runs step at once when the kept token has been looked for (or there is none to look for), else as soon as
    // the store answers. Nothing waits in a nested event loop meanwhile.
    static void whenReady(std::function<void()> step);

    // The signed-in client, or nothing.
    static std::optional<DropboxClient> authorizedClient();

    // Starts a sign-in: a fresh code verifier and state; openURL gets the authorisation page. A sign-in started
    // earlier and not finished is forgotten. False (and nothing opened) when the registry is not set up.
    static bool authorizeFromControllerDesktop(const std::function<void(const QUrl &url)> &openURL);

    // Completes the sign-in from its redirect URL. completion runs exactly once, later, on the event loop:
    // nothing when url is not a redirect of this app's sign-in; an error when it does not belong to the sign-in
    // in progress (no sign-in, wrong state, already used), and then no code is exchanged; else the outcome.
    // Answers whether url had the redirect's form.
    static bool handleRedirectURL(const QUrl &url, DropboxSignInCallback completion);

    // Every token (and code) the registry comes to hold is shown to the observer first, so it can be masked.
    static void setSecretObserver(std::function<void(const QString &secret)> observer);
    // Called when the secret store refuses to keep the tokens (the sign-in then holds for this run only).
    static void setStoreFailureHandler(std::function<void(const QString &errorText)> handler);
    // handler runs each time the signed-in client goes away by itself (its refresh token refused), until context
    // is destroyed.
    static void onSignedOut(const QObject *context, std::function<void()> handler);

    // Forgets everything, setup included.
    static void resetForTesting();
};

} // namespace kovela
