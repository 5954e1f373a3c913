// Version data on Linux: the section of an ELF file, read in place.
#include "platform/VersionData.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Owns a read-only descriptor of a regular file and doubles as the reader callback given to
// FindVersionSectionIn. Anything else leaves it closed, with size 0.
class TFile {
public:
    explicit TFile(const char* fileName) {
        // O_NONBLOCK: opening a FIFO must not wait for a writer.
        FFd = ::open(fileName, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        struct stat st;
        // Close sets FFd to -1, so the next line never takes a size from an st that fstat did not
        // fill.
        if (FFd >= 0 && (::fstat(FFd, &st) != 0 || !S_ISREG(st.st_mode))) Close();
        if (FFd >= 0) FSize = static_cast<uint64_t>(st.st_size);
    }
    ~TFile() { Close(); }
    // A copy would close the same descriptor twice.
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;

    bool IsOpen() const { return FFd >= 0; }
    uint64_t Size() const { return FSize; }

    // Fills the whole buffer or fails. pread may give less than asked: of 100 bytes, 60 may come
    // first, then 40 from offset + 60.
    bool operator()(uint64_t offset, void* buffer, size_t length) const {
        auto* out = static_cast<uint8_t*>(buffer);
        while (length > 0) {
            const ssize_t n = ::pread(FFd, out, length, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false; // an error, or the file has shrunk
            out += n;
            length -= static_cast<size_t>(n);
            offset += static_cast<uint64_t>(n);
        }
        return true;
    }

private:
    void Close() {
        if (FFd >= 0) ::close(FFd);
        FFd = -1;
    }

    int FFd = -1;
    uint64_t FSize = 0;
};

} // namespace

uint32_t VersionDataSize(const char* fileName, uint32_t& handle) {
    handle = 0;
    if (fileName == nullptr) return 0;
    TFile file(fileName);
    TVersionSection section;
    // std::ref passes the file by reference, as it cannot be copied.
    if (!file.IsOpen() || !FindVersionSectionIn(std::ref(file), file.Size(), section)) return 0;
    return section.Size;
}

bool ReadVersionData(const char* fileName, uint32_t /*handle*/, uint32_t size, void* data) {
    if (fileName == nullptr || data == nullptr) return false;
    TFile file(fileName);
    TVersionSection section;
    // The section is looked up afresh; if its size is no longer the caller's, nothing is written
    // to data.
    if (!file.IsOpen() || !FindVersionSectionIn(std::ref(file), file.Size(), section) || section.Size != size)
        return false;
    return file(section.Offset, data, size);
}
