#pragma once

#include "support/process.h"
#include "support/temp_dir.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {

// The built UPS simulator running in the background on a link and a control socket in its own
// temporary directory; its standard error (the command log) goes to a file there.
class UpsSimulatorProcess {
  public:
    // Starts it with the extra options given (e.g. {"--speed", "60"}) and waits until the link
    // exists and the control socket answers; Ready() tells whether that happened. With a
    // `hidDescriptor` it is a HID Power Device through /dev/uhid instead (no link).
    explicit UpsSimulatorProcess(const std::vector<std::string>& extraOptions = {},
                                 const std::string& hidDescriptor = {});

    bool Ready() const { return m_ready; }
    const std::string& Link() const { return m_link; }
    const std::string& ControlSocket() const { return m_control; }
    std::string Log() const { return ReadFile(m_logFile); }
    BackgroundProcess& Process() { return *m_process; }

  private:
    TempDir m_dir;
    std::string m_link = m_dir.File("ups");
    std::string m_control = m_dir.File("control");
    std::string m_logFile = m_dir.File("qvupssim.log");
    std::unique_ptr<BackgroundProcess> m_process;
    bool m_ready = false;
};

// One connection to the simulator's control socket.
class UpsSimulatorControl {
  public:
    explicit UpsSimulatorControl(const std::string& socketPath);
    ~UpsSimulatorControl();
    UpsSimulatorControl(const UpsSimulatorControl&) = delete;
    UpsSimulatorControl& operator=(const UpsSimulatorControl&) = delete;

    bool Connected() const { return m_fd >= 0; }
    // Sends one control line and returns the answer's first line without its line feed
    // ("" when none came).
    std::string Send(const std::string& line);
    // The "received" list: every command received so far, in printable form.
    std::vector<std::string> Received();

  private:
    std::string ReadLine();

    int m_fd = -1;
    std::string m_buffer;
};

// The computer's end of the simulated serial line: the link opened as a raw 2400 baud port.
class SerialClient {
  public:
    explicit SerialClient(const std::string& device);
    ~SerialClient();
    SerialClient(const SerialClient&) = delete;
    SerialClient& operator=(const SerialClient&) = delete;

    bool Open() const { return m_fd >= 0; }
    void Write(const std::string& bytes);
    // Bytes up to and including the next carriage return; what arrived so far ("" if nothing)
    // when none comes within `limit`.
    std::string ReadReply(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Exactly `count` bytes, or fewer when they do not come within `limit`.
    std::string ReadBytes(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Writes a command and reads the reply to it.
    std::string Ask(const std::string& command) {
        Write(command);
        return ReadReply();
    }

  private:
    template <typename Done>
    std::string ReadUntil(Done done, std::chrono::milliseconds limit);

    int m_fd = -1;
};

}  // namespace qv::test
