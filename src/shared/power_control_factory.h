#pragma once

#include "platform/log_sink.h"
#include "platform/power_control.h"
#include "platform/scheduler.h"

#include <memory>

namespace qv {

// The power control chosen by "Power Control" (ASCII case and surrounding blanks ignored; empty
// means "logind"):
// - "logind": systemd-logind over D-Bus (MakeLogindPowerControl);
// - "command": the configured commands (CommandPowerControl);
// - "dry-run": logs "Dry run: would power off" (or "suspend", "hibernate") as information and
//   reports success without touching the computer; it can suspend and hibernate;
// - any other name: every request fails with "Unknown power control \"NAME\"", which is also
//   logged as an error here so that the mistake shows at start and not at the first outage.
std::unique_ptr<PowerControl> MakePowerControl(const PowerControlConfig& config,
                                               Scheduler& scheduler, LogSink& log);

}  // namespace qv
