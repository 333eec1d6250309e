/*
 * Turns text-protocol commands into HID feature-report transfers for a power-device UPS and turns
 * the reports it returns or sends back into status replies. Exchange dispatches on the command: a
 * status request builds one buffer per feature report, posts the reads to the session's thread,
 * then returns to the loop, where the state takes the results and the reply is built. Other
 * commands are planned into writes, each carried out on the device thread as read, modify, send
 * and read again, then checked on the loop. Lambdas on the device thread work only on their own
 * copies; m_state and m_lastReply change only inside tasks posted back through OnLoop, which skip
 * themselves once m_alive is gone.
 */
#include "link/power_device_link.h"

#include "link/hid_field_value.h"
#include "link/power_device_commands.h"
#include "link/ups_protocol.h"

#include <optional>

namespace qv {

namespace {

// A failed read leaves the report empty and says why in `error`; a good one leaves `error` empty.
struct FeatureRead {
    std::vector<uint8_t> report;
    std::string error;
};

// A feature report's whole buffer: its id byte, then its data.
std::vector<uint8_t> ReportBuffer(const HidDescriptor& descriptor, uint8_t reportId) {
    // One id byte plus the report's data length, all zero: a report with 7 data bytes gives an
    // 8-byte buffer with the id at index 0.
    std::vector<uint8_t> buffer(1 + descriptor.ReportLength(HidReportKind::Feature, reportId), 0);
    buffer[0] = reportId;
    return buffer;
}

// The buffer is taken by value, so each call fills its own copy. The resize only shrinks it to the
// bytes the device returned: an 8-byte buffer with 5 bytes returned becomes 5 bytes.
FeatureRead Fetch(HidDeviceHandle& handle, std::vector<uint8_t> buffer) {
    HidTransfer got = handle.GetFeatureReport(buffer);
    if (got.Failed())
        return {{}, got.error};
    buffer.resize(std::min(got.bytes, buffer.size()));
    return {std::move(buffer), {}};
}

// One write as carried out on the device's thread.
struct WriteJob {
    // A placeholder that Write always overwrites with the planned request.
    PowerWrite request{PowerQuantity::Test, PowerWrite::Kind::Logical, 0};
    // A copy of the mapped field, so the device thread never reads the state's map.
    HidField field;
    std::vector<uint8_t> buffer;
    // The raw value to encode, already converted from seconds by LogicalFor where needed.
    int64_t logical = 0;
    bool clamped = false;
    // Filled in on the device's thread.
    std::optional<int64_t> written;
    std::optional<int64_t> readBack;
    std::string error;
};

// Reads the report so that its other fields are written back as they are, sets the field,
// sends the report and reads it again.
void Carry(HidDeviceHandle& handle, WriteJob& job) {
    // Fetch gets a copy, so job.buffer keeps its id and zeros for the read after the write.
    FeatureRead current = Fetch(handle, job.buffer);
    if (!current.error.empty()) {
        job.error = "cannot be read: " + current.error;
        return;
    }
    // The report starts at full length and the bytes read overlay its front. If the device
    // returned fewer, the tail stays zero. Fetch never returns more than the buffer holds, so the
    // copy stays within `report`.
    std::vector<uint8_t> report = job.buffer;
    std::copy(current.report.begin(), current.report.end(), report.begin());
    // Field positions count from the first data byte, after the id.
    std::span<uint8_t> data(report.data() + 1, report.size() - 1);
    if (!WriteLogical(job.field, job.logical, data)) {
        job.error = "does not fit its report";
        return;
    }
    // What the field reads as once encoded, so Refusal compares the read-back against the same
    // decoding.
    job.written = ReadLogical(job.field, data);
    if (HidTransfer sent = handle.SendFeatureReport(report); sent.Failed()) {
        job.error = "not written: " + sent.error;
        return;
    }
    // A failed or empty read-back leaves readBack unset, and Refusal then says nothing.
    FeatureRead after = Fetch(handle, job.buffer);
    if (after.error.empty() && after.report.size() > 1)
        job.readBack = ReadLogical(job.field, {after.report.data() + 1, after.report.size() - 1});
}

// A Seconds request reads as "<name> of 30 s", any other as "<name> = 2".
std::string Describe(const WriteJob& job) {
    std::string name(QuantityName(job.request.target));
    if (job.request.kind == PowerWrite::Kind::Seconds)
        return name + " of " + std::to_string(static_cast<long long>(job.request.value)) + " s";
    return name + " = " + std::to_string(static_cast<long long>(job.request.value));
}

// Why the UPS's setting after a write shows that it did not take it; empty when it did or
// cannot tell. A test reads back its result, not the command; a delay counts down from what
// was written.
std::string Refusal(const WriteJob& job) {
    // Without both values there is nothing to compare. Test is skipped because it reads back a
    // result, not the command.
    if (!job.readBack || !job.written || job.request.target == PowerQuantity::Test)
        return {};
    // Worked case: a delay of 60 written. A read-back of 45 counts as taken because it is counting
    // down, while 70 or -1 does not. A negative written delay needs an exact match.
    bool counting = job.request.kind == PowerWrite::Kind::Seconds && *job.written >= 0;
    bool taken = counting ? (*job.readBack >= 0 && *job.readBack <= *job.written)
                          : *job.readBack == *job.written;
    if (taken)
        return {};
    return "the UPS did not take " + Describe(job) + " (it reads " + std::to_string(*job.readBack) +
           ", " + std::to_string(*job.written) + " written)";
}

// A name as one field of the information reply: no control bytes, no runs of blanks.
std::string InfoField(const std::string& text) {
    std::string field;
    for (char c : text) {
        // Control bytes, blanks and DEL all count as blank. A run of them becomes one space, and
        // leading ones are dropped because `field` is still empty. "\tPower\t\tUnit \n" gives
        // "Power Unit".
        bool blank = static_cast<unsigned char>(c) < 0x20 || c == ' ' || c == 0x7F;
        if (!blank)
            field += c;
        else if (!field.empty() && field.back() != ' ')
            field += ' ';
    }
    while (!field.empty() && field.back() == ' ')
        field.pop_back();
    // A name that is empty or all blank still fills its slot, as "-".
    return field.empty() ? "-" : field;
}

}  // namespace

std::string PowerDeviceInfoReply(const HidDeviceInfo& device) {
    return "#" + InfoField(device.manufacturer) + "  " + InfoField(device.productName) + "  " +
           InfoField(device.serialNumber);
}

PowerDeviceLink::PowerDeviceLink(const HidDeviceInfo& device, HidDescriptor descriptor,
                                 std::unique_ptr<HidDeviceHandle> handle, Scheduler& scheduler,
                                 LinkState& state, LogSink& log, StatusPushed statusPushed)
    : m_info(PowerDeviceInfoReply(device)),
      m_scheduler(scheduler),
      m_link(state),
      m_log(log),
      m_statusPushed(std::move(statusPushed)),
      m_state(std::move(descriptor)),
      m_session(std::move(handle), device.inputReportLength,
                {[this](std::vector<uint8_t> report) {
                     // Runs on the session's thread; the report is moved into a loop task before
                     // the state sees it.
                     OnLoop([this, report = std::move(report)] { InputArrived(report); });
                 },
                 [this](std::string error) {
                     OnLoop([this, error = std::move(error)] {
                         // After this, the session reads no more input reports, but transfers
                         // still run.
                         m_log.Error("Error HID Power Device: input reports: " + error);
                     });
                 }}) {}

// The session, the last member, goes first: its thread has ended before the rest.
PowerDeviceLink::~PowerDeviceLink() = default;

std::string PowerDeviceLink::Start() {
    return m_session.Start();
}

void PowerDeviceLink::OnLoop(std::function<void()> task) {
    std::weak_ptr<bool> alive = m_alive;
    // m_alive dies with the link, so a task still queued after that finds the weak handle expired
    // and does nothing.
    m_scheduler.Post([alive, task = std::move(task)] {
        if (!alive.expired())
            task();
    });
}

void PowerDeviceLink::Answer(std::function<void(std::string)> done, std::string reply) {
    // Even an immediate reply reaches `done` through the loop, never from inside Exchange.
    OnLoop(
        [done = std::move(done), reply = std::move(reply)]() mutable { done(std::move(reply)); });
}

void PowerDeviceLink::Exchange(std::string_view command, std::function<void(std::string)> done) {
    if (command == kStatusRequest) {
        ReadStatus(std::move(done));
    } else if (command == kInfoRequest) {
        Answer(std::move(done), m_info);
    } else {
        Write(command, std::move(done));
    }
}

void PowerDeviceLink::ReadStatus(std::function<void(std::string)> done) {
    // Buffers are built here from the descriptor, so the thread needs nothing but them and the
    // handle.
    std::vector<std::vector<uint8_t>> buffers;
    for (uint8_t reportId : m_state.Map().FeatureReports())
        buffers.push_back(ReportBuffer(m_state.Descriptor(), reportId));
    m_session.Post([this, buffers = std::move(buffers),
                    done = std::move(done)](HidDeviceHandle& handle) mutable {
        std::vector<FeatureRead> reads;
        for (auto& buffer : buffers)
            reads.push_back(Fetch(handle, std::move(buffer)));
        OnLoop([this, reads = std::move(reads), done = std::move(done)] {
            // Each failed read is logged only when m_log.Debug() holds.
            size_t failed = 0;
            for (const FeatureRead& read : reads) {
                if (read.error.empty()) {
                    m_state.TakeReport(HidReportKind::Feature, read.report);
                } else {
                    ++failed;
                    if (m_log.Debug())
                        m_log.Error("Read Error from HID: (" + read.error + ")");
                }
            }
            // Values from reads that failed keep what earlier reports gave.
            KeepBatteryValues();
            // A UPS that answered nothing gives no status.
            std::string reply = failed < reads.size() || reads.empty() ? m_state.StatusReply() : "";
            // Remembered so that an input report with this same reply is not pushed again.
            if (!reply.empty())
                m_lastReply = reply;
            done(std::move(reply));
        });
    });
}

void PowerDeviceLink::Write(std::string_view command, std::function<void(std::string)> done) {
    // A logged error or warning does not stop the writes that the plan still holds.
    PowerCommandPlan plan = PlanPowerCommand(command, m_state);
    if (!plan.error.empty())
        m_log.Error("Error SendCommandToUSB: " + plan.error);
    if (!plan.warning.empty())
        m_log.Error("Error SendCommandToUSB: " + plan.warning);
    std::vector<WriteJob> jobs;
    for (const PowerWrite& write : plan.writes) {
        const HidField* field = m_state.Map().Find(write.target, HidReportKind::Feature);
        WriteJob job;
        job.request = write;
        job.field = *field;
        job.buffer = ReportBuffer(m_state.Descriptor(), field->reportId);
        // Only seconds go through LogicalFor, which sets `clamped` when the value had to be
        // brought into the field's range.
        job.logical = write.kind == PowerWrite::Kind::Seconds
                          ? LogicalFor(*field, write.value, job.clamped)
                          : static_cast<int64_t>(write.value);
        jobs.push_back(std::move(job));
    }
    if (jobs.empty()) {
        // Nothing to write: the reply is empty and the device is not touched.
        Answer(std::move(done), {});
        return;
    }
    m_session.Post(
        [this, jobs = std::move(jobs), done = std::move(done)](HidDeviceHandle& handle) mutable {
            // In order; each job reads its report afresh, so it sees the writes of the jobs before
            // it.
            for (WriteJob& job : jobs)
                Carry(handle, job);
            OnLoop([this, jobs = std::move(jobs), done = std::move(done)] {
                for (const WriteJob& job : jobs) {
                    // A clamped value is reported even when its write went through.
                    if (job.clamped) {
                        m_log.Error("Error SendCommandToUSB: " + Describe(job) +
                                    " is beyond what the UPS takes; " +
                                    std::to_string(job.logical) + " written");
                    }
                    if (!job.error.empty())
                        m_log.Error("Error SendCommandToUSB: " + Describe(job) + " " + job.error);
                    else if (std::string refusal = Refusal(job); !refusal.empty())
                        m_log.Error("Error SendCommandToUSB: " + refusal);
                }
                // A write answers with an empty reply whether or not it succeeded.
                done({});
            });
        });
}

void PowerDeviceLink::InputArrived(const std::vector<uint8_t>& report) {
    // False both for an empty report and for one that changed no kept value, and then nothing is
    // pushed.
    if (!m_state.TakeReport(HidReportKind::Input, report))
        return;
    KeepBatteryValues();
    std::string reply = m_state.StatusReply();
    // An input report that leaves the reply as it was pushes nothing.
    if (reply == m_lastReply)
        return;
    m_lastReply = reply;
    if (m_statusPushed)
        m_statusPushed(reply);
}

void PowerDeviceLink::KeepBatteryValues() {
    // Copied after every report taken, so the shared state follows the UPS; each stays unset when
    // the UPS gives none.
    m_link.BatteryCharge = m_state.ChargePercent();
    m_link.RuntimeSeconds = m_state.RuntimeSeconds();
}

}  // namespace qv
