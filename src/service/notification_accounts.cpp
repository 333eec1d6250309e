#include "service/notification_accounts.h"

namespace qv {

// The mail settings, and the instant-message settings with their proxy, are copied field by field
// into one Accounts value.
Accounts AccountsOf(const Settings& s) {
    return {{s.SMTPHost, s.SMTPPort, s.SMTPEmailFrom, s.SMTPLogin, s.SMTPPassword, s.SMTPAuth},
            {s.ICQServer,
             s.ICQPort,
             s.ICQUIN,
             s.ICQPassword,
             {s.ProxyType, s.ProxyAuth, s.ProxyServer, s.ProxyPort, s.ProxyUser, s.ProxyPassword}}};
}

}  // namespace qv
