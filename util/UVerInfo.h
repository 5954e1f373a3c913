// The version text: TVersionInfo reads the version data of one file once, when
// it is made, and answers queries from its own copy; the routines below find
// the running executable and ask it for its "FileVersion".
// A TVersionInfo owns its copy of the name and of the data.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// A translation entry as the version data stores it.
struct TTranslation {
    uint16_t Language = 0;
    uint16_t CodePage = 0;
};

// Looks up SubBlock (such as "\VarFileInfo\Translation") in the version data
// Block; on success Value points into Block and Length is the value's length.
bool QueryValue(std::span<const uint8_t> block, const char* subBlock, const void*& value,
                uint32_t& length);

class TVersionInfo {
public:
    // Reads the file's version data; a file without any, or one that cannot be
    // read, leaves the object not valid and every query empty.
    explicit TVersionInfo(std::string_view fileName);
    ~TVersionInfo() = default;
    TVersionInfo(const TVersionInfo&) = delete;
    TVersionInfo& operator=(const TVersionInfo&) = delete;

    const std::string& FileName() const { return FFileName; }
    bool Valid() const { return FValid; }
    uint32_t InfoSize() const { return FInfoSize; }

    std::optional<TTranslation> GetTranslation() const;
    // The first translation entry as eight capital hexadecimal digits,
    // language first ("041904E3"), or the empty string.
    std::string GetTranslationText() const;
    // A string value of the first translation's table, up to its first zero
    // byte, or the empty string.
    std::string GetValue(std::string_view name) const;
    std::string GetFileVersion() const { return GetValue("FileVersion"); }

private:
    void Load();
    std::span<const uint8_t> Data() const { return {FInfoBuffer.get(), FInfoSize}; }

    std::string FFileName;
    bool FValid = false;
    uint32_t FInfoSize = 0;
    std::unique_ptr<uint8_t[]> FInfoBuffer;
    uint32_t FInfoHandle = 0;
};

// The file of a loaded module, named by any address inside it; nullptr names
// the running executable. The empty string when it cannot be found.
std::string GetModulePath(const void* module);
std::string GetExePath();
std::string GetFileVersionText(std::string_view fileName);
std::string GetExeFileVersion();
