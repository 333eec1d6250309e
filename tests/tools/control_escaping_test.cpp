/*
 * Checks that ControlEscapingBuffer writes control characters out as escapes while ordinary and
 * UTF-8 text passes unchanged.
 */
#include "tools/qvctl/control_escaping.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace qv::ctl {
namespace {

TEST(ControlEscaping, ControlsAreWrittenOutAndTextPassesUnchanged) {
    struct Case {
        std::string printed;
        std::string shown;
    } cases[] = {
        {"Link: up\n\tInput 230.0 V\n", "Link: up\n\tInput 230.0 V\n"},
        {"MAKER \x1b[2J\x1b]0;owned\x07", "MAKER \\x1b[2J\\x1b]0;owned\\x07"},
        {"a\rb\x7f\x01", "a\\x0db\\x7f\\x01"},
        {"ACME \xc2\x9b"
         "2J \xc2\x9d"
         "0;t\xc2\x9c",
         "ACME \\u009b2J \\u009d0;t\\u009c"},
        {"caf\xc3\xa9 \xd0\x9f \xc2\xa0\xc2", "caf\xc3\xa9 \xd0\x9f \xc2\xa0\xc2"},  // text
        {std::string("x\0y", 3), "x\\x00y"},
    };
    for (const auto& c : cases) {
        std::ostringstream target;
        {
            // The inner scope ends `out` and `buffer` before target.str() is read.
            ControlEscapingBuffer buffer(target.rdbuf());
            std::ostream out(&buffer);
            out << c.printed;
        }
        EXPECT_EQ(target.str(), c.shown) << testing::PrintToString(c.printed);
    }
}

}  // namespace
}  // namespace qv::ctl
