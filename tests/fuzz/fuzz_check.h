#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

// A fuzzer's invariant. Unlike assert it stays on in optimised builds; a failure aborts, which
// the fuzzing engine reports as a finding and keeps the input that caused it.
#define QV_FUZZ_CHECK(condition)                                                                   \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace qv::fuzz {

// The fuzzer's input as the byte string the parsers take.
inline std::string_view AsText(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// No byte up to 32 at either end: what Trim leaves.
inline bool IsTrimmed(std::string_view text) {
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    return text.empty() || (!blank(text.front()) && !blank(text.back()));
}

}  // namespace qv::fuzz
