#pragma once

#include "ShellCommand.h"

#include <string>

// Runs a command line (made by the test from its own paths only) and returns its exit status, or −1 when it
// could not run or was killed; its standard output and error are in `output`.
inline int runProgram(const std::string& command, std::string& output) {
    const CommandResult run = runShell(command);
    output = run.output;
    return run.exitCode;
}
