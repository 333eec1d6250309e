/*
 * Runs qvctl with the whole command line, both standard streams and the terminal check, and exits
 * with its status.
 */
#include "platform/terminal.h"
#include "tools/qvctl/command.h"

#include <iostream>

int main(int argc, char** argv) {
    return qv::ctl::RunQvctl(std::vector<std::string>(argv, argv + argc), std::cout, std::cerr,
                             qv::StandardOutputIsTerminal());
}
