// The test trees on Windows: a fresh folder under the user's temporary
// folder. Windows has no FIFOs and no mounts a test could make.
#include "TempTree.h"
#include "platform/windows/WinSystem.h"

#include <filesystem>
#include <stdexcept>

namespace {

// Turns a failed system call into an exception, so a test stops at the broken setup step. The
// error code is read only here, so call it before other system calls can replace that code.
void Check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error(what + ": error " + std::to_string(GetLastError()));
}

} // namespace

TempTree::TempTree() {
    wchar_t tmp[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, tmp);
    Check(n > 0, "GetTempPathW");
    const std::string base = Utf8Of(tmp, n);
    // Process id and tick count make clashes between runs unlikely, and creating the folder is
    // what claims the name: if k is taken, k + 1 is tried.
    for (unsigned k = GetCurrentProcessId() * 7919u + GetTickCount();; ++k) {
        FRoot = base + "quorvix-test-" + std::to_string(k);
        if (CreateDirectoryW(WideOf(FRoot).c_str(), nullptr)) break;
        // Only a taken name may continue the loop; any other error would repeat for every k, so it
        // throws.
        Check(GetLastError() == ERROR_ALREADY_EXISTS, "create " + FRoot);
    }
}

TempTree::~TempTree() {
    // With an error code remove_all reports failure without throwing a filesystem error, which
    // would end the program if it left a destructor.
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(WideOf(FRoot)), error);
}

void TempTree::Dir(const std::string& rel) {
    Check(CreateDirectoryW(ExtendedPath(Path(rel)).c_str(), nullptr), "create folder " + rel);
}

void TempTree::File(const std::string& rel, int64_t size) {
    HANDLE h = CreateFileW(ExtendedPath(Path(rel)).c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    Check(h != INVALID_HANDLE_VALUE, "create " + rel);
    LARGE_INTEGER end;
    end.QuadPart = size;
    // Moving the end sets the size without writing any data, so large files cost little time. The
    // result is kept until the handle is closed, because Check may throw.
    const bool ok = SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    CloseHandle(h);
    Check(ok, "size " + rel);
}

void TempTree::Link(const std::string& target, const std::string& rel) {
    const std::wstring wide = WideOf(target);
    // Windows fixes at creation whether a link is for a folder, so the target is looked up first;
    // a missing one gets a file link.
    const DWORD attributes = GetFileAttributesW(ExtendedPath(Path(target)).c_str());
    const DWORD folder =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
            ? SYMBOLIC_LINK_FLAG_DIRECTORY
            : 0;
    Check(CreateSymbolicLinkW(ExtendedPath(Path(rel)).c_str(), wide.c_str(),
                              folder | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE),
          "link " + rel);
    // Wine 8 says it made the link and makes nothing.
    if (GetFileAttributesW(ExtendedPath(Path(rel)).c_str()) == INVALID_FILE_ATTRIBUTES)
        throw std::runtime_error("the system made no symbolic link " + rel);
}

void TempTree::Fifo(const std::string& rel) {
    throw std::runtime_error("no FIFOs on Windows: " + rel);
}

// Unlike Fifo, the mount calls do not throw: false is the caller's only sign that nothing was
// mounted.
bool TempTree::MountTmpfs(const std::string&, const std::string&) {
    return false;
}

bool TempTree::BindMount(const std::string&, const std::string&) {
    return false;
}

WithoutReadOverride::WithoutReadOverride() = default;
WithoutReadOverride::~WithoutReadOverride() = default;
