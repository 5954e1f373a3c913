#include "util/BrowserLaunch.h"

#include "platform/ProgramLaunch.h"
#include "platform/RegisteredCommand.h"
#include "util/usutl.h"

namespace {

// Registered commands longer than this do not fit the room they are read
// into, and count as not registered.
constexpr size_t MaxCommandLength = 255;

// "<scheme>\shell\open\command" names the handler of addresses of that scheme.
std::string MimeTypeOfKey(std::string_view subKey) {
    constexpr std::string_view suffix = "\\shell\\open\\command";
    if (subKey.size() <= suffix.size() || !subKey.ends_with(suffix)) return {};
    const std::string_view scheme = subKey.substr(0, subKey.size() - suffix.size());
    if (scheme.find_first_of("\\/") != std::string_view::npos) return {};
    return "x-scheme-handler/" + std::string(scheme);
}

} // namespace

bool FindArgPlaceholder(std::string_view command, int32_t& pos, int32_t& len) {
    size_t at = command.find("\"%1\"");
    len = 4;
    if (at == std::string_view::npos) {
        at = command.find("%1");
        len = 2;
    }
    if (at == std::string_view::npos) return false;
    pos = static_cast<int32_t>(at) + 1;
    return true;
}

TCommandWithArg InsertArg(std::string_view command, std::string_view arg) {
    TCommandWithArg c;
    int32_t pos = 0, len = 0;
    if (FindArgPlaceholder(command, pos, len)) {
        const size_t at = static_cast<size_t>(pos - 1);
        c.Text.append(command.substr(0, at)).append("\"");
        c.ArgPos = c.Text.size();
        c.Text.append(arg).append("\"").append(command.substr(at + static_cast<size_t>(len)));
    } else {
        c.Text = IncludeTrailingChar(command, ' ');
        c.ArgPos = c.Text.size();
        c.Text.append(arg);
    }
    c.ArgLen = arg.size();
    return c;
}

bool RunRegisteredCommand(std::string_view subKey, std::string_view arg) {
    const std::string mimeType = MimeTypeOfKey(subKey);
    if (mimeType.empty()) return false;
    const std::string command = DefaultHandlerCommand(mimeType);
    if (command.empty() || command.size() > MaxCommandLength) return false;
    // The argument is marked rather than quoted into the text, so that no
    // character of it can end its argument or start another.
    const TCommandWithArg c = InsertArg(command, arg);
    return StartProgram(SplitCommandLine(c.Text, c.ArgPos, c.ArgLen));
}

void OpenURLInBrowser(std::string_view url) { RunRegisteredCommand("http\\shell\\open\\command", url); }
