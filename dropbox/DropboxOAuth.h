#pragma once

#include "DropboxClient.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace kovela {

// The OAuth 2 pieces of the Dropbox sign-in: authorisation code with PKCE (S256), offline access.

// What the application asks for, in this order.
QStringList dropboxScopes();

// 15 lowercase letters and digits.
bool isValidDropboxAppKey(const QString &appKey);

// "db-" + appKey + "://2/token": the URL scheme the application handles.
QString dropboxRedirectUri(const QString &appKey);

// A fresh secret of the given number of random bytes, base64url without padding.
QString randomUrlSafeText(int bytes);
// The code verifier of one sign-in: 32 random bytes, 43 characters.
QString makeCodeVerifier();
// base64url(SHA-256(verifier)), without padding.
QString codeChallenge(const QString &verifier);

// The authorisation page for a user app: code flow, S256 challenge, state, offline access, the scopes above.
QUrl dropboxAuthorizeUrl(const DropboxHosts &hosts, const QString &appKey, const QString &challenge,
                         const QString &state);

struct DropboxTokens
{
    QString accessToken;
    QString refreshToken;
    QDateTime expiresAt; // invalid when the server did not say

    // The form kept in the secret store.
    QByteArray toJson() const;
    // Nothing unless there is at least an access token.
    static std::optional<DropboxTokens> fromJson(const QByteArray &json);
};

// The token endpoint's answer: the tokens, or why it refused (error code and description, never a secret).
struct DropboxTokenResult
{
    std::optional<DropboxTokens> tokens;
    QString error;        // e.g. "invalid_grant"; empty with tokens
    QString description;  // readable reason
    bool revoked = false; // the grant is refused for good (HTTP 400 or 401 with invalid_grant), not for a while
};
using DropboxTokenCallback = std::function<void(const DropboxTokenResult &result)>;

// Reads the token endpoint's answer of the given HTTP status.
DropboxTokenResult readTokenAnswer(int status, const QByteArray &body);

// Exchanges an authorisation code for tokens (grant authorization_code with the verifier).
void exchangeDropboxCode(const DropboxHosts &hosts, const QString &appKey, const QString &code, const QString &verifier,
                         DropboxTokenCallback done);
// Gets a new access token (grant refresh_token); the refresh token stays the same.
void refreshDropboxToken(const DropboxHosts &hosts, const QString &appKey, const QString &refreshToken,
                         DropboxTokenCallback done);

} // namespace kovela
