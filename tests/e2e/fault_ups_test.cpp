// A UPS that misbehaves, again and again: silent, noisy, sending zero bytes or cut replies, or
// its serial device vanishing and coming back. The service must report each loss of the link
// once, find the UPS again when it answers, never mistake the fault for a mains failure, and
// give back every descriptor and the memory each round took.

#include "e2e/fault_support.h"
#include "e2e/service_fixture.h"
#include "support/scoped_environment.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <csignal>
#include <ostream>
#include <thread>
#include <utility>

namespace qv::test {
namespace {

using namespace std::chrono_literals;
using faults::SimulatorOnLink;

// With "Interval" 1 the service polls every 50 ms: well above the 30 ms of quiet that end a
// received block, which the time scale does not shorten.
constexpr int kScale = 20;

// The AVR flag (position 2) on and off: the status changes each round makes after the fault, to
// show that replies are decoded again.
constexpr const char* kAvrOn = "flags 00100001";
constexpr const char* kAvrOff = "flags 00000001";

// The service in its own home, polling a simulator on a link of that home that the test may
// kill and replace.
struct UpsRig {
    ServiceFixture service{kScale};
    SimulatorOnLink sim{service.Home().File("ups"), service.Home().File("sim.sock"), kScale,
                        service.Home().File("qvupssim.log")};

    void Send(const std::string& line) { EXPECT_EQ(sim.Control().Send(line), "ok") << line; }
    size_t Polls() { return sim.Control().Received().size(); }
};

struct UpsFault {
    const char* name;
    void (*inject)(UpsRig&);
    // Repeated every 20 ms while the fault lasts (bytes that keep coming); may be null.
    void (*during)(UpsRig&);
    void (*heal)(UpsRig&);
    // The UPS gives no usable byte: the link must be reported lost, once per round. Otherwise
    // bytes keep arriving and the link stays up.
    bool losesLink;
    int rounds;
};

void SilentOn(UpsRig& rig) {
    rig.Send("silent on");
}
void SilentOff(UpsRig& rig) {
    rig.Send("silent off");
}
void ZeroBytes(UpsRig& rig) {
    rig.Send("noise 0000000000000000");
}
// Garbage that looks like the start of replies, with carriage returns and line feeds in it.
void Garbage(UpsRig& rig) {
    rig.Send("noise FF28310D0A2331300D28FE00313030303030300D");
}
void CutReplies(UpsRig& rig) {
    rig.Send("reply (230.0 140.0 230.0 020 50.0");
}
void WholeReplies(UpsRig& rig) {
    rig.Send("reply");
}
// A mains-failure reply in two pieces with a pause between them: two blocks, neither a reply.
void SplitReply(UpsRig& rig) {
    rig.Send("noise 283232302E30203134302E30203232302E3020303230");
    std::this_thread::sleep_for(100ms);
    rig.Send(
        "noise 2035302E302031332E372033352E30203130303030303031"
        "0D");
}
void KillSimulator(UpsRig& rig) {
    rig.sim.Kill();
}
void StartSimulator(UpsRig& rig) {
    ASSERT_TRUE(rig.sim.Start());
}

const UpsFault kFaults[] = {
    {"Silent", SilentOn, nullptr, SilentOff, true, 50},
    {"OnlyZeroBytes", SilentOn, ZeroBytes, SilentOff, true, 50},
    {"PseudoTerminalClosedAndReopened", KillSimulator, nullptr, StartSimulator, true, 50},
    {"NoiseBetweenReplies", nullptr, Garbage, nullptr, false, 10},
    {"RepliesCutShort", CutReplies, nullptr, WholeReplies, false, 10},
    {"ReplySplitByAPause", SilentOn, SplitReply, SilentOff, false, 10},
};

void PrintTo(const UpsFault& fault, std::ostream* out) {
    *out << fault.name;
}

// The fewest descriptors the service holds over a few looks: without one that a log line being
// written holds for a moment.
int SettledDescriptors(int pid) {
    int fewest = faults::OpenDescriptors(pid);
    for (int look = 1; look < 5; ++look) {
        std::this_thread::sleep_for(20ms);
        fewest = std::min(fewest, faults::OpenDescriptors(pid));
    }
    return fewest;
}

class UpsFaultE2e : public ::testing::TestWithParam<UpsFault> {
  protected:
    // Waits for `done` while the fault lasts.
    template <typename Done>
    bool During(const UpsFault& fault, Done done, std::chrono::milliseconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            if (fault.during)
                fault.during(rig);
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    size_t Events(int id) {
        return rig.service.CountInLog("Occur Event #" + std::to_string(id) + " ");
    }

    UpsRig rig;
};

TEST_P(UpsFaultE2e, EachLossIsReportedOnceAndNothingIsTakenForAMainsFailure) {
    const UpsFault& fault = GetParam();
    // Freed memory is reused at once, so that the resident size shows what the service keeps.
    ScopedEnvironment allocator("ASAN_OPTIONS", faults::AsanOptionsWithoutQuarantine());
    ASSERT_TRUE(rig.sim.Start());
    rig.service.WriteSettings({{"Port", rig.sim.Link()},
                               {"Debug", "dword:1"},
                               {"Save Events", "dword:1"},
                               {"Power Control", "dry-run"}});
    rig.service.StartService();
    ASSERT_TRUE(rig.service.WaitForLog("Occur Event #14"));
    const int pid = rig.service.Service().Pid();

    int descriptorsEarly = 0;
    long residentEarly = 0;
    const int early = fault.rounds / 5;
    for (int round = 1; round <= fault.rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const size_t lost = Events(8), found = Events(9);
        if (fault.inject)
            fault.inject(rig);
        if (fault.losesLink) {
            ASSERT_TRUE(During(
                fault, [&] { return Events(8) > lost; }, 10s));
        } else {
            // Ten polls: far more than the three unanswered sends after which a link is lost.
            size_t polls = rig.Polls();
            ASSERT_TRUE(During(
                fault, [&] { return rig.Polls() >= polls + 10; }, 10s));
            EXPECT_EQ(Events(8), lost);
        }
        if (fault.heal)
            fault.heal(rig);
        if (HasFatalFailure())
            return;
        if (fault.losesLink) {
            ASSERT_TRUE(WaitFor([&] { return Events(9) > found; }, 10s));
        }
        // The UPS is read again: status changes made now are seen. Each round ends with AVR
        // off, as a new simulator starts.
        for (const auto& [line, event] : {std::pair{kAvrOn, 12}, std::pair{kAvrOff, 13}}) {
            const size_t before = Events(event);
            rig.Send(line);
            ASSERT_TRUE(WaitFor([&] { return Events(event) > before; }, 10s)) << line;
        }
        if (round == early) {
            descriptorsEarly = SettledDescriptors(pid);
            residentEarly = faults::ResidentKiB(pid);
        }
    }

    const size_t expectedLosses = fault.losesLink ? static_cast<size_t>(fault.rounds) : 0;
    EXPECT_EQ(Events(8), expectedLosses);
    EXPECT_EQ(faults::Occurrences(rig.service.File("Events.txt"), "\tUPS communication Lost\r\n"),
              expectedLosses);
    EXPECT_EQ(Events(10), 0u);
    EXPECT_EQ(Events(16), 0u);
    EXPECT_EQ(rig.service.File("Events.txt").find("Utility Fail"), std::string::npos);
    if (fault.inject == KillSimulator) {
        EXPECT_EQ(rig.service.CountInLog("Device " + rig.sim.Link() + " lost: "), expectedLosses);
    }

    // The link is up and the port open, as it was after the early rounds. A line being written
    // to the log holds a descriptor for a moment; one kept per round never comes back.
    EXPECT_TRUE(WaitFor([&] { return faults::OpenDescriptors(pid) <= descriptorsEarly; }, 5s))
        << faults::OpenDescriptors(pid) << " descriptors, early: " << descriptorsEarly;
    // The allocator keeps some pages; a leak per round would pass this margin.
    EXPECT_LE(faults::ResidentKiB(pid), residentEarly + 512) << "early: " << residentEarly;

    // A clean stop; a sanitized build also finds no leak at exit.
    rig.service.Service().Signal(SIGTERM);
    EXPECT_EQ(rig.service.Service().Wait(10s), 0)
        << ReadFile(rig.service.Home().File("service.err"));
}

INSTANTIATE_TEST_SUITE_P(Faults, UpsFaultE2e, ::testing::ValuesIn(kFaults),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace qv::test
