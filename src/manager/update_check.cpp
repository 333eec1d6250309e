#include "manager/update_check.h"

#include "manager/support_links.h"
#include "manager/version_file.h"
#include "manager/version_numbers.h"
#include "shared/language_constants.h"
#include "shared/text.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>

namespace qv {

namespace {

// The version file holds one short line; a server sending more is not a version file.
constexpr qint64 kLargestVersionFile = 64 * 1024;
// A server that stops sending is given up after this long.
constexpr int kTransferTimeoutMs = 30000;

const QString kVersionPath = "user_files/version";
const QString kSetupPath = "user_files/Setup_QVManager_server.zip";
// The name the fetched file gets in the temporary directory.
const QString kLocalName = "version.ini";
const QString kWebOnly = "Only https:// and http:// addresses are fetched, not ";
// The browser fetches the setup as it is: nothing here checks where it came from.
const QString kNotVerified =
    "The download is not verified: check it (its signature or checksum from the publisher) "
    "before you install it.";

}  // namespace

UpdateCheck::UpdateCheck(const LanguageTexts& texts, UrlOpener open, Answers answers,
                         QString temporaryParent)
    : m_texts(texts),
      m_open(std::move(open)),
      m_answers(std::move(answers)),
      m_temporaryParent(std::move(temporaryParent)),
      m_network(std::make_unique<QNetworkAccessManager>()) {}

UpdateCheck::~UpdateCheck() {
    if (m_reply) {
        // A check still running ends with the manager: its reply goes without an answer.
        m_reply->disconnect();
        m_reply->abort();
        delete m_reply;
    }
}

void UpdateCheck::Start(const QString& updateServer, std::string runningVersion) {
    if (Running())
        return;
    m_server = updateServer;
    m_runningVersion = std::move(runningVersion);
    // Only the web: a file:, ftp: or any other address would have the desktop open what it
    // names.
    if (QString scheme = WebAddress(m_server).scheme(); scheme != "https" && scheme != "http") {
        m_answers.failed(QString::fromStdString(m_texts.Constant(constant::kErrorLoadVersion)) +
                         "\n" + kWebOnly + m_server);
        return;
    }
    m_directory = std::make_unique<QTemporaryDir>(m_temporaryParent + "/qv-update-XXXXXX");
    if (!m_directory->isValid()) {
        Fail();
        return;
    }
    m_file = std::make_unique<QFile>(m_directory->filePath(kLocalName));
    if (!m_file->open(QIODevice::WriteOnly)) {
        Fail();
        return;
    }
    QNetworkRequest request(UpdateServerFile(m_server, kVersionPath));
    request.setTransferTimeout(kTransferTimeoutMs);
    m_stored = true;
    m_reply = m_network->get(request);
    QObject::connect(m_reply, &QNetworkReply::readyRead, m_network.get(), [this] { Received(); });
    QObject::connect(m_reply, &QNetworkReply::finished, m_network.get(), [this] { Finished(); });
}

// Writes what has come so far. Too much, or a file that cannot take it, fails the fetch.
bool UpdateCheck::Store() {
    QByteArray bytes = m_reply->readAll();
    m_stored = m_stored && m_file->size() + bytes.size() <= kLargestVersionFile &&
               m_file->write(bytes) == bytes.size();
    return m_stored;
}

void UpdateCheck::Received() {
    if (!Store())
        m_reply->abort();
}

void UpdateCheck::Finished() {
    bool fetched = m_reply->error() == QNetworkReply::NoError && Store() && m_file->flush();
    m_file->close();
    std::optional<std::string> serverVersion;
    if (fetched && m_file->open(QIODevice::ReadOnly))
        serverVersion = NewestVersionIn(m_file->readAll().toStdString());
    else
        fetched = false;
    // The fetched file is gone before anything is shown.
    m_file.reset();
    m_directory.reset();
    if (!fetched) {
        Fail();
    } else {
        // A file without the key names the running version.
        Compare(serverVersion.value_or(m_runningVersion));
    }
    // Only now: a second start while an answer is shown does nothing.
    m_reply->deleteLater();
    m_reply = nullptr;
}

void UpdateCheck::Fail() {
    m_file.reset();
    m_directory.reset();
    m_answers.failed(QString::fromStdString(m_texts.Constant(constant::kErrorLoadVersion)));
}

void UpdateCheck::Compare(const std::string& serverVersion) {
    std::optional<VersionNumbers> server = ParseVersion(serverVersion);
    std::optional<VersionNumbers> running = ParseVersion(m_runningVersion);
    if (!server || !running) {
        Fail();
        return;
    }
    if (*server <= *running) {
        m_answers.upToDate(QString::fromStdString(m_texts.Constant(constant::kLastVersion)));
        return;
    }
    QString offer = QString::fromStdString(m_texts.Constant(constant::kLoadNewVersion)) + "\n" +
                    QString::fromStdString(Trim(serverVersion)) + "\n\n" + kNotVerified;
    if (m_answers.offerNewer(offer))
        m_open(UpdateServerFile(m_server, kSetupPath));
}

}  // namespace qv
