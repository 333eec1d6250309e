#include "platform/secret_input.h"

#include "platform/file_io.h"

#include <termios.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <csignal>

namespace qv {

namespace {

// The signals that end a program at the terminal: while echo is off they only interrupt the
// read, so that the terminal is restored before the signal takes its course.
constexpr std::array kEndingSignals = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
volatile std::sig_atomic_t g_caught = 0;

void Catch(int signal) {
    g_caught = signal;
}

// Echo off (the line end still shows) for its life; the signals above interrupt instead of
// ending the program, and the one caught is raised again once the terminal is restored.
class QuietTerminal {
  public:
    QuietTerminal() {
        if (::tcgetattr(STDIN_FILENO, &m_saved) != 0)
            return;
        struct sigaction interrupt {};
        interrupt.sa_handler = Catch;  // no SA_RESTART: the read returns EINTR
        for (size_t i = 0; i < kEndingSignals.size(); ++i)
            ::sigaction(kEndingSignals[i], &interrupt, &m_savedActions[i]);
        termios quiet = m_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        m_active = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        if (!m_active)
            ReleaseSignals();
    }
    ~QuietTerminal() {
        if (!m_active)
            return;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
        ReleaseSignals();
    }
    QuietTerminal(const QuietTerminal&) = delete;
    QuietTerminal& operator=(const QuietTerminal&) = delete;

  private:
    void ReleaseSignals() {
        for (size_t i = 0; i < kEndingSignals.size(); ++i)
            ::sigaction(kEndingSignals[i], &m_savedActions[i], nullptr);
        if (g_caught != 0)
            ::raise(g_caught);
    }

    termios m_saved{};
    std::array<struct sigaction, kEndingSignals.size()> m_savedActions{};
    bool m_active = false;
};

// Reads byte by byte up to the line feed, so that nothing after the line is taken from the input.
std::optional<std::string> ReadLine(std::string& error) {
    std::string line;
    for (;;) {
        char c;
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR && g_caught == 0)
            continue;
        if (n < 0) {
            error = SystemMessage(errno);
            return std::nullopt;
        }
        if (n == 0 && line.empty())
            return std::nullopt;
        if (n == 0 || c == '\n')
            break;
        line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

}  // namespace

std::optional<std::string> ReadSecretLine(std::string_view prompt, std::string& error) {
    error.clear();
    if (!::isatty(STDIN_FILENO))
        return ReadLine(error);
    QuietTerminal quiet;
    // After echo is off: what is typed once the prompt shows is never echoed.
    ssize_t shown = ::write(STDERR_FILENO, prompt.data(), prompt.size());
    (void)shown;  // without the prompt the line is read all the same
    return ReadLine(error);
}

}  // namespace qv
