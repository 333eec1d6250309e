/*
 * Runs a small HTTP server on the loopback interface inside the test's Qt event loop. The
 * constructor listens on a port the system picks and connects each accepted socket so that every
 * arrival of bytes calls Serve. Serve waits for a complete request head, records its path, then
 * replies with the status and body last given to Answer and closes. AddressOfNoServer binds a port
 * and frees it again to get an address that refuses connections.
 */
#include "manager/local_http_server.h"

#include <QTcpSocket>

namespace qv::test {

namespace {

QString AddressOf(quint16 port) {
    return QString("http://127.0.0.1:%1/").arg(port);
}

}  // namespace

LocalHttpServer::LocalHttpServer() {
    // Port 0 lets the system choose a free port; if listening fails, Address returns an empty
    // string.
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
        while (QTcpSocket* connection = m_server.nextPendingConnection()) {
            QObject::connect(connection, &QTcpSocket::readyRead, connection,
                             [this, connection] { Serve(connection); });
            QObject::connect(connection, &QTcpSocket::disconnected, connection,
                             &QObject::deleteLater);
        }
    });
}

QString LocalHttpServer::Address() const {
    return m_server.isListening() ? AddressOf(m_server.serverPort()) : QString();
}

void LocalHttpServer::Answer(int status, QByteArray body) {
    m_status = status;
    m_body = std::move(body);
}

QString LocalHttpServer::AddressOfNoServer() {
    QTcpServer gone;
    gone.listen(QHostAddress::LocalHost, 0);
    quint16 port = gone.serverPort();
    gone.close();
    return AddressOf(port);
}

// Answers once the request's head has come: "GET /path HTTP/1.1", headers, an empty line.
void LocalHttpServer::Serve(QTcpSocket* connection) {
    // peek leaves the bytes in the socket, so a head that arrives in pieces is read again in full
    // on the next readyRead.
    QByteArray head = connection->peek(connection->bytesAvailable());
    if (!head.contains("\r\n\r\n"))
        return;
    connection->readAll();
    // value(1) yields an empty path when the request line has fewer than two words.
    QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    m_paths << QString::fromLatin1(requestLine.value(1));
    QByteArray reason = m_status == 200 ? "OK" : "Refused";
    connection->write("HTTP/1.1 " + QByteArray::number(m_status) + " " + reason +
                      "\r\nContent-Type: text/plain\r\nContent-Length: " +
                      QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
    connection->disconnectFromHost();
}

}  // namespace qv::test
