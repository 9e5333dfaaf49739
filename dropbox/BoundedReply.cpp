#include "BoundedReply.h"

#include <QByteArrayList>
#include <QNetworkReply>
#include <QTimer>

#include <memory>
#include <utility>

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
    bool clockStarted = false;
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

    // Qt passes the size on to its network thread only once the request has started there. A request with a body
    // starts later, from the event loop, and unbounded that thread reads the peer as fast as it sends. So the size is
    // set again just after that start, before an answer can come, and once more with the headers in case a start
    // came later still.
    const auto limitReadAhead = [reply] { reply->setReadBufferSize(readAhead); };
    limitReadAhead();
    QMetaObject::invokeMethod(reply, limitReadAhead, Qt::QueuedConnection);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, limitReadAhead, stop, maxBytes] {
        limitReadAhead();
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
    timer->setInterval(timeLimit);
    QObject::connect(timer, &QTimer::timeout, reply, [stop] { stop(ReplyLimit::tooSlow); });
    // The clock runs from when the request leaves Qt's queue: one held back while every connection to its host is
    // busy must not run out with those ahead of it, before it was even sent.
    const auto startClock = [state, timer] {
        if (!std::exchange(state->clockStarted, true))
            timer->start();
    };
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, timer, startClock);
    QObject::connect(reply, &QNetworkReply::requestSent, timer, startClock);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, timer, startClock);

    auto finish = [reply, state, timer, take, done = std::move(done)] {
        timer->stop();
        reply->deleteLater();
        if (state->limit == ReplyLimit::none && !take())
            state->limit = ReplyLimit::tooLarge;
        done(reply, state->limit == ReplyLimit::none ? state->pieces.join() : QByteArray(), state->limit);
    };
    // A reply refused at once may have finished before we could listen.
    if (reply->isFinished())
        QMetaObject::invokeMethod(reply, std::move(finish), Qt::QueuedConnection);
    else
        QObject::connect(reply, &QNetworkReply::finished, reply, std::move(finish));
}

} // namespace kovela
