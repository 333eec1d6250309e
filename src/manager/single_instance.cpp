/*
 * Keeps one manager per local-socket name. InstancePath builds that name, and Claim first tries to
 * reach a holder; only when none answers does it remove a leftover socket and listen. The protocol
 * is line-based: a later start sends the show message with a newline and waits for any line back.
 * Serve answers every received line with "ok", and calls the show callback only for the show
 * message.
 */
#include "manager/single_instance.h"

#include <QCryptographicHash>
#include <QLocalSocket>

namespace qv {

namespace {

constexpr int kAnswerWaitMs = 5000;
constexpr char kAnswer[] = "ok\n";

}  // namespace

QString InstancePath(const std::string& runtimeDirectory, const QString& display,
                     const std::string& home) {
    // The SHA-1 hex of the home path is cut to 16 characters, so the path's length and characters
    // never reach the name.
    QByteArray homeHash =
        QCryptographicHash::hash(QByteArray::fromStdString(home), QCryptographicHash::Sha1)
            .toHex()
            .left(16);
    QString displayPart = display;
    // The display becomes part of a file name, so its slashes are replaced.
    displayPart.replace('/', '_');
    return QString::fromStdString(runtimeDirectory) + "/QV_Manager-" + displayPart + "-" +
           QString::fromLatin1(homeHash);
}

SingleInstance::SingleInstance(QString name) : m_name(std::move(name)) {
    // Only the same user may connect to the socket.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    // Using the server as context ties the connection to the server's lifetime.
    QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this] { Serve(); });
}

bool SingleInstance::Claim() {
    if (TellRunningInstance())
        return false;
    // Nobody answers on the name: what is left there belongs to a manager that is gone.
    QLocalServer::removeServer(m_name);
    // False when listening fails, for example when the name cannot be created.
    return m_server.listen(m_name);
}

bool SingleInstance::TellRunningInstance() {
    QLocalSocket socket;
    socket.connectToServer(m_name);
    // When nothing connects within five seconds, no manager is running and Claim takes the name.
    if (!socket.waitForConnected(kAnswerWaitMs))
        return false;
    socket.write(QByteArray(kShowMessage) + "\n");
    socket.waitForBytesWritten(kAnswerWaitMs);
    // Waits until the running manager has handled the message.
    while (!socket.canReadLine() && socket.waitForReadyRead(kAnswerWaitMs)) {
    }
    return true;
}

void SingleInstance::Serve() {
    while (QLocalSocket* client = m_server.nextPendingConnection()) {
        // The socket is deleted later, once the peer disconnects.
        QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        QObject::connect(client, &QLocalSocket::readyRead, client, [this, client] {
            while (client->canReadLine()) {
                if (client->readLine().trimmed() == kShowMessage && m_show)
                    m_show();
                // Every line is answered, even an unknown one, so the sender's wait always ends.
                client->write(kAnswer);
            }
        });
    }
}

}  // namespace qv
