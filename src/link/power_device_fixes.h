#pragma once

#include "link/hid_descriptor.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// Corrects what a known device family gets wrong in its report descriptor, by vendor and
// product id, before its values are read. Returns one line for each correction made.
std::vector<std::string> ApplyVendorFixes(uint16_t vendorId, uint16_t productId,
                                          HidDescriptor& descriptor);

}  // namespace qv
