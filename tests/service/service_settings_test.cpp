#include "service/service_settings.h"

#include "support/recording_sinks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace qv {
namespace {

Settings ReadWithInterval(std::optional<std::int32_t> interval) {
    SettingsDocument document;
    document.SetString("Programm Path", "/p/");
    if (interval)
        document.SetDword("Interval", *interval);
    Settings settings;
    test::RecordingLog log;
    ReadServiceSettings(SettingsReader(document), Paths{"/c", "/p", "/l", "/b"}, "", settings, log,
                        {[](bool) {}, [](const std::string&) {}});
    return settings;
}

TEST(ServiceSettingsTest, TheIntervalIsKeptBetweenASecondAndADay) {
    struct Case {
        std::optional<std::int32_t> interval;
        int periodMs;
    } cases[] = {
        {std::nullopt, 1000},   {0, 1000}, {-5, 1000}, {2, 2000}, {86400, 86400000},
        {0x7fffffff, 86400000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadWithInterval(c.interval).IntervalMs, c.periodMs) << c.interval.value_or(-1);
}

}  // namespace
}  // namespace qv
