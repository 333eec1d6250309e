#pragma once

#include "tools/qvupssim/ups_model.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::sim {

// The simulated UPS as the computer sees it: records every command, lets the model react and
// gives the reply, which the control socket can replace or silence.
class UpsSimulator {
  public:
    explicit UpsSimulator(std::uint32_t seed = 1) : m_model(seed) {}

    // A command from the computer, carriage return included. The reply to send, if any.
    std::optional<std::string> Receive(std::string_view command, ModelTime now);

    // The status (or information) replies become `text` + "\r"; nothing = the simulated ones.
    void SetStatusOverride(std::optional<std::string> text) { m_statusOverride = std::move(text); }
    void SetInfoOverride(std::optional<std::string> text) { m_infoOverride = std::move(text); }
    // Silent: commands are still received and applied, but never answered.
    void SetSilent(bool silent) { m_silent = silent; }

    UpsModel& Model() { return m_model; }
    // Every command received so far, oldest first.
    const std::vector<std::string>& Received() const { return m_received; }

  private:
    std::optional<std::string> ReplyTo(std::string_view command, ModelTime now);

    UpsModel m_model;
    std::optional<std::string> m_statusOverride;
    std::optional<std::string> m_infoOverride;
    bool m_silent = false;
    std::vector<std::string> m_received;
};

}  // namespace qv::sim
