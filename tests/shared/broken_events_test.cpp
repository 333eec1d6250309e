// Damaged "Events.xml" files, each with what loading it must give.
#include "events_summary.h"
#include "shared/events_collection.h"

#include "support/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

namespace qv {
namespace {

// One damaged data file and the outcome loading it must give; the summary text is compared with
// whatever test::Summary writes for the collection, so its form follows that helper.
struct BrokenFile {
    const char* file;
    const char* message;    // what() of the load's error; empty when the load ends quietly
    const char* summary;    // the items the collection holds afterwards
    const char* unmatched;  // the start tag without end tag, if reading stopped at one
};

// Every file of the data folder must appear here exactly once by name, which the second test
// checks against the directory listing; the last three rows load without any error.
const BrokenFile kBrokenFiles[] = {
    {"bad_integer.xml", "('30s' is not a valid integer value)Error Processing XML - Delay1",
     "1/0/T/ok;0/0/F/;", nullptr},
    {"integer_too_large.xml",
     "('4294967296' is not a valid integer value)Error Processing XML - TimeOut", "3/0/F/;",
     nullptr},
    {"blank_integer.xml", "('' is not a valid integer value)Error Processing XML - Delay2",
     "1/0/T/ok;0/5/F/;", nullptr},
    {"bad_boolean.xml", "('yes' is not a valid boolean value)Error Processing XML - Enable3",
     "0/0/T/;", nullptr},
    {"boolean_digit.xml", "('1' is not a valid boolean value)Error Processing XML - enable1",
     "1/0/T/ok;6/0/F/;", nullptr},
    {"bad_escape.xml", "('&#xG1' is not a valid character escape)Error Processing XML - Subject",
     "7/0/F/;", nullptr},
    {"short_escape.xml", "('&#x4' is not a valid character escape)Error Processing XML - Message1",
     "1/0/T/ok;8/0/F/;", nullptr},
    {"escaped_integer_junk.xml",
     "('42x' is not a valid integer value)Error Processing XML - EventID", "0/9/F/;", nullptr},
    {"cut_off.xml", "", "", "Events-list"},
    {"no_list.xml", "", "", nullptr},
    {"lower_case_items.xml", "", "", nullptr},
};

std::string DataDirectory() {
    return test::SourcePath("tests/shared/data/broken_events");
}

TEST(BrokenEventsFiles, EachGivesItsMessageAndKeepsWhatWasRead) {
    for (const auto& broken : kBrokenFiles) {
        std::string path = DataDirectory() + "/" + broken.file;
        // ASSERT ends the whole test at the first missing file, so later rows are not reported for
        // the same cause.
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        TEventsCollection events;
        events.Add().EventID = 21;  // every load replaces what was there
        std::string message;
        // Only XmlProcessingError is caught: any other exception escapes and fails the test, and a
        // load that ends quietly leaves message empty, matching the rows with an empty message.
        try {
            events.LoadFromFile(path);
        } catch (const XmlProcessingError& error) {
            message = error.what();
        }
        EXPECT_EQ(message, broken.message) << broken.file;
        EXPECT_EQ(test::Summary(events), broken.summary) << broken.file;
        // The table's null pointer stands for no unmatched tag at all, which is compared as an
        // empty optional and not as an empty string.
        EXPECT_EQ(events.UnmatchedTag(),
                  broken.unmatched ? std::optional<std::string>(broken.unmatched) : std::nullopt)
            << broken.file;
    }
}

TEST(BrokenEventsFiles, EveryFileOfTheFolderIsInTheTable) {
    std::set<std::string> listed;
    for (const auto& broken : kBrokenFiles)
        listed.insert(broken.file);
    std::set<std::string> present;
    for (const auto& entry : std::filesystem::directory_iterator(DataDirectory())) {
        present.insert(entry.path().filename().string());
    }
    // Comparing the two sets catches both a data file the table forgets and a table row whose file
    // no longer exists.
    EXPECT_EQ(present, listed);
}

}  // namespace
}  // namespace qv
