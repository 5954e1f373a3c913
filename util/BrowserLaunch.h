// Opening an address with the program that the desktop registers for it: the
// handler is looked up anew on every call, the address put into its Exec line
// as one argument, and the program started without a shell and without waiting.
#pragma once

#include "platform/RegisteredCommand.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The placeholder for the argument in a command line of the "%1" form: the
// first "%1" in double quotes, else the first bare %1. Pos counts from 1; Len
// is 4 or 2. Desktop entries have field codes instead: the launch below does
// not call this or InsertArg.
bool FindArgPlaceholder(std::string_view command, int32_t& pos, int32_t& len);

struct TCommandWithArg {
    std::string Text;
    size_t ArgPos = 0; // where the argument stands in Text, from 0
    size_t ArgLen = 0;
};

// Puts Arg into a command line of the "%1" form: in place of its placeholder,
// enclosed in double quotes, or else after one blank at its end.
TCommandWithArg InsertArg(std::string_view command, std::string_view arg);

// Starts the default application for a MIME type (such as
// "x-scheme-handler/http") with Arg as one argument, whatever characters it
// holds. True when a program was started; false when no application is
// registered, it has no command, or its program could not start. Entries
// for which PassOver returns true are never started.
bool RunRegisteredCommand(std::string_view mimeType, std::string_view arg,
                          const TPassOver& passOver = {});

// Opens URL in the desktop's web browser, the handler of http addresses. True
// when a browser was started; false when none is registered or it could not
// start, which the caller tells the user.
bool OpenURLInBrowser(std::string_view url);
