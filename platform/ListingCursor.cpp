#include "platform/ListingCursor.h"

#include <cerrno>
#include <cstring>

int TListingCursor::Open(const char* path, TFolderReadAhead& readAhead) {
    Close();
    int error = 0;
    FNode = readAhead.OpenRoot(path, error);
    if (FNode == nullptr) return error;
    FAhead = &readAhead;
    return FAhead->Take(FNode);
}

int TListingCursor::OpenChild(const TListingCursor& parent, const char* name) {
    Close();
    if (parent.FNode == nullptr) return EBADF;
    TFolderNode* child =
        parent.FIndex > 0 ? parent.FNode->Entries[parent.FIndex - 1].Child : nullptr;
    if (child == nullptr || std::strcmp(child->Name, name) != 0) return ENOTDIR;
    FAhead = parent.FAhead;
    FNode = child;
    return FAhead->Take(FNode);
}

bool TListingCursor::Next(TDirEntry& entry) {
    if (FNode == nullptr || FIndex >= FNode->Count) return false;
    const TListedEntry& e = FNode->Entries[FIndex++];
    entry.Name = std::string_view(FNode->Names + e.NameOffset, e.NameLength);
    entry.IsDir = e.IsDir;
    entry.IsReparse = e.IsReparse;
    entry.Size = e.Size;
    entry.DiskSize = e.DiskSize;
    entry.Dev = FNode->Dev;
    entry.Ino = e.Ino;
    entry.Links = e.Links;
    entry.OwnDev = e.OwnDev;
    entry.ExtHash = e.ExtHash;
    entry.ExtLength = e.ExtLength;
    return true;
}

int TListingCursor::ReadError() const {
    return FNode != nullptr ? FNode->ReadError : 0;
}

void TListingCursor::Close() {
    if (FNode != nullptr) FAhead->Release(FNode);
    FNode = nullptr;
    FAhead = nullptr;
    FIndex = 0;
}
