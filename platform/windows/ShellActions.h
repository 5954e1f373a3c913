// The shell's folder actions on Windows: open a folder in Explorer, and show
// a file selected in its folder. For the window's Windows build, which is not
// made yet; on Linux the window asks the desktop through Qt and D-Bus.
#pragma once

#include <string_view>

// ShellExecuteW "open" on the folder. False when the shell refused.
bool OpenFolderInShell(std::string_view folder);
// SHOpenFolderAndSelectItems on the file; where the shell cannot, Explorer
// with /select. False when neither could start.
bool ShowFileInFolder(std::string_view file);
