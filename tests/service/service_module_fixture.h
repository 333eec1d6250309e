/*
 * A test fixture that builds the whole service (TQV_Manager) over a fake scheduler, clock, serial
 * port, HID backend and log files, a recording system log, and paths under a temporary home. Start
 * writes the settings file and starts the service. Log reads the service's log from the fake log
 * files rather than from disk. Tests set runsAsRoot or paths before calling Start, since both are
 * read there.
 */
#pragma once

// The service as a whole on a fake loop, a fake clock and fake devices.
#include "platform/file_io.h"
#include "service/service_module.h"
#include "support/fake_clock.h"
#include "support/fake_hid_backend.h"
#include "support/fake_log_files.h"
#include "support/fake_scheduler.h"
#include "support/fake_serial_port.h"
#include "support/shm_object.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <asio/io_context.hpp>
#include <memory>
#include <string>
#include <vector>

namespace qv {

// Keeps each reported line in order and ignores the flag.
class RecordingSystemLog final : public SystemLog {
  public:
    void Report(std::string_view line, bool) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

class ServiceModuleTest : public ::testing::Test {
  protected:
    // The service is destroyed before its shared-memory object's path is unlinked.
    ~ServiceModuleTest() override {
        service.reset();
        ::unlink(test::ShmPath(paths.boardName).c_str());
    }

    // Starts the service over a settings file holding `values` ("NAME"=... lines).
    void Start(const std::string& values) {
        // Every settings file starts with the REGEDIT4 header and "Power Control"="dry-run", then
        // `values`. A failed write ends Start before the service is built.
        ASSERT_EQ(ReplaceFileAtomically(paths.SettingsFile(),
                                        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\"
                                        "Settings]\n\"Power Control\"=\"dry-run\"\n" +
                                            values,
                                        0600, std::nullopt),
                  "");
        service = std::make_unique<TQV_Manager>(
            ServicePlatform{io, scheduler, clock, port, hid, files, systemLog},
            TQV_Manager::Options{paths, TimeScale(1), runsAsRoot});
        service->ServiceStart();
    }
    std::string Log() const {
        // The service's log is the fake file "QVM.log" in logDir; before anything is written
        // there, Log returns an empty string.
        auto log = files.files.find(paths.logDir + "/QVM.log");
        return log == files.files.end() ? "" : log->second;
    }
    bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }

    asio::io_context io;  // the command server's, never run: the server stays off
    test::TempDir home;
    Paths paths = PathsForHome(home.Path());
    test::FakeScheduler scheduler;
    test::FakeClock clock;
    test::FakeSerialPort port;
    test::FakeHidBackend hid;
    test::FakeLogFiles files;
    RecordingSystemLog systemLog;
    bool runsAsRoot = false;
    std::unique_ptr<TQV_Manager> service;
};

}  // namespace qv
