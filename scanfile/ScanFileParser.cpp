/*
 * Reads ncdu's JSON export in a single forward pass over blocks pulled from a source, handing the
 * tree out as events without holding it in memory. Begin must come first: it takes the versions,
 * the metadata and the root folder's info, and the metadata decides how later entries are
 * understood. Step then reads one entry, one folder opening or one closing bracket at a time,
 * leaving its details in a shared info object that the next entry overwrites. A stack of device
 * numbers, one for each open folder, serves both as the nesting depth and as the source of
 * inherited devices. The first fault is kept with its place and ends the reading.
 */
#include "scanfile/ScanFileParser.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <vector>

namespace {

// A JSON number as ReadNumber finds it; the caller decides what it accepts. Once Overflow is set,
// Value no longer means anything, since digits after the one that did not fit may still be added
// to it.
struct TNumber {
    uint64_t Value = 0;
    bool Negative = false;
    bool Whole = true;     // no fraction, no exponent
    bool Overflow = false; // more than 64 bits
};

} // namespace

class TScanFileParser::TImpl {
public:
    explicit TImpl(TScanFileBlockSource source) : FSource(std::move(source)) {}

    bool Begin(TScanFileHead& head);
    bool Step(TScanFileEvent& event);
    // Places the fault at the next unread byte; FailAt is for faults that belong to an earlier
    // place. The result is false, so that a caller can return it directly.
    bool Fail(const std::string& message) { return FailAt(Place(), message); }
    bool Failed() const { return !FMessage.empty(); }
    const std::string& Message() const { return FMessage; }
    uint64_t Offset() const { return FErrorOffset; }
    uint64_t Line() const { return FErrorLine; }
    uint64_t Column() const { return FErrorColumn; }

    // Filled by ReadInfo and completed by Resolve; it describes the latest entry or folder opened,
    // and a closing bracket leaves it as it was.
    TScanFileInfo Info;
    // Counts the open folders, the root included: 1 after Begin, 0 once the root is closed.
    size_t Depth() const { return FDevs.size(); }
    bool MissingDiskSizes() const { return FMissingDiskSizes; }

private:
    // A place in the data. Newlines are valid only between tokens, so
    // SkipSpace alone counts them and a place costs nothing to take.
    struct TPlace {
        // Line counts the newlines before the place, from zero; LineStart is the offset of the
        // line's first byte, from which FailAt works out the column.
        uint64_t Offset, Line, LineStart;
    };
    // Counts bytes from the start of the whole data, not of the block. When there is no block the
    // pointers are all null and FChunkStart alone gives the offset where the data stopped.
    uint64_t Position() const { return FChunkStart + static_cast<uint64_t>(FPos - FBegin); }
    TPlace Place() const { return {Position(), FLines, FLineStart}; }
    bool FailAt(const TPlace& place, const std::string& message);
    bool Refill();
    // Looks at the next byte without consuming it, fetching a block when needed, so tokens may
    // cross block boundaries. It gives -1 both at the end of the data and when the source fails; a
    // caller tells these apart by FMessage.
    int Peek() {
        if (FPos == FEnd && !Refill()) return -1;
        return static_cast<unsigned char>(*FPos);
    }
    void SkipSpace();
    bool Expect(char c, const char* what);
    bool Literal(const char* word);

    // With out null the string is checked but dropped, and limit is not applied. Otherwise its
    // bytes are added to what out already holds, so callers pass it empty.
    bool ReadString(std::string* out, size_t limit, const char* what);
    bool ReadEscape(std::string* out);
    bool ReadNumber(TNumber& number);
    bool SkipValue();
    bool ReadKey(char* key, size_t size);
    bool ReadBool(const char* key, bool& value);
    bool ReadCount(const char* key, uint64_t limit, uint64_t& value);

    bool ReadHeader(TScanFileHead& head);
    bool ReadMetadata(TScanFileHead& head);
    bool ReadInfo(TScanFileInfo& info, bool root);
    // Gives an entry without "dev" its folder's, and opens a folder entry's level.
    void Resolve(bool folder);

    TScanFileBlockSource FSource;

    // The current block, which belongs to the source and is good only until the source is asked
    // again. FPos equal to FEnd means that Refill must run before a byte is read.
    const char* FBegin = nullptr;
    const char* FPos = nullptr;
    const char* FEnd = nullptr;
    // Set at the end of the data or on a source failure, after which the source is not called
    // again.
    bool FAtEnd = false;
    // The offset in the whole data of the first byte of the current block.
    uint64_t FChunkStart = 0;
    // Newlines met so far, and the offset where the last one ended.
    uint64_t FLines = 0;
    // Both survive a change of block, because they count from the start of the data.
    uint64_t FLineStart = 0;

    // Set by ReadMetadata when the writer is gdu: ReadInfo then marks entries with "hlnkc" as
    // later names of a file already counted.
    bool FGduLinks = false;
    // ncdu and gdu write "dsize" only where it is not 0.
    bool FOmitsZeroDiskSize = false;
    // Stays set once Resolve has met one file that lacks a disk size, so it is final only when the
    // whole data has been read.
    bool FMissingDiskSizes = false;
    // The device of every folder open at the current place, the root first.
    std::vector<uint64_t> FDevs;

    // Not empty means failed: Refill then gives no more blocks and Step refuses to go on.
    std::string FMessage;
    uint64_t FErrorOffset = 0, FErrorLine = 0, FErrorColumn = 0;
};


// Keeps only the first fault, as later ones are usually its consequences; callers may therefore
// report again on the way out without harm. Lines and columns count from one, columns in bytes:
// offset 12 on a line that starts at offset 10 is column 3.
bool TScanFileParser::TImpl::FailAt(const TPlace& place, const std::string& message) {
    if (!FMessage.empty()) return false;
    FMessage = message;
    FErrorOffset = place.Offset;
    FErrorLine = place.Line + 1;
    FErrorColumn = place.Offset - place.LineStart + 1;
    return false;
}

// Replaces the used-up block with the next one. Pointers into the old block are dead afterwards,
// so a caller must have copied what it needs. False means the end of the data, or a failure if
// FMessage is set.
bool TScanFileParser::TImpl::Refill() {
    if (FAtEnd || !FMessage.empty()) return false;
    // Moved on before the source is asked, so that a failure is placed just after the last byte
    // received.
    FChunkStart += static_cast<uint64_t>(FEnd - FBegin);
    FBegin = FPos = FEnd = nullptr;
    std::string failure;
    const std::string_view block = FSource(failure);
    // Tested before the empty block, since a source that failed may give an empty one too, and
    // that must not pass for a normal end.
    if (!failure.empty()) {
        FAtEnd = true;
        return Fail(failure);
    }
    if (block.empty()) {
        FAtEnd = true;
        return false;
    }
    FBegin = FPos = block.data();
    FEnd = block.data() + block.size();
    return true;
}

// Stops at the first byte that is not JSON whitespace, or silently at the end; the Peek that
// follows finds out which.
void TScanFileParser::TImpl::SkipSpace() {
    for (;;) {
        if (FPos == FEnd && !Refill()) return;
        const char c = *FPos;
        if (c == '\n') {
            ++FLines;
            // The newline is not consumed yet, so the next line starts one byte on: a newline at
            // offset 9 gives 10.
            FLineStart = Position() + 1;
        } else if (c != ' ' && c != '\r' && c != '\t') {
            return;
        }
        ++FPos;
    }
}

// Words a byte from Peek for a message. Visible ASCII is quoted; anything else is shown in
// hexadecimal, so a space reads as "byte 0x20".
static std::string Describe(int c) {
    if (c < 0) return "the end of the data";
    if (c >= 0x21 && c < 0x7f) return std::string("'") + static_cast<char>(c) + "'";
    static const char digits[] = "0123456789abcdef";
    return std::string("byte 0x") + digits[c >> 4] + digits[c & 15];
}

// Skips whitespace, then consumes exactly c; what names it in the message. On a mismatch the byte
// stays unread, so the fault points at it.
bool TScanFileParser::TImpl::Expect(char c, const char* what) {
    SkipSpace();
    const int got = Peek();
    if (got != static_cast<unsigned char>(c)) {
        // If the source failed, its message is already kept, and the Fail below leaves it in
        // place.
        if (got < 0 && FMessage.empty()) return Fail(std::string("truncated: expected ") + what);
        return Fail(std::string("expected ") + what + ", found " + Describe(got));
    }
    ++FPos;
    return true;
}

// Does not look past the word: "truex" passes here, and the caller then faults the x where it
// wants a comma or a close.
bool TScanFileParser::TImpl::Literal(const char* word) {
    for (const char* w = word; *w; ++w) {
        if (Peek() != static_cast<unsigned char>(*w)) return Fail("invalid JSON value");
        ++FPos;
    }
    return true;
}

static int HexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Takes a code up to 0x10ffff that is not a surrogate, which ReadEscape sees to. For example, 0xe9
// falls in the two-byte range and gives 0xc3 0xa9.
static void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xc0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xe0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
}

bool TScanFileParser::TImpl::ReadEscape(std::string* out) {
    // The backslash is consumed.
    const int c = Peek();
    if (c < 0) return Fail("truncated inside a string");
    ++FPos;
    char plain = 0;
    switch (c) {
    case '"': plain = '"'; break;
    case '\\': plain = '\\'; break;
    case '/': plain = '/'; break;
    case 'b': plain = '\b'; break;
    case 'f': plain = '\f'; break;
    case 'n': plain = '\n'; break;
    case 'r': plain = '\r'; break;
    case 't': plain = '\t'; break;
    case 'u': break;
    // Steps back so that the fault is placed at the wrong character and not after it.
    default: --FPos; return Fail("invalid escape in a string");
    }
    if (plain) {
        if (out) *out += plain;
        return true;
    }
    // Takes four digits one Peek at a time, as the escape may be split between two blocks. The end
    // of the data gives -1 from HexValue and fails like a wrong digit.
    auto hex4 = [this](uint32_t& code) {
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const int v = HexValue(Peek());
            if (v < 0) return Fail("invalid \\u escape in a string");
            ++FPos;
            code = code * 16 + static_cast<uint32_t>(v);
        }
        return true;
    };
    uint32_t code;
    if (!hex4(code)) return false;
    if (code >= 0xdc00 && code <= 0xdfff) return Fail("a lone surrogate in a \\u escape");
    if (code >= 0xd800 && code <= 0xdbff) {
        uint32_t low;
        if (Peek() != '\\') return Fail("a lone surrogate in a \\u escape");
        ++FPos;
        if (Peek() != 'u') return Fail("a lone surrogate in a \\u escape");
        ++FPos;
        if (!hex4(low)) return false;
        if (low < 0xdc00 || low > 0xdfff) return Fail("a lone surrogate in a \\u escape");
        code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
    }
    if (out) AppendUtf8(*out, code);
    return true;
}

// The opening quote is consumed. Bytes that are not valid UTF-8 are kept as
// they are: ncdu writes names so, byte for byte.
bool TScanFileParser::TImpl::ReadString(std::string* out, size_t limit, const char* what) {
    TPlace start = Place();
    --start.Offset; // the quote
    for (;;) {
        if (FPos == FEnd && !Refill()) return Fail("truncated inside a string");
        // Plain bytes are copied in runs up to a quote, a backslash, a control character or the
        // end of the block, before Refill can make the block invalid.
        const char* run = FPos;
        while (FPos < FEnd && *FPos != '"' && *FPos != '\\' &&
               static_cast<unsigned char>(*FPos) >= 0x20)
            ++FPos;
        if (out) out->append(run, static_cast<size_t>(FPos - run));
        // Checked on each pass, before the closing quote is accepted, so no string over the limit
        // gets through and a hostile length costs at most about a block more than it. The size is
        // that after unescaping.
        if (out && out->size() > limit)
            return FailAt(start, std::string(what) + " longer than " + std::to_string(limit) + " bytes");
        // The run reached the end of the block, not of the string: go round for the next block.
        if (FPos == FEnd) continue;
        const char c = *FPos;
        if (c == '"') {
            ++FPos;
            return true;
        }
        if (c != '\\') return Fail("a control character inside a string");
        ++FPos;
        if (!ReadEscape(out)) return false;
    }
}

// Follows JSON's grammar and consumes just the number. Digits of a fraction or an exponent are
// checked but not kept; they only clear Whole, so 1e3 is not whole here.
bool TScanFileParser::TImpl::ReadNumber(TNumber& number) {
    number = TNumber();
    if (Peek() == '-') {
        number.Negative = true;
        ++FPos;
    }
    int c = Peek();
    if (c < '0' || c > '9') return Fail(c < 0 ? "truncated inside a number" : "invalid number");
    // JSON allows no leading zeros: of "012" only the 0 is taken, and the caller faults the 1.
    if (c == '0') {
        ++FPos;
    } else {
        while ((c = Peek()) >= '0' && c <= '9') {
            const uint64_t digit = static_cast<uint64_t>(c - '0');
            // Asks whether Value * 10 + digit still fits, without computing it. With Value at
            // 1844674407370955161 a 5 gives the largest 64-bit number, while a 6 overflows.
            if (number.Value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
                number.Overflow = true;
            else
                number.Value = number.Value * 10 + digit;
            ++FPos;
        }
    }
    if (Peek() == '.') {
        ++FPos;
        number.Whole = false;
        c = Peek();
        if (c < '0' || c > '9') return Fail("invalid number");
        while ((c = Peek()) >= '0' && c <= '9') ++FPos;
    }
    c = Peek();
    if (c == 'e' || c == 'E') {
        ++FPos;
        number.Whole = false;
        c = Peek();
        if (c == '+' || c == '-') {
            ++FPos;
            c = Peek();
        }
        if (c < '0' || c > '9') return Fail("invalid number");
        while ((c = Peek()) >= '0' && c <= '9') ++FPos;
    }
    // The digits also end when the source fails, and a number cut off there must not pass for a
    // complete one.
    return FMessage.empty();
}

// Checks one value of any kind and steps over it, keeping nothing. For {"a":[1]} the stack grows
// to "}]", the 1 completes a value, and both closers are then popped in turn. As it does not
// recurse, deep nesting uses no call stack.
bool TScanFileParser::TImpl::SkipValue() {
    // Containers nest by a stack of their closing characters; true after a
    // container's opening or after a member, before a comma or the close.
    std::string closers;
    for (;;) {
        SkipSpace();
        int c = Peek();
        switch (c) {
        case '{':
        case '[':
            if (closers.size() >= kScanFileMaxSkipDepth)
                return Fail("values nested too deeply");
            ++FPos;
            closers += c == '{' ? '}' : ']';
            // An empty container is a complete value at once, so it leaves the switch for the
            // closing loop below.
            SkipSpace();
            if (Peek() == static_cast<unsigned char>(closers.back())) {
                ++FPos;
                closers.pop_back();
                break;
            }
            // In an object each value has a key before it, so the key and its colon are read here
            // and the next round finds a value in either kind of container.
            if (c == '{') {
                if (!Expect('"', "a key") || !ReadString(nullptr, 0, "a key") || !Expect(':', "':'"))
                    return false;
            }
            continue;
        case '"':
            ++FPos;
            if (!ReadString(nullptr, 0, "a string")) return false;
            break;
        case 't':
            if (!Literal("true")) return false;
            break;
        case 'f':
            if (!Literal("false")) return false;
            break;
        case 'n':
            if (!Literal("null")) return false;
            break;
        default:
            if (c == '-' || (c >= '0' && c <= '9')) {
                TNumber number;
                if (!ReadNumber(number)) return false;
                break;
            }
            if (c < 0 && FMessage.empty()) return Fail("truncated: expected a value");
            return Fail("expected a value, found " + Describe(c));
        }
        // After a value: close containers or move to the next member.
        for (;;) {
            // The outermost value is done; the comma or close after it is left to the caller.
            if (closers.empty()) return true;
            SkipSpace();
            c = Peek();
            if (c == static_cast<unsigned char>(closers.back())) {
                ++FPos;
                closers.pop_back();
                // The container just closed is itself a value of the one around it, so the same
                // question is asked again.
                continue;
            }
            if (c != ',') {
                if (c < 0 && FMessage.empty()) return Fail("truncated inside a value");
                return Fail(std::string("expected ',' or '") + closers.back() + "', found " +
                            Describe(c));
            }
            ++FPos;
            if (closers.back() == '}') {
                if (!Expect('"', "a key") || !ReadString(nullptr, 0, "a key") || !Expect(':', "':'"))
                    return false;
            }
            // Back to the outer loop, which insists on a value: the trailing comma in [1,] is
            // therefore a fault.
            break;
        }
    }
}

// Reads a key and its colon. A key longer than the buffer reads as empty,
// which is no key that the reader knows.
bool TScanFileParser::TImpl::ReadKey(char* key, size_t size) {
    if (!Expect('"', "a key")) return false;
    std::string text;
    if (!ReadString(&text, kScanFileMaxName, "a key")) return false;
    if (text.size() >= size || text.find('\0') != std::string::npos) text.clear();
    std::memcpy(key, text.c_str(), text.size() + 1);
    return Expect(':', "':'");
}

bool TScanFileParser::TImpl::ReadBool(const char* key, bool& value) {
    SkipSpace();
    const int c = Peek();
    if (c == 't') {
        value = true;
        return Literal("true");
    }
    if (c == 'f') {
        value = false;
        return Literal("false");
    }
    return Fail(std::string("\"") + key + "\" is not true or false");
}

// Reads a whole number from 0 to limit, limit included; value is left alone on failure. The key
// serves only for the message.
bool TScanFileParser::TImpl::ReadCount(const char* key, uint64_t limit, uint64_t& value) {
    SkipSpace();
    const int c = Peek();
    if (c != '-' && (c < '0' || c > '9')) {
        if (c < 0 && FMessage.empty()) return Fail("truncated: expected a number");
        return Fail(std::string("\"") + key + "\" is not a number");
    }
    // Taken before the number is read, so that a value out of range is reported at its first
    // character and not after its last.
    const TPlace start = Place();
    TNumber number;
    if (!ReadNumber(number)) return false;
    auto failAtStart = [&](const std::string& what) {
        return FailAt(start, std::string("\"") + key + "\" " + what);
    };
    // "-0" is legal JSON and is accepted as 0.
    if (number.Negative && (number.Value != 0 || number.Overflow))
        return failAtStart("is negative");
    if (!number.Whole) return failAtStart("is not a whole number");
    if (number.Overflow || number.Value > limit) return failAtStart("is too large");
    value = number.Value;
    return true;
}

bool TScanFileParser::TImpl::ReadHeader(TScanFileHead& head) {
    if (!Expect('[', "'[' at the start of a scan file")) return false;
    uint64_t major = 0, minor = 0;
    SkipSpace();
    if (!ReadCount("major version", 10000, major) || !Expect(',', "','")) return false;
    SkipSpace();
    if (!ReadCount("minor version", 10000, minor)) return false;
    // Refused before anything else is read, since the layout of another major version cannot be
    // relied on.
    if (major != 1 || minor > 2)
        return Fail("format version " + std::to_string(major) + "." + std::to_string(minor) +
                    " is not supported (1.0 to 1.2 are)");
    head.Minor = static_cast<int>(minor);
    return Expect(',', "','");
}

// Takes the few keys of use here and skips the rest, including a known key whose value is of an
// unexpected type.
bool TScanFileParser::TImpl::ReadMetadata(TScanFileHead& head) {
    if (!Expect('{', "the metadata object")) return false;
    SkipSpace();
    // An empty object skips the loop and goes straight to its closing brace.
    for (bool more = Peek() != '}'; more;) {
        char key[16];
        if (!ReadKey(key, sizeof key)) return false;
        SkipSpace();
        const int c = Peek();
        bool handled = false;
        if (c == '"' && (std::strcmp(key, "progname") == 0 || std::strcmp(key, "progver") == 0)) {
            ++FPos;
            // The two keys differ at index 4: "progname" has an n there, "progver" a v.
            std::string& text = key[4] == 'n' ? head.ProgName : head.ProgVer;
            text.clear();
            if (!ReadString(&text, kScanFileMaxName, "the program's name")) return false;
            handled = true;
        } else if (std::strcmp(key, "timestamp") == 0 && (c == '-' || (c >= '0' && c <= '9'))) {
            // The time is for show: a value this reader cannot use is left out.
            TNumber number;
            if (!ReadNumber(number)) return false;
            // Reset first, so that an unusable value after a good one under a repeated key does
            // not leave the earlier time standing.
            head.Timestamp = -1;
            if (!number.Negative && number.Whole && !number.Overflow &&
                number.Value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                head.Timestamp = static_cast<int64_t>(number.Value);
            handled = true;
        }
        if (!handled && !SkipValue()) return false;
        SkipSpace();
        const int next = Peek();
        if (next != ',' && next != '}') {
            if (next < 0 && FMessage.empty()) return Fail("truncated inside the metadata");
            return Fail("expected ',' or '}', found " + Describe(next));
        }
        more = next == ',';
        if (more) ++FPos;
    }
    ++FPos; // the closing brace
    // Decided after the whole object, as its keys may come in any order, and before the root's
    // info is read, since ReadInfo and Resolve depend on both flags.
    FGduLinks = head.ProgName == "gdu";
    FOmitsZeroDiskSize = FGduLinks || head.ProgName == "ncdu";
    return Expect(',', "','");
}

// An unknown reason still excludes the entry, as sxOther; the result is never sxNone.
static TScanFileExclusion ExclusionOf(std::string_view text) {
    if (text == "pattern") return sxPattern;
    // ncdu 1.x reads "otherfs", as its format says, but writes "othfs".
    if (text == "otherfs" || text == "othfs") return sxOtherFs;
    if (text == "kernfs") return sxKernFs;
    if (text == "frmlnk") return sxFrmLnk;
    return sxOther;
}

// The opening brace is consumed.
bool TScanFileParser::TImpl::ReadInfo(TScanFileInfo& info, bool root) {
    // The same info object serves entry after entry, so the last one's values are cleared first. A
    // leftover HasDev, for one, would keep Resolve from filling in the folder's device.
    info.Name.clear();
    info.HasName = false;
    info.Entry = TScanFileEntry();
    info.HasDev = false;
    info.HasDiskSize = false;
    TScanFileEntry& e = info.Entry;
    TPlace start = Place();
    --start.Offset; // the brace
    SkipSpace();
    if (Peek() != '}') {
        for (;;) {
            char key[16];
            if (!ReadKey(key, sizeof key)) return false;
            SkipSpace();
            bool flag = false;
            uint64_t value = 0;
            const std::string_view k(key);
            if (k == "name") {
                if (!Expect('"', "a string for \"name\"")) return false;
                info.Name.clear();
                if (!ReadString(&info.Name, kScanFileMaxName, "a name")) return false;
                info.HasName = true;
            } else if (k == "asize" || k == "dsize") {
                // The limit is that of the signed field, so the cast below cannot turn a large
                // size negative.
                if (!ReadCount(key, std::numeric_limits<int64_t>::max(), value)) return false;
                (k == "asize" ? e.Size : e.DiskSize) = static_cast<int64_t>(value);
                if (k == "dsize") info.HasDiskSize = true;
            } else if (k == "dev") {
                if (!ReadCount(key, std::numeric_limits<uint64_t>::max(), e.Dev)) return false;
                info.HasDev = true;
            } else if (k == "ino") {
                if (!ReadCount(key, std::numeric_limits<uint64_t>::max(), e.Ino)) return false;
                e.Flags |= sfHasIno;
            } else if (k == "nlink") {
                if (!ReadCount(key, std::numeric_limits<uint32_t>::max(), value)) return false;
                e.NLink = static_cast<uint32_t>(value);
            } else if (k == "hlnkc" || k == "read_error" || k == "notreg") {
                if (!ReadBool(key, flag)) return false;
                const uint16_t bit = k == "hlnkc" ? sfHardLinks : k == "notreg" ? sfNotReg : sfReadError;
                // A false clears the bit again, so the last of repeated keys decides, as it does
                // for the other fields.
                e.Flags = static_cast<uint16_t>(flag ? e.Flags | bit : e.Flags & ~bit);
            } else if (k == "excluded") {
                // A string says why; ncdu before 1.14 could also write true.
                const int c = Peek();
                if (c == '"') {
                    ++FPos;
                    std::string why;
                    if (!ReadString(&why, 64, "an exclusion")) return false;
                    e.Excluded = ExclusionOf(why);
                } else {
                    if (!ReadBool(key, flag)) return false;
                    e.Excluded = flag ? sxOther : sxNone;
                }
            } else if (!SkipValue()) {
                return false;
            }
            SkipSpace();
            const int next = Peek();
            if (next == '}') {
                ++FPos;
                break;
            }
            if (next != ',') {
                if (next < 0 && FMessage.empty()) return Fail("truncated inside an entry");
                return Fail("expected ',' or '}' in an entry, found " + Describe(next));
            }
            ++FPos;
        }
    }
    // Faults of the entry as a whole are placed at its brace.
    auto failAtEntry = [&](const std::string& what) { return FailAt(start, what); };
    // Keys may come in any order, so the entry is judged only when complete. An empty object {}
    // ends up here too.
    if (!info.HasName) return failAtEntry("an entry without a name");
    const std::string& n = info.Name;
    if (n.find('\0') != std::string::npos) return failAtEntry("a name with a NUL character");
    // The root's name may be a path and so may hold slashes. Below it a name is a single path
    // component, and "..", "." or a slash would point to some other place in the tree.
    if (root) {
        if (n.empty()) return failAtEntry("the root has an empty name");
    } else {
        if (n.empty()) return failAtEntry("an entry with an empty name");
        if (n == "." || n == "..") return failAtEntry("an entry named \"" + n + "\"");
        if (n.find('/') != std::string::npos)
            return failAtEntry("a name with '/' below the root");
    }
    // Done after the last key, when a repeated "hlnkc" can no longer change the flag.
    if (FGduLinks && e.Has(sfHardLinks)) e.Flags |= sfLinkRepeat;
    return true;
}

// Completes what ReadInfo read with what depends on the entry's surroundings. It must run exactly
// once for each entry, as for a folder it also opens a level that Step's closing bracket later
// removes.
void TScanFileParser::TImpl::Resolve(bool folder) {
    // Read before the folder's own level is pushed, so that the top is still the enclosing folder.
    // Under a root on device 5, a folder with "dev" 7 keeps 7 and its entries without "dev" get 7
    // as well.
    if (!Info.HasDev) Info.Entry.Dev = FDevs.empty() ? 0 : FDevs.back();
    if (folder) {
        Info.Entry.Flags |= sfDir;
        FDevs.push_back(Info.Entry.Dev);
    } else if (!Info.HasDiskSize && !FOmitsZeroDiskSize && Info.Entry.Size > 0 &&
               !Info.Entry.Has(sfNotReg) && Info.Entry.Excluded == sxNone) {
        // DiskSize itself stays 0; the flag tells the reader of the entry to use Size. A 4096-byte
        // file without "dsize" is flagged, but not one from ncdu or gdu, where the omission means
        // zero.
        Info.Entry.Flags |= sfNoDiskSize;
        FMissingDiskSizes = true;
    }
}

// Leaves the root open as the first level. Until that has happened Step gives false, and after a
// failure head may be partly filled.
bool TScanFileParser::TImpl::Begin(TScanFileHead& head) {
    head = TScanFileHead();
    if (!ReadHeader(head) || !ReadMetadata(head) || !Expect('[', "the root folder's '['") ||
        !Expect('{', "the root folder's info object") || !ReadInfo(Info, true))
        return false;
    Resolve(true);
    head.RootName = Info.Name;
    return true;
}

// Gives the next event, or false at the end and on a fault, which Failed tells apart. A root
// holding a file and an empty folder yields seEntry, seFolder, seClose for the folder, seClose for
// the root, then false.
bool TScanFileParser::TImpl::Step(TScanFileEvent& event) {
    if (!FMessage.empty() || FDevs.empty()) return false;
    SkipSpace();
    int c = Peek();
    if (c == ']') {
        ++FPos;
        FDevs.pop_back();
        event = seClose;
        // When the root closes, the outer array must close too and only whitespace may follow; the
        // root's seClose is reported only once that has been checked.
        if (!FDevs.empty()) return true;
        if (!Expect(']', "']' after the root folder")) return false;
        SkipSpace();
        if (Peek() >= 0) return Fail("data after the end of the scan");
        // Peek also gives -1 when the source fails, for instance on a check at the end of the
        // data, and that must not count as a good end.
        return FMessage.empty();
    }
    // A folder's array starts with its info object, read already, so each entry in it follows a
    // comma.
    if (c != ',') {
        if (c < 0 && FMessage.empty()) return Fail("truncated: a folder is not closed");
        return Fail("expected ',' or ']' in a folder, found " + Describe(c));
    }
    ++FPos;
    SkipSpace();
    c = Peek();
    if (c == '[') {
        // Tested before Resolve adds the level, so Depth never exceeds the limit, the root
        // counted.
        if (FDevs.size() >= kScanFileMaxDepth)
            return Fail("folders nested deeper than " + std::to_string(kScanFileMaxDepth));
        ++FPos;
        if (!Expect('{', "a folder's info object") || !ReadInfo(Info, false)) return false;
        Resolve(true);
        event = seFolder;
        return true;
    }
    if (c == '{') {
        ++FPos;
        if (!ReadInfo(Info, false)) return false;
        Resolve(false);
        event = seEntry;
        return true;
    }
    if (c < 0 && FMessage.empty()) return Fail("truncated: expected an entry");
    return Fail("expected an entry ('{' or '['), found " + Describe(c));
}

TScanFileParser::TScanFileParser(TScanFileBlockSource source)
    : FImpl(std::make_unique<TImpl>(std::move(source))) {}
TScanFileParser::~TScanFileParser() = default;
bool TScanFileParser::Begin(TScanFileHead& head) { return FImpl->Begin(head); }
bool TScanFileParser::Step(TScanFileEvent& event) { return FImpl->Step(event); }
// Refers to the one object that later Steps overwrite: a caller must copy what it wants to keep.
const TScanFileInfo& TScanFileParser::Info() const { return FImpl->Info; }
size_t TScanFileParser::Depth() const { return FImpl->Depth(); }
bool TScanFileParser::MissingDiskSizes() const { return FImpl->MissingDiskSizes(); }
// Lets the caller report a fault of its own at the current place, which is just after what was
// read last; it also stops further Steps.
bool TScanFileParser::Fail(const std::string& message) { return FImpl->Fail(message); }
bool TScanFileParser::Failed() const { return FImpl->Failed(); }
// Without a failure only the file's name is filled in.
void TScanFileParser::ErrorTo(std::string_view name, TScanFileError& error) const {
    error = TScanFileError();
    error.File = std::string(name);
    if (!FImpl->Failed()) return;
    error.Offset = FImpl->Offset();
    error.Line = FImpl->Line();
    error.Column = FImpl->Column();
    error.Message = FImpl->Message();
}

std::string TScanFileError::Text() const {
    if (Line == 0) return File + ": " + Message;
    return File + ":" + std::to_string(Line) + ":" + std::to_string(Column) + ": " + Message;
}
