#include "BoundedReply.h"

#include <QNetworkReply>
#include <QTimer>

#include <memory>

namespace kovela {

namespace {

// How far the network thread may read ahead of us.
constexpr qint64 readAhead = 256 * 1024;

struct BoundedRead
{
    QByteArray body;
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
        state->body.clear();
        reply->abort();
    };
    // Keeps the body within maxBytes; false once it would pass it.
    const auto take = [reply, state, maxBytes] {
        const qint64 available = reply->bytesAvailable();
        if (available <= 0)
            return true;
        if (available > maxBytes - state->body.size())
            return false;
        state->body += reply->read(available);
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
        if (state->limit == ReplyLimit::none && !take()) {
            state->limit = ReplyLimit::tooLarge;
            state->body.clear();
        }
        done(reply, state->body, state->limit);
    });
}

} // namespace kovela
