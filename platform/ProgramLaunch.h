// Starting a program: a command line split into arguments by its quoting, and
// the program run directly from them, without a shell, without waiting for it
// and without leaving a zombie. The started program belongs to nobody here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Splits by the quoting of a desktop entry's Exec line: blanks separate
// arguments; double quotes group, and inside them a backslash takes the next
// ", `, $ or \ as it stands. The `literalLen` bytes at `literalPos` are taken
// as they stand, quotes and blanks included, as part of the argument they sit
// in: that is where the caller put text of its own.
std::vector<std::string> SplitCommandLine(std::string_view commandLine,
                                          size_t literalPos = std::string_view::npos,
                                          size_t literalLen = 0);

// Runs args[0] (found through PATH when it holds no "/") with the arguments,
// detached from this process. True when the program was started.
bool StartProgram(const std::vector<std::string>& args);
