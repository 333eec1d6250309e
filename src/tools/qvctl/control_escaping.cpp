#include "tools/qvctl/control_escaping.h"

#include <cstdio>
#include <cstring>

namespace qv::ctl {

namespace {

constexpr unsigned char kC1Lead = 0xC2;

}  // namespace

// A C2 at the very end of the output has no byte after it and is written out as it is, so no byte
// is lost.
ControlEscapingBuffer::~ControlEscapingBuffer() {
    FlushLead();
    m_target->pubsync();
}

void ControlEscapingBuffer::Put(const char* text) {
    // Written straight to the target with strlen, so escape text never passes through the escaping
    // again.
    m_target->sputn(text, static_cast<std::streamsize>(std::strlen(text)));
}

void ControlEscapingBuffer::PutEscaped(const char* format, unsigned byte) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, format, byte);
    Put(escaped);
}

void ControlEscapingBuffer::FlushLead() {
    if (m_leadHeld)
        m_target->sputc(static_cast<char>(kC1Lead));
    m_leadHeld = false;
}

ControlEscapingBuffer::int_type ControlEscapingBuffer::overflow(int_type c) {
    // End of file writes nothing and is reported as success.
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const auto byte = static_cast<unsigned char>(traits_type::to_char_type(c));
    if (m_leadHeld && byte >= 0x80 && byte <= 0x9F) {
        m_leadHeld = false;
        PutEscaped("\\u%04x", byte);
        return c;
    }
    // A C2 followed by another C2 writes the first and holds the second.
    FlushLead();
    if (byte == kC1Lead) {
        m_leadHeld = true;
    } else if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F) {
        PutEscaped("\\x%02x", byte);
    } else {
        m_target->sputc(static_cast<char>(byte));
    }
    return c;
}

int ControlEscapingBuffer::sync() {
    // A C2 byte held back stays held: its next byte decides what it is.
    return m_target->pubsync();
}

}  // namespace qv::ctl
