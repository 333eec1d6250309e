#pragma once

namespace qv {

// The delays of the power-failure timeline, in minutes after the power failed.
struct TimelineDelays {
    int clients = 8;       // "TimeOut Clients Shutdown": network clients are told to shut down
    int server = 9;        // "TimeOut Server Shutdown": this computer shuts down
    int ups = 10;          // "TimeOut UPS Shutdown": the UPS switches its output off
    int notification = 1;  // "TimeOut Notification"
    bool operator==(const TimelineDelays&) const = default;
};

// The smallest server and clients delays the editors take.
inline constexpr int kTimelineServerMinimum = 1;
inline constexpr int kTimelineClientsMinimum = 1;

// Makes the delays consistent after the user changed one, in this order: the server shuts down
// at least the notification delay before the UPS; the server delay is at least its minimum
// (pushing the UPS delay out); the clients go no later than the server; the clients delay is at
// least its minimum (pushing the UPS delay out, as the server's does).
TimelineDelays ApplyTimelineRules(TimelineDelays delays);

}  // namespace qv
