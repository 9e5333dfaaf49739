#include "BoundedReply.h"

#include <QByteArrayList>
#include <QNetworkReply>
#include <QTimer>

#include <memory>

namespace kovela {

namespace {

// How far the network thread may read ahead of us.
constexpr qint64 readAhead = 256 * 1024;
// Small reads are gathered into pieces of about this size, so a body in many small reads costs no more.
constexpr qsizetype pieceSize = 64 * 1024;

// The body is kept in the pieces it came in and joined once at the end: appending to one array would, as it grows,
// hold up to twice the cap while it moves.
struct BoundedRead
{
    QByteArrayList pieces;
    qint64 size = 0;
    ReplyLimit limit = ReplyLimit::none;
};

} // namespace

void readBounded(QNetworkReply *reply, qint64 maxBytes, std::chrono::milliseconds timeLimit, BoundedReplyHandler done)
{
    auto state = std::make_shared<BoundedRead>();
    const auto stop = [reply, state](ReplyLimit why) {
        if (state->limit != ReplyLimit::none || reply->isFinished())
            return;
        state->limit = why;
        state->pieces.clear();
        reply->abort();
    };
    // Keeps the body within maxBytes; false once it would pass it.
    const auto take = [reply, state, maxBytes] {
        const qint64 available = reply->bytesAvailable();
        if (available <= 0)
            return true;
        if (available > maxBytes - state->size)
            return false;
        const QByteArray data = reply->read(available);
        if (!state->pieces.isEmpty() && state->pieces.last().size() < pieceSize)
            state->pieces.last() += data;
        else
            state->pieces.append(data);
        state->size += data.size();
        return true;
    };

    reply->setReadBufferSize(readAhead);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, stop, maxBytes] {
        bool known = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && announced > maxBytes)
            stop(ReplyLimit::tooLarge);
    });
    QObject::connect(reply, &QIODevice::readyRead, reply, [take, stop] {
        if (!take())
            stop(ReplyLimit::tooLarge);
    });

    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [stop] { stop(ReplyLimit::tooSlow); });
    timer->start(timeLimit);

    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, state, timer, take, done = std::move(done)] {
        timer->stop();
        reply->deleteLater();
        if (state->limit == ReplyLimit::none && !take())
            state->limit = ReplyLimit::tooLarge;
        done(reply, state->limit == ReplyLimit::none ? state->pieces.join() : QByteArray(), state->limit);
    });
}

} // namespace kovela
