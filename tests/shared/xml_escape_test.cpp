#include "shared/xml_escape.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace qv {
namespace {

// The bytes a document holds as they are; every other byte is escaped.
constexpr std::string_view kPlainBytes =
    " !,-./0123456789:;=ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]_abcdefghijklmnopqrstuvwxyz";

std::string Escaped(unsigned byte) {
    char text[8];
    std::snprintf(text, sizeof text, "&#x%02X;", byte);
    return text;
}

std::optional<std::string> Unescape(std::string_view value) {
    std::string reason;
    auto result = XmlUnescape(value, reason);
    EXPECT_TRUE(result.has_value()) << value << ": " << reason;
    return result;
}

TEST(XmlEscape, WritesOnlyThePlainBytesAsTheyAre) {
    for (unsigned byte = 0; byte < 256; ++byte) {
        std::string one(1, static_cast<char>(byte));
        bool plain = kPlainBytes.find(static_cast<char>(byte)) != std::string_view::npos;
        EXPECT_EQ(IsPlainXmlByte(static_cast<unsigned char>(byte)), plain) << byte;
        EXPECT_EQ(XmlEscape(one), plain ? one : Escaped(byte)) << byte;
    }
}

TEST(XmlEscape, WritesTheByteNotACodePoint) {
    EXPECT_EQ(XmlEscape("caf\xC3\xA9 <%>"), "caf&#xC3;&#xA9; &#x3C;&#x25;&#x3E;");
    EXPECT_EQ(XmlEscape("\xE9"), "&#xE9;");
    EXPECT_EQ(XmlEscape(""), "");
}

TEST(XmlUnescape, ReadsEveryByteBackBetweenOtherText) {
    for (unsigned byte = 0; byte < 256; ++byte) {
        std::string text = "a" + std::string(1, static_cast<char>(byte)) + "z";
        EXPECT_EQ(Unescape(XmlEscape(text)), text) << byte;
    }
    std::string high;
    for (unsigned byte = 0x80; byte < 0x100; ++byte)
        high.push_back(static_cast<char>(byte));
    EXPECT_EQ(Unescape(XmlEscape(high)), high);
}

TEST(XmlUnescape, DecodesHexEscapesOnly) {
    struct Case {
        const char* value;
        std::string expected;
    } cases[] = {
        {"a&#x25;b&#x3C;&#x3E;", "a%b<>"},
        {"&#xe9;&#xE9;", "\xE9\xE9"},  // either case of hex digit
        {"&#XE9;", "&#XE9;"},          // only a lower-case x marks an escape
        {"&amp;&lt;&#38;&quot;", "&amp;&lt;&#38;&quot;"},
        {"&#x41B", "A"},            // the character after the digits goes too
        {"x&#x41", "xA"},           // ... when there is one
        {"&#x00;", std::string()},  // a zero byte is a control character: trimmed
        {"a&#x00;b", std::string("a\0b", 3)},
        {"&#x26;#x41;", "&#x41;"},  // an escaped "&" does not start a new escape
        {"&#&#x78;41;", "A"},       // the scan reads the text as already replaced
        {"  padded \r\n", "padded"},
        {"&#x20;&#x09;x&#x0D;&#x0A;", "x"},  // escaped blanks are trimmed as well
        {"in  side", "in  side"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Unescape(c.value), c.expected) << c.value;
}

TEST(XmlUnescape, TakesCdataAsItStands) {
    struct Case {
        const char* value;
        const char* expected;
    } cases[] = {
        {"<![CDATA[ &#x41; <raw> ]]>", " &#x41; <raw> "},
        {"<![cdata[x]]>", "x"},
        {"<![CDATA[]]>", ""},
        {"<![CDATA[ab", ""},                  // too short for both markers
        {" <![CDATA[x]]>", "<![CDATA[x]]>"},  // not at the start: an ordinary value
    };
    for (const auto& c : cases)
        EXPECT_EQ(Unescape(c.value), c.expected) << c.value;
}

TEST(XmlUnescape, RejectsEscapesWithoutTwoHexDigits) {
    struct Case {
        const char* value;
        const char* reason;
    } cases[] = {
        {"&#xZZ;", "'&#xZZ' is not a valid character escape"},
        {"ok &#x4G; ok", "'&#x4G' is not a valid character escape"},
        {"a&#x4", "'&#x4' is not a valid character escape"},
        {"&#x", "'&#x' is not a valid character escape"},
        {"&#x;;", "'&#x;;' is not a valid character escape"},
        {"&#x41;&#x-1;", "'&#x-1' is not a valid character escape"},
    };
    for (const auto& c : cases) {
        std::string reason;
        EXPECT_FALSE(XmlUnescape(c.value, reason).has_value()) << c.value;
        EXPECT_EQ(reason, c.reason) << c.value;
    }
}

TEST(XmlUnescape, LongValueWithManyEscapesReadsBack) {
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text += "<%\xE9x";
    EXPECT_EQ(Unescape(XmlEscape(text)), text);
}

}  // namespace
}  // namespace qv
