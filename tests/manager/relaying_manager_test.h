#pragma once

#include "manager/manager_arguments.h"
#include "platform/paths.h"
#include "shared/board_fixture.h"
#include "shared/setting_names.h"
#include "shared/settings_store.h"

#include <gtest/gtest.h>

namespace qv::test {

// The manager relaying a "service" whose board is the fixture's: "As Service" is set in the
// fixture's home, where the manager runs.
class RelayingManagerTest : public BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        ASSERT_EQ(SettingsStore(PathsForHome(home.Path())).Update([](SettingsDocument& settings) {
            settings.SetDword(setting::kAsService, 1);
        }),
                  "");
    }
    ManagerArguments Arguments() const {
        ManagerArguments arguments;
        arguments.home = home.Path();
        return arguments;
    }
};

}  // namespace qv::test
