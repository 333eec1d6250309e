#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// The service's status for readers such as `qvctl status`, in a shared-memory object of its own
// beside the board (the board's name with ".status"): only the service's user may write it,
// the group "quorvane" may read it. The board itself is the group's to write, so a status kept
// there could be forged by any member; this one cannot, and it carries the process number of
// the service that writes it.
class StatusPublisher {
  public:
    StatusPublisher() = default;
    ~StatusPublisher();
    StatusPublisher(const StatusPublisher&) = delete;
    StatusPublisher& operator=(const StatusPublisher&) = delete;

    // Makes the object under `name` (one of another user's in its place is removed when this
    // user may, else refused) and writes `text` there; "" or why it could not. Texts longer
    // than kLargestText are cut.
    std::string Publish(const std::string& name, std::string_view text);
    // Removes the object: a stopped service leaves no status behind.
    void Withdraw();

    static constexpr size_t kLargestText = 4000;

  private:
    std::string Open(const std::string& name);

    std::string m_name;
    int m_fd = -1;
    unsigned char* m_data = nullptr;
};

struct PublishedStatus {
    std::string text;
    pid_t writer = 0;
};

// Reads the status published under `name`. Nothing when there is none (`error` empty) or when
// it cannot be trusted (`error` says why): it must belong to the same user as the board
// `boardName`, that user must be root, the system user "quorvane" or the reader's own, no one
// else may write it, and the process it names must be running as that user.
std::optional<PublishedStatus> ReadPublishedStatus(const std::string& name,
                                                   const std::string& boardName,
                                                   std::string& error);

}  // namespace qv
