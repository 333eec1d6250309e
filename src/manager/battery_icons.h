#pragma once

#include <QIcon>

namespace qv {

// The tray icon's image list: image 2 is an empty battery and each higher image one more
// charge bar, up to a full one; lower images are not used by the status display.
inline constexpr int kFirstBatteryImage = 2;
inline constexpr int kLastBatteryImage = 6;

// The battery image of that number; numbers beyond the list show its first or last image.
QIcon BatteryIcon(int image);

}  // namespace qv
