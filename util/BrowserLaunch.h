// Opening an address with the command that the desktop registers for it:
// the command is read anew on every call, the address put in, and the program
// started without a shell and without waiting. Nothing is reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The placeholder for the argument: the first "%1" in double quotes, else the
// first bare %1. Pos counts from 1; Len is 4 or 2.
bool FindArgPlaceholder(std::string_view command, int32_t& pos, int32_t& len);

struct TCommandWithArg {
    std::string Text;
    size_t ArgPos = 0; // where the argument stands in Text, from 0
    size_t ArgLen = 0;
};

// Puts Arg into a registered command: in place of its placeholder, enclosed in
// double quotes, or else after one blank at its end.
TCommandWithArg InsertArg(std::string_view command, std::string_view arg);

// Runs the command registered under SubKey, such as "http\shell\open\command"
// (the default application for x-scheme-handler/http), with Arg as one
// argument, whatever characters it holds. True when a program was started.
bool RunRegisteredCommand(std::string_view subKey, std::string_view arg);

void OpenURLInBrowser(std::string_view url);
