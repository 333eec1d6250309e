#pragma once

#include <array>
#include <functional>

namespace qv {

// The four link lamps of the "Settings" tab.
enum class LinkLamp {
    TxD,  // a command was sent to the UPS
    RxD,  // a character or a USB reply came from the UPS
    DxS,  // "Data From Service": a post was taken from the board
    RxS,  // "Request To Service": a command was posted to the service
};

// Which link lamps are lit. Each is lit by its event and all are put out together every third
// board tick, so that none stays lit longer than 750 ms.
class LinkLamps {
  public:
    static constexpr int kLampCount = 4;

    void Light(LinkLamp lamp);
    // One board tick (250 ms).
    void Tick();
    bool Lit(LinkLamp lamp) const { return m_lit[Index(lamp)]; }

    // Called whenever a lamp goes on or off; the tab that shows the lamps reads them then.
    void SetChanged(std::function<void()> changed) { m_changed = std::move(changed); }

  private:
    static size_t Index(LinkLamp lamp) { return static_cast<size_t>(lamp); }

    std::array<bool, kLampCount> m_lit{};
    int m_ticks = 0;
    std::function<void()> m_changed;
};

}  // namespace qv
