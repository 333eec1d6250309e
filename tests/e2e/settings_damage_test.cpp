#include "e2e/service_fixture.h"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

// A settings file the service cannot rewrite: it still polls the UPS with what it could read.
TEST(SettingsDamage, TheServicePollsWithTheValuesItCouldRead) {
    struct Case {
        const char* name;
        std::string (*damage)(const std::string& text);
    } cases[] = {
        {"an unreadable line", [](const std::string& text) { return text + "this is no value\n"; }},
        {"no header", [](const std::string& text) { return text.substr(text.find('\n') + 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceFixture service;
        service.StartSimulator();
        service.WriteSettings({{"Port", service.PortPath()}, {"Debug", "dword:1"}});
        const std::string file = service.Home().File("settings.reg");
        const std::string damaged = c.damage(ReadFile(file));
        WriteFile(file, damaged);
        service.StartService();
        EXPECT_TRUE(service.WaitForLog("Occur Event #9"));
        EXPECT_TRUE(service.WaitForLog("Error ALoadSettings: \"Programm Path\" not written: "));
        EXPECT_EQ(ReadFile(file), damaged);  // a hand edit with a mistake is not dropped
    }
}

}  // namespace
}  // namespace qv::test
