// What the folder read-ahead asks of the system beyond the folder search: a
// folder opened one name at a time relative to another, closing one, how many
// CPUs this process may use, and the limits that bound its readers.
#pragma once

#include <cstdint>

// Opens the folder `name` (one name; a link is not followed) relative to the
// folder at. Gives the descriptor, or -1 with errno set.
int OpenFolderStep(int at, const char* name);
void CloseFolderFd(int fd);
// The CPUs this process may run on, at least 1.
int UsableCpus();
// The most descriptors this process may hold open, or -1 for no limit.
long OpenFileLimit();
// The address space this process may use, in bytes, or 0 for no limit.
uint64_t AddressSpaceLimit();
