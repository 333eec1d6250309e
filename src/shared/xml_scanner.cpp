#include "shared/xml_scanner.h"

#include "shared/text.h"

namespace qv {

std::optional<XmlElement> XmlElementScanner::Next() {
    while (!m_unmatched) {
        size_t open = m_text.find('<', m_position);
        if (open == std::string_view::npos)
            return std::nullopt;
        size_t close = m_text.find('>', open + 1);
        if (close == std::string_view::npos)
            return std::nullopt;
        std::string_view tag = m_text.substr(open + 1, close - open - 1);
        m_position = close + 1;
        if (IStartsWith(tag, "?xml"))
            continue;
        size_t end = FindMatchingEnd(tag, m_position);
        if (end == std::string_view::npos) {
            m_unmatched = tag;
            return std::nullopt;
        }
        XmlElement element{tag, m_text.substr(m_position, end - m_position)};
        m_position = end + tag.size() + 3;  // past "</" + tag + ">"
        return element;
    }
    return std::nullopt;
}

// A tag text holds no ">", so a start or end tag of `tag` can only end at a ">" and two of them
// never overlap. Checking backwards from each ">" stops at the previous ">" at the latest,
// which keeps the search linear however long the tag text is.
size_t XmlElementScanner::FindMatchingEnd(std::string_view tag, size_t from) const {
    int depth = 1;
    for (size_t close = m_text.find('>', from); close != std::string_view::npos;
         close = m_text.find('>', close + 1)) {
        if (close < from + tag.size() + 1)
            continue;
        size_t nameStart = close - tag.size();
        bool named = true;
        for (size_t k = tag.size(); k-- > 0;) {
            if (m_text[nameStart + k] != tag[k]) {
                named = false;
                break;
            }
        }
        if (!named)
            continue;
        char before = m_text[nameStart - 1];
        if (before == '<') {
            ++depth;
        } else if (before == '/' && nameStart >= from + 2 && m_text[nameStart - 2] == '<') {
            if (--depth == 0)
                return nameStart - 2;
        }
    }
    return std::string_view::npos;
}

XmlListSearch FindXmlList(std::string_view document, std::string_view listElement) {
    constexpr std::string_view kDoctype = "<!DOCTYPE ";
    size_t doctype = document.find(kDoctype);
    if (doctype != std::string_view::npos) {
        size_t subsetEnd = document.find("]>", doctype + kDoctype.size());
        if (subsetEnd != std::string_view::npos)
            document.remove_prefix(subsetEnd + 2);
    }
    XmlElementScanner scanner(document);
    while (auto element = scanner.Next()) {
        if (IEquals(element->tag, listElement))
            return {element->content, std::nullopt};
    }
    return {{}, scanner.Unmatched()};
}

}  // namespace qv
