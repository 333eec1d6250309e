#pragma once

#include "link/ups_protocol.h"
#include "platform/log_sink.h"
#include "shared/shutdown_sequence.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace qv {

// One reading's bars (the simple and the advanced face show the same position).
struct BarState {
    double minimum = 0;
    double maximum = 0;
    double overload = 0;  // the bar shows an overload above this value
    double position = 0;
    bool visible = true;
};

// The simple face's animation: the start (or link lost), normal work, an alarm.
enum class Animation { Start = 0, Normal = 1, Alarm = 2 };

// What the live status display shows besides the lamps.
struct StatusView {
    BarState input{0, 280, 240, 0};
    BarState output{0, 280, 240, 0};
    BarState load{0, 100, 75, 0, false};  // hidden until the UPS reports a load
    BarState battery{10, 12.5, 12, 10};
    // The tray icon's image: 2 (empty) and up with the battery voltage.
    int trayImage = 2;
    Animation animation = Animation::Start;
    bool shutdownUpsEnabled = true;
    // The last reply given, shown in the advanced "Last Error" list's edit field when debugging.
    std::string debugText;
};

// The manager's live status display without its widgets: every status reply fills the bars,
// switches the battery range between 12 and 24 volts, picks the tray image and the animation,
// and hands its flags to the shutdown sequence, which raises the lamps' events and starts and
// stops the countdowns; the seven lamps are the flags the sequence remembers.
class StatusDisplay {
  public:
    static constexpr int kLampCount = 7;

    StatusDisplay(ShutdownSequence& shutdown, LogSink& log);

    // A status reply without its "(". An empty text, the last reply shown once more, or one
    // whose flags field is not eight characters changes nothing.
    void ShowStatusReply(std::string_view reply);
    // The link is lost: bars at 0, lamps out without events, the start animation. The last
    // reply shown is kept.
    void ResetDisplay();

    const StatusView& View() const { return m_view; }
    // The lamp of status position 0 to 6 (kStatusFlags' order) is lit.
    bool LampLit(int position) const;
    const std::string& LastReply() const { return m_lastReply; }
    // A reply has been shown since the mark was last cleared.
    bool ReplySeen() const { return m_replySeen; }
    void ClearReplySeen() { m_replySeen = false; }

    // Called after every change of the view or the lamps.
    void SetChanged(std::function<void()> changed) { m_changed = std::move(changed); }

  private:
    void Show(const UpsReading& reading);
    void ShowBattery(double volts);
    void SetAnimation(std::string_view flags);

    ShutdownSequence& m_shutdown;
    LogSink& m_log;
    StatusView m_view;
    std::string m_lastReply;
    bool m_replySeen = false;
    std::function<void()> m_changed;
};

// The tray image for a battery voltage in the range [minimum, maximum]: 2 below the range,
// else 2 and one more per volt (per two volts on a 24-volt range) above its minimum, rounded.
int TrayImageFor(double volts, double minimum, double maximum);

}  // namespace qv
