#pragma once

#include "link/hid_descriptor.h"
#include "link/hid_listing.h"
#include "link/hid_power_map.h"
#include "tools/qvupssim/ups_model.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qv::sim {

// The UPS's side of a HID Power Device: the simulated UPS's state written into the reports that
// a descriptor describes, and the feature writes of the computer read back as the commands of
// the text protocol that the model understands.
class PowerDeviceImage {
  public:
    explicit PowerDeviceImage(HidDescriptor descriptor);

    const HidDescriptor& Descriptor() const { return m_descriptor; }

    // Writes the model's state at `now` into the reports (the delays keep what was written).
    void Update(UpsModel& model, ModelTime now);
    // A report with its id byte first; empty when the descriptor has none of this kind and id.
    std::vector<uint8_t> Report(HidReportKind kind, uint8_t reportId) const;
    // The input reports that changed since the last call, each with its id byte first.
    std::vector<std::vector<uint8_t>> ChangedInputs();
    // Takes a feature report that the computer wrote, id byte first. Returns the command of the
    // text protocol it comes to ("S02R0090\r", "C\r", "T\r"), if any; the caller applies it.
    std::optional<std::string> TakeFeatureWrite(std::span<const uint8_t> report);

  private:
    void Set(PowerQuantity quantity, double value);
    std::optional<double> Written(PowerQuantity quantity, std::span<const uint8_t> report) const;

    HidDescriptor m_descriptor;
    PowerDeviceMap m_map;
    HidReports m_reports;
    HidReports m_sentInputs;
    double m_beeper = 2;
    // The startup delay written before the shutdown delay, in seconds.
    std::optional<double> m_startup;
};

}  // namespace qv::sim
