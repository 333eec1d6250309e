#pragma once

#include <cstddef>

namespace qv {

// Overwrites secret bytes with 0xFF before their memory is released. The volatile writes cannot
// be dropped by the optimiser the way a plain fill of a dying object can.
inline void WipeWithOnes(void* data, std::size_t size) {
    volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = 0xFF;
}

}  // namespace qv
