#pragma once

#include <streambuf>

namespace qv::ctl {

// Passes what qvctl prints on to `target` with every control character but the line feed and
// the tab written out: a C0 control or DEL as "\xNN", a C1 control (U+0080..U+009F, which UTF-8
// writes as C2 80..C2 9F) as "\u00NN". What qvctl shows comes from the UPS, the board and files
// others may write; on a terminal, CSI and OSC sequences in it would act instead of showing.
class ControlEscapingBuffer final : public std::streambuf {
  public:
    explicit ControlEscapingBuffer(std::streambuf* target) : m_target(target) {}
    ~ControlEscapingBuffer() override;
    ControlEscapingBuffer(const ControlEscapingBuffer&) = delete;
    ControlEscapingBuffer& operator=(const ControlEscapingBuffer&) = delete;

  protected:
    int_type overflow(int_type c) override;
    int sync() override;

  private:
    void Put(const char* text);
    void PutEscaped(const char* format, unsigned byte);
    void FlushLead();

    std::streambuf* m_target;
    bool m_leadHeld = false;  // a C2 byte waits for the byte that tells whether it starts a C1
};

}  // namespace qv::ctl
