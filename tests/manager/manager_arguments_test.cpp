/*
 * Tests ParseManagerArguments: which argument lists it accepts, the fields and defaults it fills
 * in, and which lists it refuses by returning a result that tests false.
 */
#include "manager/manager_arguments.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(ManagerArgumentsTest, KnownFormsAreRead) {
    // With no arguments the parse still succeeds, with no home, no screenshot and a time scale of
    // 1.
    auto plain = ParseManagerArguments({});
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->home);
    EXPECT_EQ(plain->timeScale, 1);
    EXPECT_FALSE(plain->screenshot);

    auto scaled = ParseManagerArguments({"--home", "h", "--time-scale", "60"});
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->home, "h");
    EXPECT_EQ(scaled->timeScale, 60);

    auto shot = ParseManagerArguments(
        {"--home", "h", "--screenshot", "main.png", "--page", "main", "--wait", "0"});
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->screenshot, "main.png");
    EXPECT_EQ(shot->page, "main");
    EXPECT_EQ(shot->waitSeconds, 0);

    // A screenshot without --page or --wait gets page "simple" and a wait of 5.
    auto defaults = ParseManagerArguments({"--home", "h", "--screenshot", "s.png"});
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->page, "simple");
    EXPECT_EQ(defaults->waitSeconds, 5);
    EXPECT_FALSE(defaults->version);

    // The version takes no value and goes with any other option.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, {"--home", "h", "--version"}}) {
        auto version = ParseManagerArguments(args);
        ASSERT_TRUE(version);
        EXPECT_TRUE(version->version);
    }
    auto help = ParseManagerArguments({"--help"});
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->help);
    EXPECT_FALSE(help->version);
}

TEST(ManagerArgumentsTest, AnythingElseIsRefused) {
    // Each list fails for one reason: an option missing its value, a time scale of 0 or not a
    // number, a screenshot without --home, page "Main" unlike "main", a negative wait, an unknown
    // option, or a bare word.
    const std::vector<std::string> refused[] = {
        {"--home"},
        {"--time-scale", "0"},
        {"--time-scale", "fast"},
        {"--screenshot", "s.png"},  // no home
        {"--home", "h", "--screenshot", "s.png", "--page", "Main"},
        {"--home", "h", "--screenshot", "s.png", "--wait", "-1"},
        {"--verbose", "1"},
        {"h"},
    };
    for (const auto& args : refused) {
        // The list is joined into the failure message to name the case that passed.
        std::string line;
        for (const auto& arg : args)
            line += arg + " ";
        EXPECT_FALSE(ParseManagerArguments(args)) << line;
    }
}

}  // namespace
}  // namespace qv
