#pragma once

#include "notify/accounts.h"
#include "service/service_settings.h"

namespace qv {

// The mail and instant-message accounts of the loaded settings.
Accounts AccountsOf(const Settings& settings);

}  // namespace qv
