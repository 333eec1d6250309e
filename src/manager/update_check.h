#pragma once

#include "manager/url_opener.h"
#include "shared/event_texts.h"

#include <QDir>
#include <QString>
#include <functional>
#include <memory>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryDir;
class QFile;

namespace qv {

// "Check for Update": fetches the update server's version file ("user_files/version") with
// QtNetwork while the window goes on, into a temporary directory that is removed once the file
// has been read. A newer version (compared as numbers) is offered; on Yes its setup download
// ("user_files/Setup_QVManager_server.zip") is opened in the browser, never run here. The same
// or an older version gives C_LastVersion, a failed fetch or an unreadable version
// C_ErrorLoadVersion.
class UpdateCheck {
  public:
    // How the outcome is told; the manager's are message boxes, tests record them.
    struct Answers {
        std::function<void(const QString& text)> failed;      // an error box with OK
        std::function<void(const QString& text)> upToDate;    // an information box with OK
        std::function<bool(const QString& text)> offerNewer;  // Yes and No; true for Yes
    };

    // `temporaryParent` is where the temporary directory is made.
    UpdateCheck(const LanguageTexts& texts, UrlOpener open, Answers answers,
                QString temporaryParent = QDir::tempPath());
    ~UpdateCheck();
    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    void SetAnswers(Answers answers) { m_answers = std::move(answers); }

    // Starts a check against the server's address ("Update Server"), for the running version's
    // text. While one runs, another start does nothing.
    void Start(const QString& updateServer, std::string runningVersion);
    bool Running() const { return m_reply != nullptr; }

  private:
    bool Store();
    void Received();
    void Finished();
    void Fail();
    // The version file has arrived: compare and answer.
    void Compare(const std::string& serverVersion);

    const LanguageTexts& m_texts;
    UrlOpener m_open;
    Answers m_answers;
    QString m_temporaryParent;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QString m_server;
    std::string m_runningVersion;
    QNetworkReply* m_reply = nullptr;
    std::unique_ptr<QTemporaryDir> m_directory;
    std::unique_ptr<QFile> m_file;
    bool m_stored = true;  // all that came was written
};

}  // namespace qv
