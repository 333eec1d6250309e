#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>

namespace qv::test {

// A forked child running `body`; it ends with _exit(0) when the body returns true, 1 when it
// returns false. Parent and child meet through two pipes, one byte at a time.
class ForkedChild {
  public:
    // Inside the child: the parent's end.
    class Parent {
      public:
        Parent(int in, int out) : m_in(in), m_out(out) {}
        void Send(char c) const;
        // The next byte from the parent; 0 when the parent has gone.
        char Receive() const;

      private:
        int m_in;
        int m_out;
    };

    explicit ForkedChild(const std::function<bool(const Parent&)>& body);
    ~ForkedChild();
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;

    void Send(char c) const;
    // The next byte from the child; 0 when the child has ended without sending one.
    char Receive() const;
    // Waits for the end: the exit status, or -1 when a signal ended it.
    int Wait();
    void Kill();

  private:
    int m_pid = -1;
    int m_toChild = -1;
    int m_fromChild = -1;
    bool m_reaped = false;
};

// A user without privileges, for the attacks of another local user.
struct UserIds {
    uid_t uid;
    gid_t gid;
};

// The user "nobody" when this process may become it (it runs as root); nothing otherwise, and
// the test is skipped. Looked up before forking: a forked child only makes system calls.
std::optional<UserIds> NobodyWhenRoot();

// In a forked child: drops every group and becomes `user`; false when the system refuses.
bool BecomeUser(const UserIds& user);

}  // namespace qv::test
