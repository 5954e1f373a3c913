/*
 * Opens a folder through the shell, or shows a file selected in its folder, starting Explorer
 * directly when the shell's own selection call fails.
 */
#include "platform/windows/ShellActions.h"

#include "platform/ProgramLaunch.h"
#include "platform/windows/WinSystem.h"

#include <shlobj.h>

bool OpenFolderInShell(std::string_view folder) {
    const std::wstring wide = WideOf(folder);
    const auto rc = reinterpret_cast<intptr_t>(
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports success as a value above 32.
    return rc > 32;
}

bool ShowFileInFolder(std::string_view file) {
    // Explorer's /select of a missing file would show another folder.
    if (GetFileAttributesW(ExtendedPath(file).c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    const std::wstring wide = WideOf(file);
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool shown = false;
    if (PIDLIST_ABSOLUTE item = ILCreateFromPathW(wide.c_str())) {
        shown = SUCCEEDED(SHOpenFolderAndSelectItems(item, 0, nullptr, 0));
        ILFree(item);
    }
    // Only a successful CoInitializeEx, S_FALSE included, may be balanced by CoUninitialize.
    if (SUCCEEDED(init)) CoUninitialize();
    if (shown) return true;
    return StartProgram({"explorer.exe", "/select," + std::string(file)});
}
