#pragma once

#include <optional>
#include <string_view>

namespace qv {

// One element of a document level: its tag text and the text between its start and end tags.
struct XmlElement {
    std::string_view tag;
    std::string_view content;
};

// Takes the elements of one level of a document in order, the way the collection reader does:
// the tag text is everything between the next "<" and the following ">"; a tag text starting
// with "?xml" (any case) is skipped; otherwise the element runs from "<" + tag + ">" to its
// matching "</" + tag + ">" (case-sensitive, nested start tags of the same name counted) and the
// scan goes on after it. The scan ends where no further start tag is found or where a start tag
// has no matching end tag. It never descends into an element, so nesting depth costs no stack,
// and each level is read in linear time.
class XmlElementScanner {
  public:
    explicit XmlElementScanner(std::string_view text) : m_text(text) {}

    // The next element, or nothing when the level ends.
    std::optional<XmlElement> Next();

    // Once the level has ended: the tag text of the start tag that had no matching end tag,
    // or nothing when the level simply ran out of start tags.
    const std::optional<std::string_view>& Unmatched() const { return m_unmatched; }

  private:
    // Position of the "<" of the end tag matching a start tag of `tag` that ends before `from`.
    size_t FindMatchingEnd(std::string_view tag, size_t from) const;

    std::string_view m_text;
    size_t m_position = 0;
    std::optional<std::string_view> m_unmatched;
};

// Where a document's list element is found: after a "<!DOCTYPE ... ]>" when there is one, the
// first element whose tag text equals `listElement` without regard to case.
struct XmlListSearch {
    std::string_view content;                   // empty when there is no list element
    std::optional<std::string_view> unmatched;  // a start tag met on the way without end tag
};
XmlListSearch FindXmlList(std::string_view document, std::string_view listElement);

}  // namespace qv
