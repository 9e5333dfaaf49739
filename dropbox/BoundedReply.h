#pragma once

#include <QByteArray>

#include <chrono>
#include <functional>

class QNetworkReply;

namespace kovela {

// Which limit, if any, ended a reply read by readBounded.
enum class ReplyLimit { none, tooLarge, tooSlow };

// Reads reply as its bytes arrive, within two limits, so that no peer can make us hold more than about maxBytes or
// wait for ever:
// - size: a Content-Length above maxBytes is refused as soon as the headers arrive; otherwise the reply is aborted
//   once the bytes received pass maxBytes. The network thread reads only a little ahead of us meanwhile.
// - time: the whole transfer, from when the request leaves Qt's queue, must end within timeLimit. Qt's own transfer
//   time-out restarts with every byte, so a peer that trickles would keep it alive.
// done runs once, when the reply has finished (it is deleted later), with the body read and the limit that ended it.
using BoundedReplyHandler = std::function<void(QNetworkReply *reply, const QByteArray &body, ReplyLimit limit)>;
void readBounded(QNetworkReply *reply, qint64 maxBytes, std::chrono::milliseconds timeLimit, BoundedReplyHandler done);

} // namespace kovela
