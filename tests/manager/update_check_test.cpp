// The update check against a web server on a free loopback port: each outcome, the download
// opened in the browser only on Yes, and the fetched file gone every time.
#include "manager/update_check.h"

#include "manager/local_http_server.h"
#include "manager/qstring_printer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>

namespace qv {
namespace {

// None marks that no answer callback has fired yet for the current check.
enum class Outcome { None, Failed, UpToDate, Offered };

class UpdateCheckTest : public ::testing::Test {
  protected:
    // Runs one check to its end; false when it did not end in time.
    bool Check(const QString& server, const std::string& running) {
        // Cleared before each start so that Answer can check that a check gives exactly one
        // answer.
        outcome = Outcome::None;
        check.Start(server, running);
        // Waits at most 60 seconds, handing events to the check for up to 50 ms per round, and
        // stops as soon as the check is no longer running.
        QDeadlineTimer deadline(60000);
        while (check.Running() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return !check.Running();
    }
    QStringList TemporaryLeftovers() const {
        // Everything inside the temporary parent except "." and "..". A finished check must leave
        // this list empty.
        return QDir(temporaryParent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }
    void Answer(Outcome kind, const QString& text) {
        EXPECT_EQ(outcome, Outcome::None) << "one answer per check";
        outcome = kind;
        answerText = text;
        // The fetched file is gone before anything is shown.
        EXPECT_EQ(TemporaryLeftovers(), QStringList());
    }

    test::TempDir temporary;
    // Members are built in declaration order, so this path exists before check, declared below, is
    // handed it.
    QString temporaryParent = QString::fromStdString(temporary.Path());
    LanguageTexts texts;
    Outcome outcome = Outcome::None;
    QString answerText;
    bool sayYes = true;
    std::vector<QUrl> opened;
    // The opener records each URL the check would open in the browser. The three answers record
    // failure, up to date and offer, and the offer returns sayYes to tell the check whether to
    // open the download.
    UpdateCheck check{
        texts, [this](const QUrl& url) { opened.push_back(url); },
        UpdateCheck::Answers{[this](const QString& text) { Answer(Outcome::Failed, text); },
                             [this](const QString& text) { Answer(Outcome::UpToDate, text); },
                             [this](const QString& text) {
                                 Answer(Outcome::Offered, text);
                                 return sayYes;
                             }},
        temporaryParent};
};

const QString kFailed = "Error check version";
const QString kUpToDate = "You have last version QV Manager";
// An offer's text is this line, then the newer version, then kNotVerified.
const QString kOffer = "Do you want to load the last version of the program?\n";
const QString kNotVerified =
    "\n\nThe download is not verified: check it (its signature or checksum from the publisher) "
    "before you install it.";

TEST_F(UpdateCheckTest, EachOutcomeOfTheServersVersionFile) {
    struct Case {
        const char* what;
        int status;
        QByteArray file;
        std::string running;
        Outcome outcome;
        QString text;
    } cases[] = {
        {"newer", 200, "[SETTINGS]\r\nQVManager=2.0.0.10\r\n", "2.0.0.1", Outcome::Offered,
         kOffer + "2.0.0.10" + kNotVerified},
        {"newer by its third number", 200, "[SETTINGS]\nQVManager=2.0.1\n", "2.0.0.10",
         Outcome::Offered, kOffer + "2.0.1" + kNotVerified},
        {"equal", 200, "[SETTINGS]\r\nQVManager=2.0.0.10\r\n", "2.0.0.10", Outcome::UpToDate,
         kUpToDate},
        {"older, though a different text", 200, "[SETTINGS]\r\nQVManager=2.0.0.1\r\n", "2.0.0.10",
         Outcome::UpToDate, kUpToDate},
        {"no version key", 200, "[SETTINGS]\r\nOther=9.9.9.9\r\n", "2.0.0.10", Outcome::UpToDate,
         kUpToDate},
        {"missing file", 404, "no such file", "2.0.0.10", Outcome::Failed, kFailed},
        {"not a version", 200, "[SETTINGS]\r\nQVManager=latest\r\n", "2.0.0.10", Outcome::Failed,
         kFailed},
        {"far too long for a version file", 200, QByteArray(100000, 'x'), "2.0.0.10",
         Outcome::Failed, kFailed},
    };
    // A fresh server per case, answering every request with the case's status and body. The
    // "older" case shows that versions are compared as numbers, not as equal texts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::LocalHttpServer server;
        server.Answer(c.status, c.file);
        opened.clear();
        ASSERT_TRUE(Check(server.Address(), c.running));
        // Only the version file is requested; the download is opened in the browser, not fetched.
        EXPECT_EQ(server.RequestedPaths(), QStringList{"/user_files/version"});
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(answerText, c.text);
        std::vector<QUrl> download;
        if (c.outcome == Outcome::Offered)
            download.push_back(QUrl(server.Address() + "user_files/Setup_QVManager_server.zip"));
        EXPECT_EQ(opened, download);
        EXPECT_EQ(TemporaryLeftovers(), QStringList());
    }
}

// The setting may name any address: only the web is asked, and nothing else is opened.
TEST_F(UpdateCheckTest, AnAddressOfAnotherSchemeIsNeitherFetchedNorOpened) {
    for (const QString server : {"file:///etc/", "ftp://127.0.0.1/", "smb://127.0.0.1/share/"}) {
        SCOPED_TRACE(server.toStdString());
        opened.clear();
        ASSERT_TRUE(Check(server, "2.0.0.10"));
        EXPECT_EQ(outcome, Outcome::Failed);
        EXPECT_EQ(answerText,
                  kFailed + "\nOnly https:// and http:// addresses are fetched, not " + server);
        EXPECT_TRUE(opened.empty());
        EXPECT_EQ(TemporaryLeftovers(), QStringList());
    }
}

TEST_F(UpdateCheckTest, AServerThatIsDownFailsTheCheck) {
    // A refused connection gives the plain failure text, with no extra line.
    ASSERT_TRUE(Check(test::LocalHttpServer::AddressOfNoServer(), "2.0.0.10"));
    EXPECT_EQ(outcome, Outcome::Failed);
    EXPECT_EQ(answerText, kFailed);
    EXPECT_EQ(TemporaryLeftovers(), QStringList());
}

TEST_F(UpdateCheckTest, NoMeansTheDownloadIsNotOpened) {
    test::LocalHttpServer server;
    server.Answer(200, "[SETTINGS]\nQVManager=3.0.0.0\n");
    sayYes = false;
    ASSERT_TRUE(Check(server.Address(), "2.0.0.10"));
    EXPECT_EQ(outcome, Outcome::Offered);
    EXPECT_TRUE(opened.empty());
}

TEST_F(UpdateCheckTest, WithoutItsTemporaryDirectoryNothingIsFetched) {
    test::LocalHttpServer server;
    // Names a directory that does not exist, so the check has nowhere to put the fetched file.
    temporaryParent += "/missing";
    UpdateCheck elsewhere(
        texts, [this](const QUrl& url) { opened.push_back(url); },
        {[this](const QString& text) { Answer(Outcome::Failed, text); }, {}, {}}, temporaryParent);
    elsewhere.Start(server.Address(), "2.0.0.10");
    // The failure is synchronous: the check is not running right after Start, and its answer has
    // already come.
    EXPECT_FALSE(elsewhere.Running());
    EXPECT_EQ(outcome, Outcome::Failed);
    // Gives any request that might have been queued a chance to reach the server before asserting
    // that none arrived.
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.RequestedPaths().isEmpty());
}

TEST_F(UpdateCheckTest, AStartWhileOneRunsDoesNothing) {
    test::LocalHttpServer server;
    server.Answer(200, "[SETTINGS]\nQVManager=2.0.0.10\n");
    // Starts a check; the Start inside Check comes while this one runs and is ignored, so the
    // server sees one request.
    check.Start(server.Address(), "2.0.0.10");
    ASSERT_TRUE(Check(server.Address(), "2.0.0.10"));
    EXPECT_EQ(server.RequestedPaths().size(), 1);
    EXPECT_EQ(outcome, Outcome::UpToDate);
}

}  // namespace
}  // namespace qv
