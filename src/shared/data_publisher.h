#pragma once

#include <string_view>

namespace qv {

// Posts a named text for the manager under the board's "Data" pointer (PublishData).
class DataPublisher {
  public:
    virtual ~DataPublisher() = default;
    virtual void PublishData(std::string_view name, std::string_view text) = 0;
};

}  // namespace qv
