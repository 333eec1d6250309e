/*
 * Tests LogoutWait against a real NUT server from the fixture, with a fake scheduler holding its
 * time limit. AwaitClients runs the given callback once no logged-in secondary client remains, or
 * when the limit runs out. Abandon drops a pending wait. The callback counts its runs in
 * proceeded, and log keeps the waiting, success and timeout lines.
 */
#include "service/nut_server/logout_wait.h"

#include "nut_server_fixture.h"
#include "support/fake_scheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::PumpedClient;

class LogoutWaitTest : public test::NutServerFixture {
  protected:
    // Every test starts with a 15 second limit; one lowers it to 0.
    LogoutWaitTest() { wait.SetLimit(15s); }

    // Starts the wait; `proceeded` counts the times the countdown's end went on.
    void Await() {
        wait.AwaitClients([this] { ++proceeded; });
    }

    test::FakeScheduler scheduler;
    test::RecordingLog log{true};
    // Constructed after the fake scheduler and log it uses, following the order of the members.
    LogoutWait wait{nut, scheduler, log};
    int proceeded = 0;
};

// None of these holds up the end, so the callback runs inside AwaitClients itself: a server that
// is not running, a client that only reads, and a client holding PRIMARY.
TEST_F(LogoutWaitTest, WithoutSecondariesTheEndGoesOnAtOnce) {
    Await();  // the server does not even run
    EXPECT_EQ(proceeded, 1);
    StartNut();
    PumpedClient reader = NutClient();  // reads, never logs in
    EXPECT_EQ(Ask(reader, "GET VAR ups ups.status"), "VAR ups ups.status \"OL\"");
    PumpedClient primary = LoggedInClient("127.0.0.5");
    EXPECT_EQ(Ask(primary, "PRIMARY ups"), "OK PRIMARY-GRANTED");
    Await();
    EXPECT_EQ(proceeded, 2);
    EXPECT_EQ(log.errors, std::vector<std::string>{});
}

TEST_F(LogoutWaitTest, TheEndWaitsUntilTheLastSecondaryHasLoggedOut) {
    StartNut();
    PumpedClient first = LoggedInClient("127.0.0.2");
    PumpedClient second = LoggedInClient("127.0.0.3");
    Await();
    EXPECT_EQ(proceeded, 0);
    // Exactly one info line, giving the limit and naming both waiting addresses.
    ASSERT_EQ(log.infos.size(), 1u);
    EXPECT_TRUE(
        log.infos[0].starts_with("Shutdown: waiting up to 15 s for NUT clients to log out: "))
        << log.infos[0];
    EXPECT_NE(log.infos[0].find("127.0.0.2"), std::string::npos);
    EXPECT_NE(log.infos[0].find("127.0.0.3"), std::string::npos);

    EXPECT_EQ(Ask(first, "LOGOUT"), "OK Goodbye");
    EXPECT_TRUE(first.WaitClosed());
    // One logout is not enough; the wait holds until the last secondary has gone.
    EXPECT_EQ(proceeded, 0);
    // Closing without LOGOUT also ends a secondary's session.
    second.Close();
    EXPECT_TRUE(PumpUntil([&] { return proceeded == 1; }));
    EXPECT_EQ(log.infos.back(), "Shutdown: every NUT client has logged out");
    // The time limit was dropped with the wait.
    scheduler.Advance(1min);
    EXPECT_EQ(proceeded, 1);
    EXPECT_EQ(log.errors, std::vector<std::string>{});
}

// The limit is exact: 14 seconds in, nothing has run, and at 15 seconds the callback runs once. An
// error line names the address that stayed.
TEST_F(LogoutWaitTest, AfterTheLimitTheEndGoesOnAndNamesWhoStayed) {
    StartNut();
    PumpedClient stays = LoggedInClient("127.0.0.7");
    Await();
    scheduler.Advance(14s);
    EXPECT_EQ(proceeded, 0);
    scheduler.Advance(1s);
    EXPECT_EQ(proceeded, 1);
    EXPECT_EQ(log.errors, std::vector<std::string>{
                              "Error Shutdown: NUT clients still logged in after 15 s: 127.0.0.7"});
    // Its logout later changes nothing.
    stays.Close();
    EXPECT_TRUE(PumpUntil([&] { return nut.ConnectionCount() == 0; }));
    EXPECT_EQ(proceeded, 1);
}

// A zero limit ends the wait at once, naming who is still logged in rather than waiting for them.
TEST_F(LogoutWaitTest, AWaitOfNoSecondsNamesWhoIsStillThere) {
    StartNut();
    PumpedClient stays = LoggedInClient("127.0.0.7");
    wait.SetLimit(0s);
    Await();
    EXPECT_EQ(proceeded, 1);
    EXPECT_EQ(log.errors, std::vector<std::string>{
                              "Error Shutdown: NUT clients still logged in after 0 s: 127.0.0.7"});
}

// After Abandon, neither the clients leaving nor the limit passing runs the callback. The error
// line is the only trace of the wait.
TEST_F(LogoutWaitTest, AWaitAbandonedAsTheServiceStopsGoesNowhere) {
    StartNut();
    PumpedClient stays = LoggedInClient("127.0.0.7");
    Await();
    wait.Abandon();
    nut.Stop();  // its clients leave
    scheduler.Advance(1min);
    EXPECT_EQ(proceeded, 0);
    EXPECT_EQ(log.errors, std::vector<std::string>{"Error Shutdown: the service stopped while "
                                                   "waiting for NUT clients to log out"});
}

}  // namespace
}  // namespace qv
