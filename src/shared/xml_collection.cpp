/*
 * Implements the parts of TXMLCollection that do not depend on the item class: the error type, the
 * element name taken from a class name, the conversion of values to and from element text, the
 * order properties are written in, and reading and writing a document file. The template code
 * reaches FormatValue and ReadValue through std::visit on each property's field, so there is one
 * overload for each field type: int, bool and std::string.
 */
#include "shared/xml_collection.h"

#include "platform/file_access.h"
#include "platform/file_io.h"
#include "shared/xml_escape.h"

#include <numeric>

namespace qv {

XmlProcessingError::XmlProcessingError(std::string_view reason, std::string_view tag)
    : std::runtime_error("(" + std::string(reason) + ")Error Processing XML - " +
                         std::string(tag)) {}

// Only a leading "T" is dropped, and the text is cut at the first "Collection"; a name without
// "Collection" keeps its whole tail.
std::string ElementNameOf(std::string_view className) {
    if (!className.empty() && className.front() == 'T')
        className.remove_prefix(1);
    return std::string(className.substr(0, className.find("Collection")));
}

namespace xml_detail {

std::string FormatValue(int value) {
    return std::to_string(value);
}
std::string FormatValue(bool value) {
    return value ? "True" : "False";
}
std::string FormatValue(const std::string& value) {
    return XmlEscape(value);
}

namespace {

// Entities are resolved before a value is converted; a failed unescape throws with the reason
// XmlUnescape gives, naming the tag.
std::string Unescaped(std::string_view content, std::string_view tag) {
    std::string reason;
    auto value = XmlUnescape(content, reason);
    if (!value)
        throw XmlProcessingError(reason, tag);
    return *value;
}

}  // namespace

void ReadValue(std::string_view content, std::string_view tag, int& field) {
    std::string text = Unescaped(content, tag);
    auto value = ParseInt(text);
    if (!value)
        throw XmlProcessingError("'" + EscapeControlBytes(text) + "' is not a valid integer value",
                                 tag);
    field = *value;
}

void ReadValue(std::string_view content, std::string_view tag, bool& field) {
    std::string text = Unescaped(content, tag);
    if (IEquals(text, "True")) {
        field = true;
    } else if (IEquals(text, "False")) {
        field = false;
    } else {
        throw XmlProcessingError("'" + EscapeControlBytes(text) + "' is not a valid boolean value",
                                 tag);
    }
}

void ReadValue(std::string_view content, std::string_view tag, std::string& field) {
    field = Unescaped(content, tag);
}

std::vector<size_t> WrittenOrder(const std::vector<std::string_view>& names) {
    std::vector<size_t> order(names.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Comparing upper-case forms puts "_" (95) after every letter (65–90), where comparing
    // lower-case forms would put it before them.
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return ToUpperAscii(names[a]) < ToUpperAscii(names[b]); });
    return order;
}

std::string ReadDocumentFile(const std::string& path) {
    std::string error;
    auto text = ReadWholeFile(path, &error);
    // A failed read that leaves no message is taken as a missing file and reads as empty; only a
    // failure with a message throws.
    if (!text && !error.empty()) {
        throw std::runtime_error("Cannot open file \"" + path + "\". " + error);
    }
    return text.value_or(std::string());
}

std::string WriteDocumentFile(const std::string& path, std::string_view text) {
    // The desktop manager edits the documents too.
    std::string error = ReplaceFileAtomically(path, text, kGroupWritableMode, AdminGroupId());
    if (error.empty())
        return {};
    return "Cannot create file \"" + path + "\". " + error;
}

}  // namespace xml_detail

}  // namespace qv
