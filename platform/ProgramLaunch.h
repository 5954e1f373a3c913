// Starting a program: a command line split into arguments by its quoting, and
// the program run directly from them, without a shell, without waiting for it
// and without leaving a zombie. The started program belongs to nobody here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits by the quoting of a desktop entry's Exec line: blanks separate
// arguments; double quotes group, and inside them a backslash takes the next
// ", `, $ or \ as it stands.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// The file that runs for a program name: the name itself when it holds a "/",
// else the first executable file of that name in PATH. Empty when none is.
std::string FindProgram(const std::string& name);

// Runs args[0] (found through PATH when it holds no "/") with the arguments,
// detached from this process. True when the program was started; false also
// when an argument holds a zero byte, which no program could be given.
bool StartProgram(const std::vector<std::string>& args);

// The file of the loaded module that holds address: a shared library's, or
// the program's own for null. Empty when it cannot be found.
std::string ModuleFilePath(const void* address);
