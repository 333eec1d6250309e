/*
 * Turns the home page, update server and support mail settings into URLs. A setting without a
 * scheme is treated as HTTPS.
 */
#include "manager/support_links.h"

#include <QRegularExpression>

namespace qv {

QUrl WebAddress(const QString& setting) {
    static const QRegularExpression scheme("^[A-Za-z][A-Za-z0-9+.-]*://");
    QString address = setting.trimmed();
    if (!scheme.match(address).hasMatch())
        address.prepend("https://");
    return QUrl(address);
}

QUrl UpdateServerFile(const QString& updateServer, const QString& path) {
    QUrl server = WebAddress(updateServer);
    // The files lie below the address, also when it names a folder without the final "/".
    if (!server.path().endsWith('/'))
        server.setPath(server.path() + '/');
    return server.resolved(QUrl(path));
}

QUrl SupportMail(const QString& address, std::string_view encodedSubject,
                 std::string_view version) {
    // Only the address is percent-encoded, keeping "@". The subject and version are appended as
    // given, and StrictMode yields an invalid URL if they hold characters not allowed in a URL.
    QByteArray link =
        "mailto:" + QUrl::toPercentEncoding(address.trimmed(), "@") + "?subject=" +
        QByteArray(encodedSubject.data(), static_cast<qsizetype>(encodedSubject.size())) +
        QByteArray(version.data(), static_cast<qsizetype>(version.size()));
    return QUrl::fromEncoded(link, QUrl::StrictMode);
}

}  // namespace qv
