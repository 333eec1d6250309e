// Links the core libraries the way the desktop manager does, and uses one rule of each.
#include "link/ups_protocol.h"
#include "notify/log_writer.h"
#include "shared/event_texts.h"

#include <iostream>

int main() {
    auto info = qv::ParseInfo("#MAKER CO      SMART 1000  V1.0");
    bool ok = info && qv::ManagerInfoText(*info) == "MAKER CO\rSMART 1000\rV1.0" &&
              qv::EnglishEventText(9) == "UPS communication Established" &&
              qv::BackupPathOf("/var/log/quorvane/QVM.log") == "/var/log/quorvane/QVM.bak";
    if (!ok)
        std::cerr << "a core rule gave an unexpected result\n";
    return ok ? 0 : 1;
}
