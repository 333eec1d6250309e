// qvctl status: the running service's view of the UPS, read from the status it publishes.
#include "link/status_report.h"
#include "platform/published_status.h"
#include "shared/status_snapshot.h"
#include "tools/qvctl/command.h"

#include <ostream>

namespace qv::ctl {

namespace {

constexpr const char* kUsage = "status [--json]";
// Exit codes: kNoService (1) when there is no usable status, kLinkLost (2) when the status reports
// the link lost, 0 otherwise.
constexpr int kNoService = 1;
constexpr int kLinkLost = 2;

int RunStatus(Invocation& invocation) {
    const auto& args = invocation.args;
    // The only accepted argument is a single --json.
    if (args.size() > 1 || (args.size() == 1 && args[0] != "--json")) {
        invocation.err << "usage: qvctl [--home DIR] " << kUsage << "\n";
        return kUsageError;
    }
    const std::string& boardName = invocation.paths.boardName;
    std::string error;
    std::optional<PublishedStatus> published =
        ReadPublishedStatus(StatusObjectName(boardName), boardName, error);
    // A non-empty error means a status was found but failed its checks; no status and no error
    // means nothing is published.
    if (!published && !error.empty())
        return Fail(invocation, "cannot trust the status: " + error, kNoService);
    if (!published)
        return Fail(invocation, "the service is not running: no status", kNoService);
    auto snapshot = DecodeStatusSnapshot(published->text);
    if (!snapshot)
        return Fail(invocation, "cannot trust the status: it cannot be read", kNoService);
    // Only the JSON form gets a line feed added here.
    invocation.out << (args.empty() ? StatusReportText(*snapshot)
                                    : StatusReportJson(*snapshot) + "\n");
    invocation.out.flush();
    // A readable status with a lost link still prints in full; only the exit code tells it apart.
    return snapshot->linkLost ? kLinkLost : 0;
}

const Registration kStatusVerb("status", kUsage, RunStatus);

}  // namespace

}  // namespace qv::ctl
