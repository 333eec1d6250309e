/*
 * Clamps the delays in a fixed sequence; a later step can push the UPS delay out again.
 */
#include "manager/timeline_rules.h"

namespace qv {

TimelineDelays ApplyTimelineRules(TimelineDelays d) {
    // For example, with ups 10, notification 1 and server 12, the server becomes 9.
    if (d.server + d.notification > d.ups)
        d.server = d.ups - d.notification;
    if (d.server < kTimelineServerMinimum) {
        d.server = kTimelineServerMinimum;
        d.ups = d.server + d.notification;
    }
    if (d.clients > d.server)
        d.clients = d.server;
    if (d.clients < kTimelineClientsMinimum) {
        d.clients = kTimelineClientsMinimum;
        d.ups = d.server + d.notification;
    }
    return d;
}

}  // namespace qv
