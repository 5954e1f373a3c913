// The command that the desktop registers for a type of document or address:
// the default application for a MIME type (such as x-scheme-handler/http) as
// freedesktop.org's mime-apps rules find it, given as a command line in which
// "%1" stands for the document. Read anew on every call; nothing is kept.
#pragma once

#include <string>
#include <string_view>

// The default application's command for a MIME type, or the empty string when
// none is registered or its Exec line is empty. Reads mimeapps.list in the XDG
// config and data folders and the desktop entry in the applications folders.
std::string DefaultHandlerCommand(std::string_view mimeType);

// An Exec line (after the desktop entry's own escapes) as such a command line:
// %u, %U, %f and %F become "%1", "%%" becomes "%", other field codes go.
std::string ExecToCommand(std::string_view exec);
