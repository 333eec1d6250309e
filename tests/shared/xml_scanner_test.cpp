/*
 * Tests how XmlElementScanner splits text into the elements of one level and how FindXmlList picks
 * out one list's content. The Scan helper calls Next until it runs out, then reads Unmatched, so
 * each case checks the elements taken in order and the start tag the scan stopped at. Together the
 * cases show the rules: end tags must match case for case, nesting is counted, "<?...?>" is
 * skipped, and an unmatched start tag ends the scan.
 */
#include "shared/xml_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

// Everything one scan yields: each element's tag and content in order, and the start tag left
// without an end tag, if any.
struct Level {
    std::vector<std::pair<std::string, std::string>> elements;  // tag, content
    std::optional<std::string> unmatched;
};

Level Scan(std::string_view text) {
    Level level;
    XmlElementScanner scanner(text);
    // Unmatched is read only after Next has run out, so it reflects where the whole scan stopped.
    while (auto element = scanner.Next()) {
        level.elements.emplace_back(std::string(element->tag), std::string(element->content));
    }
    if (scanner.Unmatched())
        level.unmatched = std::string(*scanner.Unmatched());
    return level;
}

using Elements = std::vector<std::pair<std::string, std::string>>;

TEST(XmlElementScanner, TakesElementsOfOneLevelInOrder) {
    struct Case {
        const char* text;
        Elements elements;
        std::optional<std::string> unmatched;
    } cases[] = {
        {"<a>1</a> text <b>2</b>", {{"a", "1"}, {"b", "2"}}, std::nullopt},
        {"<a><a>in</a></a><b></b>", {{"a", "<a>in</a>"}, {"b", ""}}, std::nullopt},
        {"<a><b></a></b>", {{"a", "<b>"}}, "/b"},  // "</b>" is read as a start tag of "/b"
        {"<?xml version = \"1.0\"?><?XML x?><a>1</a>", {{"a", "1"}}, std::nullopt},
        {"<A>1</a><a>2</a>", {}, "A"},  // start and end tags match with regard to case
        {"<a>1</a><b>2", {{"a", "1"}}, "b"},
        {"<a>1</a><b", {{"a", "1"}}, std::nullopt},  // no further start tag
        {"no tags at all", {}, std::nullopt},
        {"<>x</>", {{"", "x"}}, std::nullopt},
        {"<a b=\"1\">x</a>", {}, "a b=\"1\""},  // attributes are part of the tag text
        {"<a<b>x</a<b>", {{"a<b", "x"}}, std::nullopt},
        {"<a><a></a>", {}, "a"},  // nesting counted: the outer one has no end tag
        {"<a></a/><a/></a>", {{"a", "</a/><a/>"}}, std::nullopt},
    };
    // Example, "<a><b></a></b>": "a" closes at the first "</a>" with content "<b>", and "</b>"
    // then reads as a start tag "/b" that never gets its own end tag.
    for (const auto& c : cases) {
        Level level = Scan(c.text);
        EXPECT_EQ(level.elements, c.elements) << c.text;
        EXPECT_EQ(level.unmatched, c.unmatched) << c.text;
    }
}

// 500000 levels of "<x>" must be matched by counting rather than by recursion or a stack of open
// tags.
TEST(XmlElementScanner, DeepNestingNeedsNoStack) {
    const int depth = 500000;
    std::string nested;
    for (int i = 0; i < depth; ++i)
        nested += "<x>";
    std::string open = nested;
    for (int i = 0; i < depth; ++i)
        nested += "</x>";
    Level level = Scan(nested + "<y>1</y>");
    ASSERT_EQ(level.elements.size(), 2u);
    // The outer element's content is the whole nested text minus its own "<x>" (3 bytes) and
    // "</x>" (4 bytes), hence 7.
    EXPECT_EQ(level.elements[0].second.size(), nested.size() - 7);
    EXPECT_EQ(level.elements[1], (std::pair<std::string, std::string>{"y", "1"}));
    // With no end tags at all, the outermost "x" is the one reported.
    EXPECT_EQ(Scan(open).unmatched, "x");
}

// A 300000-byte tag and content made only of 300000 '>' must still be found, and every '>' must
// stay in the content.
TEST(XmlElementScanner, LongTagTextAmongManyClosingBrackets) {
    std::string tag(300000, 'n');
    std::string text = "<" + tag + ">" + std::string(300000, '>') + "</" + tag + ">";
    Level level = Scan(text);
    ASSERT_EQ(level.elements.size(), 1u);
    EXPECT_EQ(level.elements[0].second, std::string(300000, '>'));
}

TEST(FindXmlList, SkipsDoctypeAndOtherElements) {
    struct Case {
        const char* text;
        const char* content;
        std::optional<std::string> unmatched;
    } cases[] = {
        {"<L>in</L>", "in", std::nullopt},
        {"<l>in</l>", "in", std::nullopt},  // the list name in any case
        {"<Other><L>decoy</L></Other><L>real</L>", "real", std::nullopt},
        {"<!DOCTYPE L [<L>decoy</L>]><L>real</L>", "real", std::nullopt},
        {"<!DOCTYPE L><L>in</L>", "", "!DOCTYPE L"},  // no "]>": read from the start
        {"<?xml version = \"1.0\"?><L></L>", "", std::nullopt},
        {"<M>x</M>", "", std::nullopt},
        {"<L>cut", "", "L"},
    };
    // The list name is matched in either case, and a DOCTYPE with a "[...]>" subset is skipped so
    // that the decoy inside it is not taken.
    for (const auto& c : cases) {
        XmlListSearch search = FindXmlList(c.text, "L");
        EXPECT_EQ(search.content, c.content) << c.text;
        // The optional text is copied into an optional string so that it can be compared with the
        // expected value.
        EXPECT_EQ(search.unmatched ? std::optional<std::string>(*search.unmatched) : std::nullopt,
                  c.unmatched)
            << c.text;
    }
}

}  // namespace
}  // namespace qv
