/*
 * Reports whether standard output is a terminal by calling isatty on its descriptor.
 */
#include "platform/terminal.h"

#include <unistd.h>

namespace qv {

bool StandardOutputIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

}  // namespace qv
