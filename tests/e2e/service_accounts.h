#pragma once

#include "support/temp_dir.h"

#include <sys/types.h>
#include <string>
#include <vector>

namespace qv::test {

// The accounts of an installed system, for programs that a test starts under them: the
// service's user "quorvane" (group "quorvane", with the groups dialout and tty, as its unit gives
// them) and an administrator "qvadmin", a member of the group. They exist only for the programs
// started through Launcher(): each runs in a mount namespace of its own where private copies of
// /etc/passwd and /etc/group (the system's, with these accounts added under free ids) and a
// private /run (whose utmp lists the logins added here) hide the system's. Only root can do
// that, and change to another user: elsewhere nothing is made and Available() is false.
class ServiceAccounts {
  public:
    struct Account {
        std::string name;
        uid_t uid;
        gid_t gid;
        std::vector<gid_t> groups;  // every group, the primary one first
    };

    ServiceAccounts();

    bool Available() const { return m_available; }
    const Account& Service() const { return m_service; }
    const Account& Admin() const { return m_admin; }
    gid_t GroupId(const std::string& name) const;

    // The words that start a program as `account`: its user, group and groups, no capability,
    // no new privileges, these accounts in view. The program's own words follow.
    std::vector<std::string> Launcher(const Account& account) const;
    // A login of `user` on the terminal `line` ("pts/3") in the private utmp.
    bool AddLogin(const std::string& user, const std::string& line) const;

  private:
    TempDir m_dir;
    bool m_available = false;
    Account m_service;
    Account m_admin;
};

inline constexpr const char* kNeedsRootForAccounts =
    "starts programs as other users, with accounts of their own, which only root can do";

}  // namespace qv::test
