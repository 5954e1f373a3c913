#include "util/UVerInfo.h"

#include "platform/ProgramLaunch.h"
#include "platform/VersionData.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Query paths are built in a buffer of this size; no caller comes near it.
constexpr size_t MaxQueryPath = 255;

} // namespace

bool QueryValue(std::span<const uint8_t> block, const char* subBlock, const void*& value,
                uint32_t& length) {
    if (subBlock == nullptr) return false;
    const uint8_t* found = nullptr;
    if (!QueryVersionValue(block, subBlock, found, length)) return false;
    value = found;
    return true;
}

TVersionInfo::TVersionInfo(std::string_view fileName) : FFileName(fileName) {
    Load();
}

void TVersionInfo::Load() {
    FValid = false;
    FInfoSize = VersionDataSize(FFileName.c_str(), FInfoHandle);
    if (FInfoSize > 0) {
        FInfoBuffer = std::make_unique<uint8_t[]>(FInfoSize);
        FValid = ReadVersionData(FFileName.c_str(), FInfoHandle, FInfoSize, FInfoBuffer.get());
    }
}

std::optional<TTranslation> TVersionInfo::GetTranslation() const {
    const void* value = nullptr;
    uint32_t length = 0;
    if (!FValid || !QueryValue(Data(), "\\VarFileInfo\\Translation", value, length) || length < 4)
        return std::nullopt;
    const auto* p = static_cast<const uint8_t*>(value);
    return TTranslation{static_cast<uint16_t>(p[0] | p[1] << 8),
                        static_cast<uint16_t>(p[2] | p[3] << 8)};
}

std::string TVersionInfo::GetTranslationText() const {
    const auto translation = GetTranslation();
    if (!translation) return {};
    char text[9];
    std::snprintf(text, sizeof text, "%04X%04X", unsigned{translation->Language},
                  unsigned{translation->CodePage});
    return text;
}

std::string TVersionInfo::GetValue(std::string_view name) const {
    if (!FValid) return {};
    const std::string path = "\\StringFileInfo\\" + GetTranslationText() + "\\" + std::string(name);
    if (path.size() > MaxQueryPath) return {};
    const void* value = nullptr;
    uint32_t length = 0;
    if (!QueryValue(Data(), path.c_str(), value, length)) return {};
    const auto* text = static_cast<const char*>(value);
    const void* zero = std::memchr(text, 0, length);
    return std::string(text,
                       zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : length);
}

std::string GetModulePath(const void* module) {
    return ModuleFilePath(module);
}

std::string GetExePath() {
    return GetModulePath(nullptr);
}

std::string GetFileVersionText(std::string_view fileName) {
    return TVersionInfo(fileName).GetFileVersion();
}

std::string GetExeFileVersion() {
    return GetFileVersionText(GetExePath());
}
