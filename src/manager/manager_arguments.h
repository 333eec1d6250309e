#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qv {

inline constexpr const char* kManagerUsage =
    "usage: QV_Manager [--home DIR] [--time-scale N]\n"
    "       QV_Manager --home DIR --screenshot FILE.png "
    "[--page simple|main|settings|scheduler|events|history|about] [--wait SECONDS]\n"
    "       QV_Manager --version | --help\n";

// The pages a screenshot may show: the simple face, then the advanced face's tabs in order, then
// the about box.
inline constexpr const char* kScreenshotPages[] = {"simple", "main",    "settings", "scheduler",
                                                   "events", "history", "about"};

struct ManagerArguments {
    std::optional<std::string> home;
    int timeScale = 1;
    // Render the window to this PNG after the first status reply or the wait, then end.
    std::optional<std::string> screenshot;
    std::string page = "simple";
    int waitSeconds = 5;
    // Only show the program's version, or its usage.
    bool version = false;
    bool help = false;
};

// The program's arguments (without the program name); nothing for anything it does not know.
std::optional<ManagerArguments> ParseManagerArguments(const std::vector<std::string>& args);

}  // namespace qv
