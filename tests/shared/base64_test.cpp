#include "shared/base64.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// RFC 4648, section 10, plus bytes that use "+" and "/".
struct Pair {
    std::string bytes;
    const char* text;
};

const Pair kPairs[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {std::string("\xfb\xff\xbf\x00", 4), "+/+/AA=="},
};

TEST(Base64, EncodesAndDecodesTheStandardAlphabetWithPadding) {
    for (const auto& p : kPairs) {
        EXPECT_EQ(Base64Encode(p.bytes), p.text);
        EXPECT_EQ(Base64Decode(p.text), p.bytes) << p.text;
    }
}

TEST(Base64, EncodedLengthIsFourCharactersPerStartedGroupOfThree) {
    for (size_t n = 0; n <= 10; ++n) {
        std::string text = Base64Encode(std::string(n, '\x9c'));
        EXPECT_EQ(text.size(), (n + 2) / 3 * 4) << n;
        EXPECT_EQ(text.find('\n'), std::string::npos);
    }
}

TEST(Base64, DecodesWholeGroupsOfFourOnly) {
    struct Case {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"Z", ""},          {"Zm9", ""},           {"Zm9vY", "foo"},
        {"Zm9vYmF", "foo"}, {"Zm9vYg==x", "foob"},  // the padded group still counts; the "x" after
                                                    // it does not
    };
    for (const auto& c : cases)
        EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
}

TEST(Base64, EqualsSignDecidesHowManyBytesAGroupYields) {
    struct Case {
        const char* text;
        size_t bytes;
    } cases[] = {
        {"QUJD", 3},      // no "=": three bytes
        {"QUI=", 2},      // "=" fourth: two
        {"QQ==", 1},      // "=" third and fourth: one
        {"QQ=D", 1},      // "=" third alone also gives one
        {"QQ==QUJD", 4},  // a padded group inside the text ends nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(Base64Decode(c.text).size(), c.bytes) << c.text;
    EXPECT_EQ(Base64Decode("QQ==QUJD"), "AABC");
}

TEST(Base64, CharacterOutsideTheAlphabetCountsAsZero) {
    // "A" is the alphabet's zero, so each damaged text decodes like its "A" counterpart.
    struct Case {
        const char* damaged;
        const char* same;
    } cases[] = {
        {"Zm9*", "Zm9A"},  {"*m9v", "Am9v"}, {"Z\x80\x39v", "ZA9v"},
        {"Zm\n=", "ZmA="}, {"==9v", "AA9v"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Base64Decode(c.damaged), Base64Decode(c.same)) << c.same;
        EXPECT_EQ(Base64Decode(c.damaged).size(), Base64Decode(c.same).size());
    }
}

}  // namespace
}  // namespace qv
