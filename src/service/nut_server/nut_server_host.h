#pragma once

#include "platform/log_sink.h"
#include "service/nut_server/nut_variables.h"

#include <optional>
#include <string_view>

namespace qv {

// What the server for Network UPS Tools' clients needs of the service. Everything runs on the
// service loop.
class NutServerHost {
  public:
    virtual ~NutServerHost() = default;
    // The UPS as the variables are made from it; nothing while its data is stale (the link is
    // lost, or no status reply has come yet). The view's texts stay valid until the loop runs
    // on.
    virtual std::optional<NutUpsView> UpsNow() const = 0;
    virtual int CountdownTicks() const = 0;
    // The forced shutdown that the command server's DOWN starts: the countdown with the
    // timeouts of the settings, and event 5.
    virtual void StartNetworkShutdown() = 0;
    virtual void StopCountdown() = 0;
    virtual void SendCommand(std::string_view text) = 0;  // to the UPS
    virtual LogSink& Log() = 0;                           // Info() writes only with "Debug" on
};

}  // namespace qv
