// The Windows build reads no folder ahead (see platform/windows/
// DirectorySearch.cpp): a read-ahead is a poll routine and nothing more, and
// a search over it reads its folder on the walk's thread.
#include "platform/FolderReadAhead.h"

#include <cerrno>

TFolderReadAhead::TFolderReadAhead(int, std::function<bool()> poll) : FPoll(std::move(poll)) {}

TFolderReadAhead::~TFolderReadAhead() = default;

TFolderNode* TFolderReadAhead::OpenRoot(const char*, int& error) {
    error = ENOSYS;
    return nullptr;
}

int TFolderReadAhead::Take(TFolderNode*) {
    return ENOSYS;
}

void TFolderReadAhead::Release(TFolderNode*) {}

int TFolderReadAhead::DefaultThreads() {
    return 1;
}
