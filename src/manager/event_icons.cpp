#include "manager/event_icons.h"

namespace qv {

QIcon EventIcon(int mask) {
    // Drawn by resources/events/draw.py and built in as resources.
    return QIcon(
        QString(":/events/maskimg%1.png").arg(mask & (kEventIconCount - 1), 2, 10, QChar('0')));
}

}  // namespace qv
