#pragma once

#include "shared/text.h"
#include "shared/xml_scanner.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace qv {

// A value of a document that cannot be converted. what() is
// "(" + reason + ")Error Processing XML - " + the element's tag text.
class XmlProcessingError : public std::runtime_error {
  public:
    XmlProcessingError(std::string_view reason, std::string_view tag);
};

// One declared property of an item class: its name and the field that holds it. The kind
// (integer, boolean or string) is the field's type; its default is that type's default (0,
// false, empty), which the item classes give their fields.
template <typename Item>
struct XmlProperty {
    std::string_view name;
    std::variant<int Item::*, bool Item::*, std::string Item::*> field;
};

// The element name of a class: without the leading "T" and without everything from
// "Collection" on ("TEventsCollectionItem" -> "Events").
std::string ElementNameOf(std::string_view className);

// The collection's pieces that do not depend on the item class.
namespace xml_detail {

inline constexpr std::string_view kHeader = "<?xml version = \"1.0\"?>";

std::string FormatValue(int value);
std::string FormatValue(bool value);
std::string FormatValue(const std::string& value);

// Converts a non-empty element content into the field; throws XmlProcessingError naming `tag`.
// Integers are whole decimal numbers of 32 bits. Booleans are "True" or "False" in any case;
// any other text is a conversion failure of its own ("'yes' is not a valid boolean value"),
// because guessing a flag of a notification or a power-off task is worse than refusing the file.
void ReadValue(std::string_view content, std::string_view tag, int& field);
void ReadValue(std::string_view content, std::string_view tag, bool& field);
void ReadValue(std::string_view content, std::string_view tag, std::string& field);

// Indexes of `names` in the written order: ascending, compared without regard to case.
std::vector<size_t> WrittenOrder(const std::vector<std::string_view>& names);

// The whole file as text: empty when it does not exist; throws std::runtime_error with the
// system's message when it exists but cannot be read.
std::string ReadDocumentFile(const std::string& path);

// Replaces the file atomically; empty on success, else the system's message.
std::string WriteDocumentFile(const std::string& path, std::string_view text);

}  // namespace xml_detail

// The key comparison of the collections: -1, 0 or 1 as `a` is smaller, equal or greater.
inline int CompareKeys(int a, int b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The items of a collection as references, for range-for loops. Hand-written rather than a
// std::views::transform, which clang 14 cannot compile against libstdc++ 12 (the fuzzers' build).
template <typename Item>
class ItemRange {
    using Pointers = std::vector<std::unique_ptr<std::remove_const_t<Item>>>;
    using Position = std::conditional_t<std::is_const_v<Item>, typename Pointers::const_iterator,
                                        typename Pointers::iterator>;

  public:
    class iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::remove_const_t<Item>;
        using difference_type = std::ptrdiff_t;
        using pointer = Item*;
        using reference = Item&;

        iterator() = default;
        explicit iterator(Position at) : m_at(at) {}
        Item& operator*() const { return **m_at; }
        Item* operator->() const { return m_at->get(); }
        iterator& operator++() {
            ++m_at;
            return *this;
        }
        iterator operator++(int) { return iterator(m_at++); }
        bool operator==(const iterator&) const = default;

      private:
        Position m_at{};
    };

    ItemRange(Position first, Position last) : m_first(first), m_last(last) {}
    iterator begin() const { return iterator(m_first); }
    iterator end() const { return iterator(m_last); }

  private:
    Position m_first;
    Position m_last;
};

// An ordered collection of items of one class, kept in a document of its own XML form. `Item`
// provides `static constexpr std::string_view kClassName` and
// `static std::span<const XmlProperty<Item>> Properties()` in declaration order.
// Items are held by pointer so that a pointer to an item stays valid while others are added.
template <typename Item>
class TXMLCollection {
  public:
    explicit TXMLCollection(std::string_view collectionClassName)
        : m_listElementName(ElementNameOf(collectionClassName) + "-list"),
          m_itemElementName(ElementNameOf(Item::kClassName)) {}

    const std::string& ListElementName() const { return m_listElementName; }
    const std::string& ItemElementName() const { return m_itemElementName; }
    static std::span<const XmlProperty<Item>> Properties() { return Item::Properties(); }

    size_t Count() const { return m_items.size(); }
    Item& operator[](size_t index) { return *m_items.at(index); }
    const Item& operator[](size_t index) const { return *m_items.at(index); }
    auto Items() { return ItemRange<Item>{m_items.begin(), m_items.end()}; }
    auto Items() const { return ItemRange<const Item>{m_items.cbegin(), m_items.cend()}; }

    // Appends an item with every property at its default.
    Item& Add() { return *m_items.emplace_back(std::make_unique<Item>()); }
    void Remove(size_t index) {
        if (index >= m_items.size())
            throw std::out_of_range("TXMLCollection::Remove");
        m_items.erase(m_items.begin() + static_cast<long>(index));
    }
    // Removes the item when it belongs to this collection.
    void Remove(const Item* item) {
        std::erase_if(m_items, [item](const auto& held) { return held.get() == item; });
    }
    void Clear() { m_items.clear(); }

    // The document: header, list element, one item per line with its properties in the
    // written order, each property line and item end tag followed by CR LF.
    std::string SaveToText() const;
    // Writes the document to `path` by atomic replacement, so a failed save leaves the old file
    // whole. Empty on success, else the system's message.
    std::string SaveToFile(const std::string& path) const {
        return xml_detail::WriteDocumentFile(path, SaveToText());
    }

    // Replaces the items by those of the document. Throws XmlProcessingError on a value that
    // cannot be converted; the items read before it stay, the failing one partly filled.
    void LoadFromText(std::string_view text);
    // LoadFromText on the file's bytes; a missing file reads as an empty text (an empty
    // collection). A file that cannot be read throws std::runtime_error and keeps the items.
    void LoadFromFile(const std::string& path) { LoadFromText(xml_detail::ReadDocumentFile(path)); }

    // After a load: the tag text of the first start tag that had no matching end tag, where
    // reading stopped early (a cut-off file); nothing when the document was read to its end.
    const std::optional<std::string>& UnmatchedTag() const { return m_unmatchedTag; }

    // Reorders the items by `compare(a, b)`, negative / zero / positive. Items with equal keys
    // end in no particular order.
    template <typename Compare>
    void Sort(Compare compare) {
        std::sort(m_items.begin(), m_items.end(),
                  [&](const auto& a, const auto& b) { return compare(*a, *b) < 0; });
    }

    // Binary search over a collection sorted by the key that `compare(key, item)` compares
    // (negative when the key is smaller). With equal keys any one of them may be returned.
    template <typename Key, typename Compare>
    Item* Find(const Key& key, Compare compare) {
        auto index = IndexOf(key, compare);
        return index ? m_items[*index].get() : nullptr;
    }
    template <typename Key, typename Compare>
    const Item* Find(const Key& key, Compare compare) const {
        auto index = IndexOf(key, compare);
        return index ? m_items[*index].get() : nullptr;
    }

  private:
    template <typename Key, typename Compare>
    std::optional<size_t> IndexOf(const Key& key, Compare compare) const {
        long low = 0;
        long high = static_cast<long>(m_items.size()) - 1;
        while (low <= high) {
            long middle = (low + high) / 2;
            int order = compare(key, *m_items[static_cast<size_t>(middle)]);
            if (order > 0) {
                low = middle + 1;
            } else if (order < 0) {
                high = middle - 1;
            } else {
                return static_cast<size_t>(middle);
            }
        }
        return std::nullopt;
    }
    static const XmlProperty<Item>* PropertyNamed(std::string_view name) {
        for (const auto& property : Properties()) {
            if (IEquals(property.name, name))
                return &property;
        }
        return nullptr;
    }
    void ReadItem(Item& item, std::string_view content);
    void NoteUnmatched(const std::optional<std::string_view>& tag) {
        if (tag && !m_unmatchedTag)
            m_unmatchedTag = std::string(*tag);
    }

    std::string m_listElementName;
    std::string m_itemElementName;
    std::vector<std::unique_ptr<Item>> m_items;
    std::optional<std::string> m_unmatchedTag;
};

template <typename Item>
std::string TXMLCollection<Item>::SaveToText() const {
    static const std::vector<size_t> order = [] {
        std::vector<std::string_view> names;
        for (const auto& property : Properties())
            names.push_back(property.name);
        return xml_detail::WrittenOrder(names);
    }();
    std::string text(xml_detail::kHeader);
    text += "<" + m_listElementName + ">";
    for (const auto& item : m_items) {
        text += "<" + m_itemElementName + ">";
        for (size_t index : order) {
            const auto& property = Properties()[index];
            text += "<";
            text += property.name;
            text += ">";
            text += std::visit([&](auto field) { return xml_detail::FormatValue((*item).*field); },
                               property.field);
            text += "</";
            text += property.name;
            text += ">\r\n";
        }
        text += "</" + m_itemElementName + ">\r\n";
    }
    text += "</" + m_listElementName + ">";
    return text;
}

template <typename Item>
void TXMLCollection<Item>::LoadFromText(std::string_view text) {
    // The text ends at its first zero byte.
    text = text.substr(0, text.find('\0'));
    m_unmatchedTag.reset();
    m_items.clear();
    XmlListSearch list = FindXmlList(text, m_listElementName);
    NoteUnmatched(list.unmatched);
    XmlElementScanner scanner(list.content);
    while (auto element = scanner.Next()) {
        if (element->tag == m_itemElementName)
            ReadItem(Add(), element->content);
    }
    NoteUnmatched(scanner.Unmatched());
}

template <typename Item>
void TXMLCollection<Item>::ReadItem(Item& item, std::string_view content) {
    XmlElementScanner scanner(content);
    while (auto element = scanner.Next()) {
        const XmlProperty<Item>* property = PropertyNamed(element->tag);
        // Unknown elements are skipped; an empty one keeps the present value.
        if (!property || element->content.empty())
            continue;
        std::visit(
            [&](auto field) { xml_detail::ReadValue(element->content, element->tag, item.*field); },
            property->field);
    }
    NoteUnmatched(scanner.Unmatched());
}

}  // namespace qv
