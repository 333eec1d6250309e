/*
 * Tracks the four lamps and reports changes: Light reports only an off-to-on change, and every
 * third Tick puts all lamps out, reporting once if any was lit.
 */
#include "manager/link_lamps.h"

#include <algorithm>

namespace qv {

void LinkLamps::Light(LinkLamp lamp) {
    bool& lit = m_lit[Index(lamp)];
    if (lit)
        return;
    lit = true;
    if (m_changed)
        m_changed();
}

void LinkLamps::Tick() {
    if (++m_ticks <= 2)
        return;
    m_ticks = 0;
    bool anyLit = std::find(m_lit.begin(), m_lit.end(), true) != m_lit.end();
    m_lit.fill(false);
    if (anyLit && m_changed)
        m_changed();
}

}  // namespace qv
