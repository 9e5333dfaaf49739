#include "FaultyHttpServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace kovela::test {

namespace {
// Kept in the socket's own buffer at most; the kernel's buffers come on top.
constexpr qint64 endlessBacklog = 256 * 1024;
constexpr qsizetype pieceSize = 64 * 1024;
} // namespace

// Lives in the server's thread; the counters are the owner's, read from the test's thread.
class FaultyHttpServer::Peer : public QTcpServer
{
public:
    Peer(Body body, const QByteArray &head, std::chrono::milliseconds tick, std::atomic<qint64> &bodyBytesSent,
         std::atomic<int> &requests)
        : m_body(body), m_head(head), m_tick(tick), m_bodyBytesSent(bodyBytesSent), m_requests(requests)
    {
        const QByteArray data(pieceSize, 'x');
        m_piece = body == Body::chunked ? QByteArray::number(pieceSize, 16) + "\r\n" + data + "\r\n" : data;
    }

    // Runs in the server's thread, where its sockets and timer must be made.
    quint16 start()
    {
        m_ticker = new QTimer(this);
        m_ticker->setInterval(m_tick);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                // What the kernel holds for the client is not what the client took: keep it small.
                socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, int(endlessBacklog));
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return listen(QHostAddress::LocalHost) ? serverPort() : 0;
    }

private:
    void serve(QTcpSocket *socket)
    {
        socket->readAll();
        if (socket->property("answering").toBool())
            return;
        socket->setProperty("answering", true);
        ++m_requests;
        socket->write(m_head);
        switch (m_body) {
        case Body::endless:
        case Body::chunked:
            connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { feed(socket); });
            feed(socket);
            break;
        case Body::trickle:
            connect(m_ticker, &QTimer::timeout, socket, [this, socket] {
                socket->write("x", 1);
                ++m_bodyBytesSent;
            });
            m_ticker->start();
            break;
        case Body::stalled:
            break;
        }
    }

    void feed(QTcpSocket *socket)
    {
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < endlessBacklog) {
            socket->write(m_piece);
            m_bodyBytesSent += pieceSize;
        }
    }

    Body m_body;
    QByteArray m_head;
    QByteArray m_piece;
    std::chrono::milliseconds m_tick;
    QTimer *m_ticker = nullptr;
    std::atomic<qint64> &m_bodyBytesSent;
    std::atomic<int> &m_requests;
};

FaultyHttpServer::FaultyHttpServer(Body body, const QByteArray &head, std::chrono::milliseconds tick)
{
    auto *peer = new Peer(body, head, tick, m_bodyBytesSent, m_requests);
    peer->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, peer, &QObject::deleteLater);
    m_thread.start();
    QMetaObject::invokeMethod(
        peer, [this, peer] { m_port = peer->start(); }, Qt::BlockingQueuedConnection);
}

FaultyHttpServer::~FaultyHttpServer()
{
    m_thread.quit();
    m_thread.wait();
}

const QList<FaultyHttpServer::Unending> &FaultyHttpServer::unendingAnswers()
{
    static const QByteArray hugeLength = "Content-Length: 4000000000\r\n";
    static const QList<Unending> answers{
        {"endless", Body::endless, {}, true},
        {"chunked", Body::chunked, "Transfer-Encoding: chunked\r\n", true},
        // Refused on the announced length alone: nothing else would end a stalled one.
        {"endless, huge length", Body::endless, hugeLength, true},
        {"stalled, huge length", Body::stalled, hugeLength, true},
        {"trickle", Body::trickle, {}, false},
    };
    return answers;
}

} // namespace kovela::test
