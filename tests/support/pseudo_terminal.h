#pragma once

#include <string>

namespace qv::test {

// A pseudo-terminal standing in for a serial device: what is written to the master arrives at
// the device path, as bytes from a UPS would.
class PseudoTerminal {
  public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool Ok() const { return m_master >= 0 && !m_devicePath.empty(); }
    const std::string& DevicePath() const { return m_devicePath; }
    int Master() const { return m_master; }
    // The test closed the master itself (a device that went away).
    void ForgetMaster() { m_master = -1; }
    // Writes all of `bytes` to the master; false when the write fails.
    bool Send(const std::string& bytes) const;

  private:
    int m_master = -1;
    std::string m_devicePath;
};

// Waits up to `timeoutMs` for `fd` to become readable and reads until it stays quiet; empty
// when nothing came.
std::string ReadAvailable(int fd, int timeoutMs);

}  // namespace qv::test
