#pragma once

#include <QByteArray>
#include <QList>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <chrono>

namespace kovela::test {

// An HTTP peer on 127.0.0.1 that never finishes its answer, the way a faulty or hostile server behaves. To every
// request it sends head (status line and headers, with the blank line that ends them), then a body that is:
//   endless   bytes as fast as the client takes them, for ever
//   chunked   the same in chunks of the chunked transfer coding (head must announce it)
//   trickle   one byte per tick, for ever (each byte restarts any idle timer)
//   stalled   nothing more; the connection stays open
// It serves from a thread of its own: like a real peer it can send faster than the client reads, which a server on
// the client's event loop never does.
class FaultyHttpServer
{
public:
    enum class Body { endless, chunked, trickle, stalled };

    // An answer that never ends, with the headers that go with its body.
    struct Unending
    {
        const char *name;
        Body body;
        QByteArray headers;
        // Ended by its size (the running count, or the announced length alone); the others only by a limit on the
        // whole transfer, since every byte is progress.
        bool endsBySize;
    };
    // Every shape a bounded reader must end.
    static const QList<Unending> &unendingAnswers();

    FaultyHttpServer(Body body, const QByteArray &head, std::chrono::milliseconds tick = std::chrono::milliseconds(20));
    ~FaultyHttpServer();
    FaultyHttpServer(const FaultyHttpServer &) = delete;
    FaultyHttpServer &operator=(const FaultyHttpServer &) = delete;

    bool isListening() const { return m_port != 0; }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }
    // Body bytes handed to the sockets so far, all connections together. The client accepted all of them but what
    // the kernel's buffers and the socket's own backlog still hold.
    qint64 bodyBytesSent() const { return m_bodyBytesSent; }
    int requestCount() const { return m_requests; }

private:
    class Peer;

    QThread m_thread;
    quint16 m_port = 0;
    std::atomic<qint64> m_bodyBytesSent = 0;
    std::atomic<int> m_requests = 0;
};

} // namespace kovela::test
