// Every program of the service side tells the project's version with --version.
#include "shared/program_version.h"
#include "support/process.h"

#include <gtest/gtest.h>
#include <regex>

namespace qv {
namespace {

TEST(ProgramVersion, EveryProgramTellsTheProjectsFourNumbers) {
    ASSERT_TRUE(std::regex_match(std::string(kProgramVersion), std::regex(R"(\d+\.\d+\.\d+\.\d+)")))
        << kProgramVersion;
    struct Case {
        const char* program;
        const char* name;
    } cases[] = {
        {"src/service/QVManager", "QVManager"},
        {"src/tools/qvctl/qvctl", "qvctl"},
        {"src/tools/qvupssim/qvupssim", "qvupssim"},
    };
    // Each program must print exactly its name, a space, the version and a newline, exit 0 and
    // write nothing to standard error.
    for (const Case& c : cases) {
        test::ProcessResult result = test::RunProcess({test::BuiltProgram(c.program), "--version"});
        EXPECT_EQ(result.exitCode, 0) << c.name << ": " << result.err;
        EXPECT_EQ(result.out, std::string(c.name) + " " + std::string(kProgramVersion) + "\n");
        EXPECT_EQ(result.err, "") << c.name;
    }
}

TEST(ProgramVersion, TheUsageTextsNameTheOption) {
    const char* programs[] = {"src/service/QVManager", "src/tools/qvctl/qvctl",
                              "src/tools/qvupssim/qvupssim"};
    for (const char* program : programs) {
        // An unknown option must give exit code 2 and usage text that mentions --version.
        test::ProcessResult result = test::RunProcess({test::BuiltProgram(program), "--bogus"});
        EXPECT_EQ(result.exitCode, 2) << program;
        EXPECT_NE(result.err.find("--version"), std::string::npos) << result.err;
    }
}

}  // namespace
}  // namespace qv
