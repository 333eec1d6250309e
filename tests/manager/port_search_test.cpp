/*
 * Checks PortSearch: the order in which it tries the listed ports, how many times it looks at each
 * one before moving on, and what it reports through the PortSearchOutputs callbacks. It also
 * checks how requests made during a search are queued. Most tests drive a FakeProbe, whose ports
 * answer or fail to open according to sets the test fills, on a QtScheduler running 100 times
 * faster. With that scale a port's 21 looks of 100 ms take about 21 ms. The last test runs in real
 * time: PtyProbe opens two silent pseudo-terminals and then the link of a simulated UPS process,
 * and sends status requests over each.
 */
#include "manager/port_search.h"

#include "e2e/upssim_harness.h"
#include "manager/qt_loop.h"
#include "manager/qt_scheduler.h"
#include "platform/parmrk_decoder.h"
#include "platform/serial_line.h"
#include "support/process.h"
#include "support/pseudo_terminal.h"
#include "support/recording_sinks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace qv {
namespace {

using namespace std::chrono_literals;
using Selections = std::vector<std::pair<int, bool>>;

// A link whose ports answer as the test says; counts how often each port was looked at.
class FakeProbe final : public PortProbe {
  public:
    bool UsbHeld() const override { return usbHeld; }
    // Every port asked for is recorded, even one that cannot be opened. A failed open returns an
    // error and leaves current unchanged.
    std::string UsePort(const std::string& port) override {
        used.push_back(port);
        if (unopenable.count(port))
            return "cannot open " + port;
        current = port;
        return "";
    }
    bool ReplySeen() const override {
        // Each look counts against the port now in use. onLook runs before the answer is given, so
        // a test can change its state in the middle of a search.
        ++looks[current];
        if (onLook)
            onLook();
        return answering.count(current) > 0;
    }
    // The answer comes straight from the answering set and is never latched, so there is nothing
    // to clear.
    void ClearReplySeen() override {}

    bool usbHeld = false;
    std::set<std::string> answering;
    std::set<std::string> unopenable;
    std::vector<std::string> used;
    std::string current;
    // It is mutable so that the const ReplySeen can count the looks.
    mutable std::map<std::string, int> looks;
    std::function<void()> onLook;
};

// The search's view of the window, recorded.
class PortSearchTest : public ::testing::Test {
  protected:
    // The ports the machine lists; any other entry was stored or chosen once.
    PortSearchOutputs Outputs(std::vector<std::string> ports,
                              std::set<std::string> machine = {"/dev/ttyS0", "/dev/ttyS1",
                                                               "/dev/ttyUSB0", "/dev/ttyUSB1"}) {
        // The six callbacks, in order, give the port list, say whether a port is one of the
        // machine's, record each selection as index and saved flag, record the start, record the
        // end as found or not found, and report whether the manager is terminating.
        return {[ports] { return ports; },
                [machine](const std::string& port) { return machine.count(port) > 0; },
                [this](int index, bool found) { selections.emplace_back(index, found); },
                [this] { events.push_back("began"); },
                [this](bool found) { events.push_back(found ? "found" : "not found"); },
                [this] { return terminating; }};
    }

    // Time shortened 100 times: a step of 100 ms takes 1 ms.
    QtScheduler scheduler{TimeScale(100)};
    FakeProbe probe;
    test::RecordingLog log;
    Selections selections;
    std::vector<std::string> events;
    bool terminating = false;
};

TEST_F(PortSearchTest, TriesUsbFirstThenEachSerialPortUntilOneAnswers) {
    const std::vector<std::string> ports{"USB", "/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyUSB1"};
    struct Case {
        const char* what;
        bool usbHeld;
        std::set<std::string> answering;
        std::set<std::string> unopenable;
        std::vector<std::string> used;
        Selections selections;
        std::map<std::string, int> looks;
        std::vector<std::string> errors;
        const char* end;
    };
    // Worked case "USB silent": USB gets 51 looks of 100 ms and ttyS0 gets 21. ttyUSB0 answers on
    // its first look, so the selections are 0, 1 and 2 unsaved, then 2 saved. A port that cannot
    // be opened is still selected and logged, but never looked at. When nobody answers, index 1 is
    // selected again without a look and the search ends not found.
    const Case cases[] = {
        {"a held USB UPS answers",
         true,
         {"USB"},
         {},
         {"USB"},
         {{0, false}, {0, true}},
         {{"USB", 1}},
         {},
         "found"},
        {"USB silent, the second serial port answers",
         true,
         {"/dev/ttyUSB0"},
         {},
         {"USB", "/dev/ttyS0", "/dev/ttyUSB0"},
         {{0, false}, {1, false}, {2, false}, {2, true}},
         {{"USB", 51}, {"/dev/ttyS0", 21}, {"/dev/ttyUSB0", 1}},
         {},
         "found"},
        {"no USB UPS held: straight to the serial ports",
         false,
         {"/dev/ttyUSB1"},
         {},
         {"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyUSB1"},
         {{1, false}, {2, false}, {3, false}, {3, true}},
         {{"/dev/ttyS0", 21}, {"/dev/ttyUSB0", 21}, {"/dev/ttyUSB1", 1}},
         {},
         "found"},
        {"ports that cannot be opened are logged and passed",
         true,
         {"/dev/ttyUSB1"},
         {"USB", "/dev/ttyS0"},
         {"USB", "/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyUSB1"},
         {{0, false}, {1, false}, {2, false}, {3, false}, {3, true}},
         {{"/dev/ttyUSB0", 21}, {"/dev/ttyUSB1", 1}},
         {"(2241): cannot open USB", "(2272): cannot open /dev/ttyS0"},
         "found"},
        {"nobody answers: the first serial port again",
         false,
         {},
         {},
         {"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyS0"},
         {{1, false}, {2, false}, {3, false}, {1, false}},
         {{"/dev/ttyS0", 21}, {"/dev/ttyUSB0", 21}, {"/dev/ttyUSB1", 21}},
         {},
         "not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The probe, the recorders and the log errors are reset on each pass, because the fixture
        // and its scheduler are shared by every case.
        probe = FakeProbe();
        probe.usbHeld = c.usbHeld;
        probe.answering = c.answering;
        probe.unopenable = c.unopenable;
        selections.clear();
        events.clear();
        log.errors.clear();
        PortSearch search(scheduler, probe, log, Outputs(ports));
        search.Request(PortSearch::Origin::Person);
        ASSERT_TRUE(test::RunUntil([&] { return !search.Running(); }));
        EXPECT_EQ(probe.used, c.used);
        EXPECT_EQ(selections, c.selections);
        EXPECT_EQ(probe.looks, c.looks);
        EXPECT_EQ(log.errors, c.errors);
        // Each search reports exactly one start and one end.
        EXPECT_EQ(events, (std::vector<std::string>{"began", c.end}));
    }
}

// A stored pseudo-terminal may belong to another program by now: the program's own searches
// (a lost link, no stored port) try the machine's serial ports only; the person's, every entry.
TEST_F(PortSearchTest, TheProgramsOwnSearchTriesOnlyTheMachinesSerialPorts) {
    // /dev/pts/7 is not in the machine's default set. The program's search passes over it, while
    // the person's tries it, and both end by selecting the first serial port again.
    const std::vector<std::string> ports{"USB", "/dev/ttyS0", "/dev/pts/7", "/dev/ttyUSB0"};
    struct Case {
        PortSearch::Origin origin;
        std::vector<std::string> used;
    } cases[] = {
        {PortSearch::Origin::Program, {"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyS0"}},
        {PortSearch::Origin::Person, {"/dev/ttyS0", "/dev/pts/7", "/dev/ttyUSB0", "/dev/ttyS0"}},
    };
    for (const auto& c : cases) {
        probe = FakeProbe();
        PortSearch search(scheduler, probe, log, Outputs(ports));
        search.Request(c.origin);
        ASSERT_TRUE(test::RunUntil([&] { return !search.Running(); }));
        EXPECT_EQ(probe.used, c.used);
    }
}

TEST_F(PortSearchTest, APersonsRequestWhileTheProgramSearchesMakesTheNextSearchThePersons) {
    const std::vector<std::string> ports{"USB", "/dev/ttyS0", "/dev/pts/7"};
    PortSearch search(scheduler, probe, log, Outputs(ports));
    // A person's request made during the program's search queues one more search, and it is the
    // person's. The later Program request does not change that. The program's search uses ttyS0
    // and then ttyS0 again at its end, and the person's uses ttyS0, pts/7 and ttyS0, five entries
    // in all.
    search.Request(PortSearch::Origin::Program);
    search.Request(PortSearch::Origin::Person);
    search.Request(PortSearch::Origin::Program);
    ASSERT_TRUE(test::RunUntil([&] { return events.size() == 4 && !search.Running(); }));
    EXPECT_EQ(probe.used, (std::vector<std::string>{"/dev/ttyS0", "/dev/ttyS0", "/dev/ttyS0",
                                                    "/dev/pts/7", "/dev/ttyS0"}));
}

TEST_F(PortSearchTest, WithoutPortsNothingIsTriedAndTheSearchEndsAtOnce) {
    // With only "USB" listed and no USB UPS held there is nothing to try, so the search ends
    // inside Request itself.
    PortSearch search(scheduler, probe, log, Outputs({"USB"}));
    search.Request(PortSearch::Origin::Person);
    EXPECT_FALSE(search.Running());
    EXPECT_TRUE(probe.used.empty());
    EXPECT_TRUE(selections.empty());
    EXPECT_EQ(events, (std::vector<std::string>{"began", "not found"}));
}

TEST_F(PortSearchTest, TheManagersEndStopsTheSearchAtItsNextStep) {
    probe.usbHeld = true;
    // terminating becomes true during the first look at USB, so the search stops at its next step
    // without trying ttyS0 and reports not found.
    probe.onLook = [this] { terminating = true; };
    PortSearch search(scheduler, probe, log, Outputs({"USB", "/dev/ttyS0"}));
    search.Request(PortSearch::Origin::Person);
    ASSERT_TRUE(test::RunUntil([&] { return !search.Running(); }));
    EXPECT_EQ(probe.used, std::vector<std::string>{"USB"});
    EXPECT_EQ(events, (std::vector<std::string>{"began", "not found"}));
}

TEST_F(PortSearchTest, ARequestWhileSearchingStartsTheNextSearchAfterIt) {
    probe.answering = {"/dev/ttyS1"};
    PortSearch search(scheduler, probe, log, Outputs({"USB", "/dev/ttyS0", "/dev/ttyS1"}));
    search.Request(PortSearch::Origin::Person);
    search.Request(PortSearch::Origin::Person);
    search.Request(PortSearch::Origin::Person);  // one more search, however often it is asked for
    EXPECT_EQ(events, std::vector<std::string>{"began"});
    // No USB UPS is held, so each search tries ttyS0, which is silent, then ttyS1, which answers.
    // The second search begins only after the first reports found.
    ASSERT_TRUE(test::RunUntil([&] { return events.size() == 4 && !search.Running(); }));
    // The loop runs for another 50 ms so that a third search, if one were queued wrongly, would
    // show in events.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(events, (std::vector<std::string>{"began", "found", "began", "found"}));
    EXPECT_EQ(probe.used,
              (std::vector<std::string>{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS0", "/dev/ttyS1"}));
}

// The computer's side of a serial line on the Qt loop: opens the port as the manager does,
// asks for the status once a second, and marks a reply of at least 10 characters.
class PtyProbe final : public PortProbe {
  public:
    bool UsbHeld() const override { return false; }
    std::string UsePort(const std::string& port) override {
        // Closing first drops the previous port's timer connection, notifier and half-received
        // text, so that switching ports starts clean.
        Close();
        OpenedSerialLine opened = OpenSerialLine(port);
        if (!opened.error.empty())
            return opened.error;
        m_line = std::move(opened.line);
        m_notifier = std::make_unique<QSocketNotifier>(m_line.Fd(), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { Read(); });
        m_poll.setInterval(1000);
        // Close() disconnects every timeout connection, so the timer holds only this one even
        // after many ports.
        QObject::connect(&m_poll, &QTimer::timeout, [this] { Ask(); });
        m_poll.start();
        // The first request goes out at once and the timer repeats it every second.
        Ask();
        return "";
    }
    bool ReplySeen() const override { return m_replySeen; }
    void ClearReplySeen() override { m_replySeen = false; }

  private:
    void Close() {
        m_poll.stop();
        m_poll.disconnect();
        m_notifier.reset();
        m_line = SerialLine();
        m_received.clear();
    }
    // The request is the 3 bytes "Q1\r". A short write fails the test.
    void Ask() { ASSERT_EQ(::write(m_line.Fd(), "Q1\r", 3), 3); }
    void Read() {
        char buffer[256];
        ssize_t n = ::read(m_line.Fd(), buffer, sizeof buffer);
        if (n <= 0)
            return;
        m_received += m_decoder.Decode(std::string_view(buffer, static_cast<size_t>(n))).data;
        // Every complete line ending in '\r' is taken out together with its '\r'. One of 10 or
        // more characters sets the flag, and text without a '\r' waits for the next read. For
        // example "ABC\r" is 3 characters and is only dropped.
        for (size_t end; (end = m_received.find('\r')) != std::string::npos;) {
            if (end >= 10)
                m_replySeen = true;
            m_received.erase(0, end + 1);
        }
    }

    SerialLine m_line;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_poll;
    ParmrkDecoder m_decoder;
    std::string m_received;
    bool m_replySeen = false;
};

// How long this thread has waited for a processor, from the scheduler's statistics (the second
// field of /proc/thread-self/schedstat, in nanoseconds); 0 where the kernel keeps none.
// Two silent pseudo-terminals, then the simulated UPS: the first two are tried for about 2.1 s
// each, the third answers and is saved; meanwhile the loop goes on with other work: a 10 ms
// timer of its own gets its turn between every two of the search's 100 ms steps.
TEST(PortSearchOnPseudoTerminals, FindsTheUpsOnTheThirdPortWithoutBlockingTheLoop) {
    test::PseudoTerminal first, second;
    ASSERT_TRUE(first.Ok() && second.Ok());
    test::UpsSimulatorProcess simulator;
    ASSERT_TRUE(simulator.Ready());
    const std::string& link = simulator.Link();

    // This scale is real time, so each 100 ms step really takes 100 ms.
    QtScheduler scheduler{TimeScale(1)};
    PtyProbe probe;
    test::RecordingLog log;
    std::vector<std::string> ports{"USB", first.DevicePath(), second.DevicePath(), link};
    Selections selections;
    std::vector<qint64> switchedAt;
    QElapsedTimer clock;
    clock.start();
    bool found = false;
    PortSearch search(scheduler, probe, log,
                      {[&] { return ports; }, [](const std::string&) { return true; },
                       [&](int index, bool saved) {
                           selections.emplace_back(index, saved);
                           // Only the unsaved selections are timed. The gaps between them show how
                           // long each silent port was tried.
                           if (!saved)
                               switchedAt.push_back(clock.elapsed());
                       },
                       [] {}, [&](bool ok) { found = ok; }, [] { return false; }});

    QTimer ticker;
    int ticks = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    search.Request(PortSearch::Origin::Person);
    // Request returns while the search is still going. It goes on only as the Qt loop turns.
    EXPECT_TRUE(search.Running()) << "the search waited on the loop";
    // The 20 s limit covers about 4.2 s of silent ports plus the simulator's reply.
    ASSERT_TRUE(test::RunUntil([&] { return !search.Running(); }, 20000));

    EXPECT_TRUE(found);
    // UsbHeld is false, so index 0 is never selected.
    EXPECT_EQ(selections, (Selections{{1, false}, {2, false}, {3, false}, {3, true}}));
    ASSERT_EQ(switchedAt.size(), 3u);
    EXPECT_GE(switchedAt[1] - switchedAt[0], 2000);
    EXPECT_GE(switchedAt[2] - switchedAt[1], 2000);
    // Two ports of 21 steps each and the third's first: the timer ran between them all.
    EXPECT_GE(ticks, 43);
    EXPECT_TRUE(log.errors.empty());
}

}  // namespace
}  // namespace qv
