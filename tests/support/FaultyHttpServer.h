#pragma once

#include <QByteArray>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <chrono>

namespace kovela::test {

// An HTTP peer on 127.0.0.1 that never finishes its answer, the way a faulty or hostile server behaves. To every
// request it sends head (status line and headers, with the blank line that ends them), then a body that is:
//   endless   bytes as fast as the client takes them, for ever
//   trickle   one byte per tick, for ever (each byte restarts any idle timer)
//   stalled   nothing more; the connection stays open
class FaultyHttpServer : public QTcpServer
{
public:
    enum class Body { endless, trickle, stalled };

    FaultyHttpServer(Body body, const QByteArray &head, std::chrono::milliseconds tick = std::chrono::milliseconds(20));

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(serverPort())); }
    // Body bytes handed to the sockets so far, all connections together.
    qint64 bodyBytesSent() const { return m_bodyBytesSent; }
    int requestCount() const { return m_requests; }

private:
    void serve(QTcpSocket *socket);
    void feed(QTcpSocket *socket);

    Body m_body;
    QByteArray m_head;
    QByteArray m_chunk;
    QTimer m_ticker;
    qint64 m_bodyBytesSent = 0;
    int m_requests = 0;
};

} // namespace kovela::test
