#pragma once

#include <QIcon>

namespace qv {

// The events list's icons, one per combination of enabled channels (MaskImg): bit 0 e-mail,
// bit 1 instant message, bit 2 terminal message, bit 3 running a program.
inline constexpr int kEventIconCount = 16;

// The icon of a channel combination; the bits above the four channels are ignored.
QIcon EventIcon(int mask);

}  // namespace qv
