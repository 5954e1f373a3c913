// libFuzzer target for the version reader: every input is tried as an ELF
// file image and as a block of version data. Built by scripts/fuzz-version,
// not by the project's own build.
#include "platform/VersionData.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

const char* const Paths[] = {
    "\\",
    "\\VarFileInfo\\Translation",
    "\\StringFileInfo\\041904E3\\FileVersion",
    "\\StringFileInfo\\041904E3\\ProductVersion",
    "\\StringFileInfo\\040904B0\\FileVersion",
    "\\\\stringfileinfo\\\\041904e3\\comments\\",
};

void QueryAll(std::span<const uint8_t> data) {
    for (const char* path : Paths) {
        const uint8_t* value = nullptr;
        uint32_t length = 0;
        if (!QueryVersionValue(data, path, value, length)) continue;
        // The value must lie inside the data it came from.
        if (value < data.data() || length > data.size() ||
            static_cast<size_t>(value - data.data()) > data.size() - length)
            __builtin_trap();
        volatile uint8_t sink = 0;
        for (uint32_t i = 0; i < length; ++i) sink = sink ^ value[i];
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::span<const uint8_t> input(bytes, size);
    TVersionSection section;
    if (FindVersionSection(input, section)) {
        if (section.Offset > size || section.Size > size - section.Offset ||
            section.Size > MaxVersionDataSize)
            __builtin_trap();
        QueryAll(input.subspan(section.Offset, section.Size));
    }
    QueryAll(input);
    return 0;
}
