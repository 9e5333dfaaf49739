#pragma once

#include "DropboxClient.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace kovela {

// What every request of ours to Dropbox shares: the process's network manager, the hosts we accept, the time-out,
// the redirect rule and the size limit.

QNetworkAccessManager *dropboxNetworkManager();

// https, or plain http on a loopback address; no query, fragment or user info.
bool isAcceptableDropboxHost(const QUrl &url);

// The host's URL with path appended to its own path.
QUrl dropboxUrl(const QUrl &host, const QString &path);

// A request to url that follows redirects only within the same origin (the token never goes elsewhere).
QNetworkRequest dropboxRequest(const QUrl &url);

// How long one whole transfer may take, however steadily its bytes come (default 60 s); tests shorten it.
void setDropboxTransferLimit(std::chrono::milliseconds limit);

// Calls done once the reply finished: its HTTP status (0 when none came) and body, or an error when there was no
// complete answer (transport failure, no end within the transfer limit, or a body beyond
// DropboxClient::maxReplyBytes, which is refused as the bytes arrive).
using ReplyHandler = std::function<void(QNetworkReply *reply, int status, const QByteArray &body,
                                        const std::optional<DropboxError> &failure)>;
void whenReplyFinished(QNetworkReply *reply, ReplyHandler done);

} // namespace kovela
