#pragma once

#include <QByteArray>
#include <QStringList>
#include <QTcpServer>

namespace qv::test {

// A web server on a free loopback port, on the test's Qt loop: it answers every request with one
// fixed status and body and closes the connection, and keeps the paths it was asked for.
class LocalHttpServer {
  public:
    LocalHttpServer();

    // "http://127.0.0.1:PORT/"; empty when it could not listen.
    QString Address() const;
    void Answer(int status, QByteArray body);
    const QStringList& RequestedPaths() const { return m_paths; }

    // The address of a port that nothing listens on (a server was there a moment ago).
    static QString AddressOfNoServer();

  private:
    void Serve(QTcpSocket* connection);

    QTcpServer m_server;
    int m_status = 200;
    QByteArray m_body;
    QStringList m_paths;
};

}  // namespace qv::test
