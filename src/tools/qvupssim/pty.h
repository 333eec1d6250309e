#pragma once

#include <string>

namespace qv::sim {

// A pseudo-terminal pair. The slave side is set raw at 2400 baud and then closed, as a real
// serial port is held by nobody until a program opens it: the master reads EIO while no client
// has the port open (the settings stay with the pair).
class PseudoTerminal {
  public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Creates the pair. Empty string on success, else the reason.
    std::string Open();
    // Hands the master descriptor over to the caller, who closes it.
    int ReleaseMaster();
    // The slave's device path (/dev/pts/N).
    const std::string& SlavePath() const { return m_slavePath; }

  private:
    int m_master = -1;
    std::string m_slavePath;
};

}  // namespace qv::sim
