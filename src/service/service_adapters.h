#pragma once

#include "link/hid_link.h"
#include "link/ups_monitor.h"
#include "notify/history_writer.h"
#include "platform/power_control.h"
#include "shared/shutdown_sequence.h"

#include <memory>

namespace qv {

// The power control of the backend the last settings load chose.
class SwitchablePowerControl final : public PowerControl {
  public:
    void Use(std::unique_ptr<PowerControl> backend) { m_backend = std::move(backend); }
    void Request(PowerAction action, Done done) override {
        if (!m_backend) {
            done(false, "no power control configured");
            return;
        }
        m_backend->Request(action, std::move(done));
    }
    bool CanSuspend() override { return m_backend && m_backend->CanSuspend(); }
    bool CanHibernate() override { return m_backend && m_backend->CanHibernate(); }

  private:
    std::unique_ptr<PowerControl> m_backend;
};

// Hands every changed status field to the shutdown sequence's status-change step.
class StatusToShutdown final : public StatusChangeSink {
  public:
    explicit StatusToShutdown(ShutdownSequence& sequence) : m_sequence(sequence) {}
    void StatusChanged(std::string_view statusField) override {
        m_sequence.StatusChanged(statusField);
    }

  private:
    ShutdownSequence& m_sequence;
};

// The data history as the poll step sees it.
class DataHistoryFile final : public DataHistory {
  public:
    explicit DataHistoryFile(HistoryWriter& writer) : m_writer(writer) {}
    void SaveDataHistory(std::string_view text) override { m_writer.Save(text); }

  private:
    HistoryWriter& m_writer;
};

}  // namespace qv
