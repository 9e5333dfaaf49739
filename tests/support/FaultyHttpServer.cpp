#include "FaultyHttpServer.h"

#include <QTcpSocket>

namespace kovela::test {

namespace {
// Kept in the socket's own buffer at most; the kernel's buffers come on top.
constexpr qint64 endlessBacklog = 256 * 1024;
} // namespace

FaultyHttpServer::FaultyHttpServer(Body body, const QByteArray &head, std::chrono::milliseconds tick)
    : m_body(body), m_head(head), m_chunk(64 * 1024, 'x')
{
    listen(QHostAddress::LocalHost);
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    m_ticker.setInterval(tick);
}

void FaultyHttpServer::serve(QTcpSocket *socket)
{
    socket->readAll();
    if (socket->property("answering").toBool())
        return;
    socket->setProperty("answering", true);
    ++m_requests;
    socket->write(m_head);
    switch (m_body) {
    case Body::endless:
        connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { feed(socket); });
        feed(socket);
        break;
    case Body::trickle:
        connect(&m_ticker, &QTimer::timeout, socket, [this, socket] {
            socket->write("x", 1);
            ++m_bodyBytesSent;
        });
        m_ticker.start();
        break;
    case Body::stalled:
        break;
    }
}

void FaultyHttpServer::feed(QTcpSocket *socket)
{
    while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < endlessBacklog) {
        socket->write(m_chunk);
        m_bodyBytesSent += m_chunk.size();
    }
}

} // namespace kovela::test
