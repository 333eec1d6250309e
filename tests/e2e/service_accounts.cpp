/*
 * Builds, as root, private account files and a run directory inside a temporary directory, and
 * gives the words that start a program under one of those accounts in a mount namespace of its
 * own. The constructor copies /etc/passwd and /etc/group without any existing quorvane or qvadmin
 * lines, picks two free consecutive ids from 60000 up, and appends both accounts. It sets
 * Available only if every file was written. Launcher bind-mounts those files over the system's
 * before dropping to the account with setpriv, and AddLogin writes records into the private utmp
 * that such programs see under /run.
 */
#include "e2e/service_accounts.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utmpx.h>
#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>

namespace qv::test {

namespace {

constexpr const char* kUnshare = "/usr/bin/unshare";
constexpr const char* kSetpriv = "/usr/bin/setpriv";
// Where the test accounts' ids start: far above the ids of people and of the system's users.
constexpr unsigned long kFirstId = 60000;

// The lines of an account file without those of `names`; the ids of the lines kept go into
// `used`.
std::string Without(const std::string& text, const std::vector<std::string>& names,
                    std::set<unsigned long>& used) {
    // Fields are split at ':'; the third field is the uid in passwd and the gid in group, and both
    // files feed one set, so the chosen id is free as a user id and as a group id. An empty line
    // yields no fields and is dropped; a kept line with two or fewer fields adds no id.
    std::istringstream lines(text);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, ':');)
            fields.push_back(field);
        if (fields.empty() || std::find(names.begin(), names.end(), fields[0]) != names.end())
            continue;
        if (fields.size() > 2)
            used.insert(std::strtoul(fields[2].c_str(), nullptr, 10));
        kept += line + "\n";
    }
    return kept;
}

// Comma-separated, the form that setpriv's --groups takes: {60000, 20, 5} gives "60000,20,5".
std::string Joined(const std::vector<gid_t>& ids) {
    std::string text;
    for (gid_t id : ids)
        text += (text.empty() ? "" : ",") + std::to_string(id);
    return text;
}

// Mode 0644 lets the program read the files after it has dropped to the unprivileged account; the
// result reflects only the chmod.
bool WriteShared(const std::string& path, const std::string& bytes) {
    WriteFile(path, bytes);
    return ::chmod(path.c_str(), 0644) == 0;
}

}  // namespace

gid_t ServiceAccounts::GroupId(const std::string& name) const {
    const group* found = ::getgrnam(name.c_str());
    // (gid_t)-1 marks a group that does not exist; the constructor checks for it.
    return found ? found->gr_gid : static_cast<gid_t>(-1);
}

ServiceAccounts::ServiceAccounts() {
    const gid_t dialout = GroupId("dialout");
    const gid_t tty = GroupId("tty");
    // Any missing prerequisite returns here with m_available still false and nothing written.
    if (::geteuid() != 0 || ::access(kUnshare, X_OK) != 0 || ::access(kSetpriv, X_OK) != 0 ||
        dialout == static_cast<gid_t>(-1) || tty == static_cast<gid_t>(-1)) {
        return;
    }
    const std::vector<std::string> names = {"quorvane", "qvadmin"};
    std::set<unsigned long> used;
    std::string passwd = Without(ReadFile("/etc/passwd"), names, used);
    std::string groups = Without(ReadFile("/etc/group"), names, used);
    unsigned long id = kFirstId;
    // The service takes id and the administrator id + 1, each as both uid and gid, so both must be
    // free. If 60000 is used, 60001 is tried, which needs 60001 and 60002 free.
    while (used.count(id) || used.count(id + 1))
        ++id;
    const auto service = static_cast<uid_t>(id);
    const auto admin = static_cast<uid_t>(id + 1);
    m_service = {"quorvane", service, service, {service, dialout, tty}};
    // The administrator's supplementary service group matches the member list written into the
    // quorvane group line below.
    m_admin = {"qvadmin", admin, admin, {admin, service}};
    passwd += "quorvane:x:" + std::to_string(service) + ":" + std::to_string(service) +
              ":Quorvane UPS service:/var/lib/quorvane:/usr/sbin/nologin\n" +
              "qvadmin:x:" + std::to_string(admin) + ":" + std::to_string(admin) +
              "::/nonexistent:/bin/sh\n";
    groups += "quorvane:x:" + std::to_string(service) + ":qvadmin\n" +
              "qvadmin:x:" + std::to_string(admin) + ":\n";
    const std::string run = m_dir.File("run");
    // Short-circuit order: if one step fails the later ones are skipped; mkdir works only because
    // the temporary directory is fresh.
    m_available = WriteShared(m_dir.File("passwd"), passwd) &&
                  WriteShared(m_dir.File("group"), groups) && ::mkdir(run.c_str(), 0755) == 0 &&
                  WriteShared(run + "/utmp", "");
}

std::vector<std::string> ServiceAccounts::Launcher(const Account& account) const {
    const std::string script =
        "mount --bind \"$0/passwd\" /etc/passwd && mount --bind \"$0/group\" /etc/group && "
        "mount --bind \"$0/run\" /run && exec " +
        std::string(kSetpriv) + " --reuid=" + std::to_string(account.uid) +
        " --regid=" + std::to_string(account.gid) + " --groups=" + Joined(account.groups) +
        " --inh-caps=-all --bounding-set=-all --no-new-privs -- \"$@\"";
    // Inside sh -c the word after the script is $0, here the temporary directory, and the
    // program's words appended by the caller become "$@". Private propagation keeps the bind
    // mounts out of the host's namespace, and exec makes the program replace the shell.
    return {kUnshare, "--mount", "--propagation", "private", "/bin/sh", "-c", script, m_dir.Path()};
}

bool ServiceAccounts::AddLogin(const std::string& user, const std::string& line) const {
    const std::string file = m_dir.File("run/utmp");
    // Points the utmpx calls at the private file; the system's file is selected again before
    // returning, so later utmpx calls in this process read the real one.
    if (::utmpxname(file.c_str()) != 0)
        return false;
    ::setutxent();
    utmpx record{};
    record.ut_type = USER_PROCESS;
    record.ut_pid = ::getpid();
    // The fields need no terminating zero; the id is the line's end, as login makes it.
    const std::string id = line.substr(line.size() - std::min(line.size(), sizeof record.ut_id));
    std::memcpy(record.ut_line, line.data(), std::min(line.size(), sizeof record.ut_line));
    std::memcpy(record.ut_id, id.data(), id.size());
    std::memcpy(record.ut_user, user.data(), std::min(user.size(), sizeof record.ut_user));
    const bool added = ::pututxline(&record) != nullptr;
    ::endutxent();
    ::utmpxname(_PATH_UTMPX);
    return added;
}

}  // namespace qv::test
