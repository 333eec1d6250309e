/*
 * Checks the error lines that ChannelSenders writes to the log when mail, ICQ, terminal broadcast
 * and program actions fail, with the default options and with the manager's, which prefix each
 * channel's errors differently. Each sender set is built over the fixture's accounts, event list,
 * fake scheduler and recording log. Settle runs the scheduler's posted work until the senders
 * report they are idle. Every case fails on bad account settings or a missing user or program, and
 * all of them use event 11.
 */
#include "notify/channel_senders.h"
#include "support/fake_scheduler.h"
#include "support/process.h"
#include "support/recording_sinks.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qv {
namespace {

using namespace std::chrono_literals;

// The manager's senders: the differences from the service's.
ChannelSenderOptions ManagerOptions() {
    // The four prefixes show up in the mail, ICQ, terminal and program errors below, in that
    // order.
    return {"(3287): ", "(3886) ", false, "(3833) ", "(3840) "};
}

// Each case sends without touching the network: the accounts are refused before any connection.
class ChannelSendersTest : public ::testing::Test {
  protected:
    ChannelSendersTest() {
        // The one event every case sends, with a mail address, an ICQ number and a message text.
        TEventsCollectionItem& item = events.Add();
        item.EventID = 11;
        item.Email = "ops@example.com";
        item.UIN = "987654321";
        item.Message2 = "Utility restored";
    }

    ChannelSenders Senders(ChannelSenderOptions options) {
        // The lambda returns the fixture's accounts anew at each call, so a change to accounts
        // between two sends is seen by the second.
        return ChannelSenders([this] { return accounts; }, events, loop, TimeScale(), log,
                              std::move(options));
    }

    // Runs the loop until the senders are idle; false when they never became so.
    bool Settle(const ChannelSenders& senders) {
        return test::WaitFor(
            [&] {
                // The fake scheduler runs posted work only when told to, so each poll runs it
                // before asking whether the senders are idle.
                loop.RunPosts();
                return !senders.Busy();
            },
            10s);
    }

    TEventsCollection events;
    Accounts accounts;
    test::FakeScheduler loop;
    test::RecordingLog log;
};

TEST_F(ChannelSendersTest, MailErrorsCarryEachProgramsPrefixAndOnlyTheServiceChecksTheAccount) {
    struct Case {
        const char* name;
        ChannelSenderOptions options;
        std::vector<std::string> incompleteErrors;  // an account without host, port or sender
        std::string badPortError;
    } cases[] = {
        {"service", {}, {}, "Error SendMail: Unknown SMTP port: no-such-service"},
        {"manager",
         ManagerOptions(),
         {"(3287): Unknown SMTP port: "},
         "(3287): Unknown SMTP port: no-such-service"},
    };
    for (const auto& c : cases) {
        ChannelSenders senders = Senders(c.options);
        log.errors.clear();
        // An empty SMTP account: the default senders log nothing for it, while the manager's try
        // it and report an empty port.
        accounts.smtp = {};
        senders.SendMail(11);
        ASSERT_TRUE(Settle(senders)) << c.name;
        EXPECT_EQ(log.errors, c.incompleteErrors) << c.name;

        // The account is read at send time.
        log.errors.clear();
        // The port is given as a service name that cannot be resolved.
        accounts.smtp = {"127.0.0.1", "no-such-service", "ups@example.com", "", "", 0};
        senders.SendMail(11);
        ASSERT_TRUE(Settle(senders)) << c.name;
        EXPECT_EQ(log.errors, std::vector<std::string>{c.badPortError}) << c.name;
    }
}

TEST_F(ChannelSendersTest, InstantMessageErrorsCarryEachProgramsPrefixAndNeedAWholeAccount) {
    struct Case {
        const char* name;
        ChannelSenderOptions options;
        std::string error;
    } cases[] = {
        {"service", {}, "Error SendICQ: invalid own ICQ number: 12ab"},
        {"manager", ManagerOptions(), "(3886) invalid own ICQ number: 12ab"},
    };
    for (const auto& c : cases) {
        ChannelSenders senders = Senders(c.options);
        log.errors.clear();
        // No own number: SendICQ returns without becoming busy. With "12ab" below, the work starts
        // and then fails on the number.
        accounts.icq = {"127.0.0.1", "5190", "", "secret", {}};
        senders.SendICQ(11);
        EXPECT_FALSE(senders.Busy()) << c.name << ": sent without an own number";

        accounts.icq.uin = "12ab";
        senders.SendICQ(11);
        EXPECT_TRUE(senders.Busy()) << c.name;
        ASSERT_TRUE(Settle(senders)) << c.name;
        EXPECT_EQ(log.errors, std::vector<std::string>{c.error}) << c.name;
    }
}

TEST_F(ChannelSendersTest, TerminalMessageAndProgramErrorsCarryEachProgramsPrefix) {
    TEventsCollectionItem& item = *events.FindEvent(11);
    // The event's IP field holds the user whose terminals get the message, and Command holds the
    // program to run.
    item.IP = "no-such-user-of-quorvane";
    item.Command = "/nonexistent/quorvane-alert";
    struct Case {
        const char* name;
        ChannelSenderOptions options;
        std::vector<std::string> errors;
    } cases[] = {
        {"service",
         {},
         {"Error SendBrodcast: No terminal of user no-such-user-of-quorvane is logged in",
          "Error ExecuteProgramm: /nonexistent/quorvane-alert: No such file or directory"}},
        {"manager",
         ManagerOptions(),
         {"(3833) No terminal of user no-such-user-of-quorvane is logged in",
          "(3840) /nonexistent/quorvane-alert: No such file or directory"}},
    };
    for (const auto& c : cases) {
        ChannelSenders senders = Senders(c.options);
        log.errors.clear();
        senders.SendBrodcast(11);
        senders.ExecuteProgramm(11);
        ASSERT_TRUE(Settle(senders)) << c.name;
        // The broadcast error comes first, then the program error, in both sets of options.
        EXPECT_EQ(log.errors, c.errors) << c.name;
    }
}

}  // namespace
}  // namespace qv
