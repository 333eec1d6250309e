// qvctl status: the running service's view of the UPS, read from its snapshot on the board.
#include "link/status_report.h"
#include "platform/clock.h"
#include "shared/board_posts.h"
#include "shared/map_memory.h"
#include "shared/status_snapshot.h"
#include "tools/qvctl/command.h"

#include <chrono>
#include <ostream>
#include <thread>

namespace qv::ctl {

namespace {

constexpr const char* kUsage = "status [--json]";
constexpr int kNoService = 1;
constexpr int kLinkLost = 2;
// Whoever holds the busy byte lets it go within a few milliseconds; the answer must come
// within 100 ms, so the tries stop well before that.
constexpr auto kRetryPause = std::chrono::milliseconds(2);
constexpr int kHoldTries = 25;

struct SnapshotRead {
    bool held = false;  // the busy byte was had
    std::optional<std::string> text;
};

// The snapshot text, read under the busy byte without waiting on it: a few short tries.
SnapshotRead ReadSnapshotText(TMapMemory& board) {
    for (int tries = 0; tries < kHoldTries; ++tries) {
        BoardHold hold(board, std::chrono::steady_clock::now());
        if (hold)
            return {true, ReadTextParam(board, kStatusSnapshotParam)};
        std::this_thread::sleep_for(kRetryPause);
    }
    return {};
}

int RunStatus(Invocation& invocation) {
    const auto& args = invocation.args;
    if (args.size() > 1 || (args.size() == 1 && args[0] != "--json")) {
        invocation.err << "usage: qvctl [--home DIR] " << kUsage << "\n";
        return kUsageError;
    }
    SystemClock clock;
    TMapMemory board(clock);
    bool held = false;
    try {
        // Only a board that a running program holds; qvctl never makes one.
        held = board.SetHandleIfHeld(invocation.paths.boardName);
    } catch (const BoardError& error) {
        return Fail(invocation, error.what(), kNoService);
    }
    if (!held)
        return Fail(invocation, "the service is not running: no board", kNoService);
    SnapshotRead read = ReadSnapshotText(board);
    if (!read.held)
        return Fail(invocation, "the board is busy; try again", kNoService);
    auto snapshot = read.text ? DecodeStatusSnapshot(*read.text) : std::nullopt;
    if (!snapshot)
        return Fail(invocation, "the service is not running: no status on the board", kNoService);
    invocation.out << (args.empty() ? StatusReportText(*snapshot)
                                    : StatusReportJson(*snapshot) + "\n");
    invocation.out.flush();
    return snapshot->linkLost ? kLinkLost : 0;
}

const Registration kStatusVerb("status", kUsage, RunStatus);

}  // namespace

}  // namespace qv::ctl
