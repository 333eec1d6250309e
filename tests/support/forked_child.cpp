/*
 * Runs a body in a forked child joined to the parent by two close-on-exec pipes: down carries
 * bytes from parent to child and up carries them back. Each side closes the ends it does not use.
 * Bytes pass one at a time, and a read that gets no byte yields 0. The destructor kills and reaps
 * a child that has not been waited for, then closes the parent's ends.
 */
#include "support/forked_child.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace qv::test {

namespace {

void WriteByte(int fd, char c) {
    while (::write(fd, &c, 1) < 0 && errno == EINTR) {
    }
}

char ReadByte(int fd) {
    char c = 0;
    ssize_t n;
    while ((n = ::read(fd, &c, 1)) < 0 && errno == EINTR) {
    }
    // End of file or a read error gives 0, which is how a peer that has gone shows to the caller.
    return n == 1 ? c : 0;
}

}  // namespace

void ForkedChild::Parent::Send(char c) const {
    WriteByte(m_out, c);
}
char ForkedChild::Parent::Receive() const {
    return ReadByte(m_in);
}

ForkedChild::ForkedChild(const std::function<bool(const Parent&)>& body) {
    int down[2], up[2];
    if (::pipe2(down, O_CLOEXEC) != 0 || ::pipe2(up, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    m_pid = ::fork();
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        ::close(down[1]);
        ::close(up[0]);
        bool ok = body(Parent(down[0], up[1]));
        // No destructors or exit handlers of the parent's objects in the child.
        ::_exit(ok ? 0 : 1);
    }
    ::close(down[0]);
    ::close(up[1]);
    m_toChild = down[1];
    m_fromChild = up[0];
}

ForkedChild::~ForkedChild() {
    if (!m_reaped) {
        // Killing before Wait keeps the destructor from blocking on a child that is still running.
        Kill();
        Wait();
    }
    ::close(m_toChild);
    ::close(m_fromChild);
}

void ForkedChild::Send(char c) const {
    WriteByte(m_toChild, c);
}
char ForkedChild::Receive() const {
    return ReadByte(m_fromChild);
}

int ForkedChild::Wait() {
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_reaped = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ForkedChild::Kill() {
    if (!m_reaped)
        ::kill(m_pid, SIGKILL);
}

std::optional<UserIds> NobodyWhenRoot() {
    if (::geteuid() != 0)
        return std::nullopt;
    passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        return std::nullopt;
    return UserIds{nobody->pw_uid, nobody->pw_gid};
}

bool BecomeUser(const UserIds& user) {
    return ::setgroups(0, nullptr) == 0 && ::setgid(user.gid) == 0 && ::setuid(user.uid) == 0;
}

}  // namespace qv::test
