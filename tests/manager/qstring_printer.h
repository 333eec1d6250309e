#pragma once

#include <QString>
#include <ostream>

// GoogleTest shows Qt strings as their text rather than as arrays of 16-bit units.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
