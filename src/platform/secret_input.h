#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// Reads one line of standard input and returns it without its line end (LF, or CR LF), for a
// secret that must not appear in the process list. When standard input is a terminal, `prompt`
// goes to standard error and what is typed is not echoed; the terminal is restored before the
// function returns, also when an interrupting signal ends the program. Nothing when the input
// ends before its first byte, or on an error, whose message then goes to `error`.
std::optional<std::string> ReadSecretLine(std::string_view prompt, std::string& error);

}  // namespace qv
