/*
 * Reads a reply field as a number: a field of digits, dots and commas has each comma turned into a
 * dot and must parse whole, while any other character gives no value.
 */
#include "manager/display_number.h"

#include <charconv>
#include <stdexcept>
#include <string>

namespace qv {

std::optional<double> DisplayNumber(std::string_view field) {
    if (field.find_first_not_of("0123456789.,") != std::string_view::npos)
        return std::nullopt;
    if (field.empty())
        return 0.0;
    std::string decimal(field);
    for (char& c : decimal) {
        if (c == ',')
            c = '.';
    }
    double value = 0;
    auto [end, error] = std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
    // "1.2.3" parses as 1.2 with "3" left over, so end falls short of the text's end and it
    // throws.
    if (error != std::errc() || end != decimal.data() + decimal.size())
        throw std::invalid_argument("'" + std::string(field) +
                                    "' is not a valid floating point value");
    return value;
}

}  // namespace qv
