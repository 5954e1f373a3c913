#include "util/BrowserLaunch.h"

#include "platform/ProgramLaunch.h"
#include "platform/RegisteredCommand.h"
#include "util/usutl.h"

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

bool RunRegisteredCommand(std::string_view mimeType, std::string_view arg,
                          const TPassOver& passOver) {
    const auto handler = DefaultHandler(mimeType, passOver);
    if (!handler || handler->Exec.empty()) return false;
    return StartProgram(ExecArguments(handler->Exec, arg));
}

bool OpenURLInBrowser(std::string_view url) {
    return RunRegisteredCommand("x-scheme-handler/http", url);
}
