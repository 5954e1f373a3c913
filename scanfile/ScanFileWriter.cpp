#include "scanfile/ScanFileWriter.h"

#include "scanfile/ScanFileTree.h"

#include <charconv>
#include <ctime>

#ifndef QUORVIX_VERSION
#define QUORVIX_VERSION "unknown"
#endif

namespace {

void AppendNumber(std::string& out, uint64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// JSON escapes for '"', '\' and the control characters; every other byte as
// it is, so that a name that is not UTF-8 keeps its bytes, as ncdu writes it.
void AppendString(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.substr(run, i - run));
        run = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    out.append(text.substr(run));
    out += '"';
}

const char* ExclusionText(TScanFileExclusion why) {
    switch (why) {
    case sxPattern: return "pattern";
    case sxOtherFs: return "otherfs";
    case sxKernFs: return "kernfs";
    case sxFrmLnk: return "frmlnk";
    default: return "pattern";
    }
}

} // namespace

void TScanFileWriter::Misuse(const char* what) {
    if (!Failed()) FError = std::string("scan file writer: ") + what;
    FOutput.Abort();
}

void TScanFileWriter::WriteItem(const TScanFileItem& item, uint64_t parentDev, bool folder,
                                bool readError) {
    std::string& out = FLine;
    out += folder ? "[{\"name\":" : "{\"name\":";
    AppendString(out, item.Name);
    // ncdu leaves out what is 0 or false; a reader takes those as defaults.
    // A file always says both sizes, so that a reader can tell a file that
    // takes no disk space from one whose writer did not say (see sfNoDiskSize).
    const bool file = !folder && !(item.Flags & sfNotReg) && item.Excluded == sxNone;
    if (item.Size > 0 || file) {
        out += ",\"asize\":";
        AppendNumber(out, static_cast<uint64_t>(item.Size));
    }
    if (item.DiskSize > 0 || (file && !(item.Flags & sfNoDiskSize))) {
        out += ",\"dsize\":";
        AppendNumber(out, static_cast<uint64_t>(item.DiskSize));
    }
    if (item.Dev != parentDev) {
        out += ",\"dev\":";
        AppendNumber(out, item.Dev);
    }
    // As ncdu: the inode only where it tells names of one file apart.
    if (!folder && item.NLink > 1) {
        out += ",\"ino\":";
        AppendNumber(out, item.Ino);
        out += ",\"hlnkc\":true,\"nlink\":";
        AppendNumber(out, item.NLink);
    }
    if (readError || (item.Flags & sfReadError)) out += ",\"read_error\":true";
    if (item.Excluded != sxNone) {
        out += ",\"excluded\":\"";
        out += ExclusionText(item.Excluded);
        out += '"';
    }
    if (item.Flags & sfNotReg) out += ",\"notreg\":true";
    out += '}';
}

void TScanFileWriter::Begin(std::string_view rootPath, const TScanFileItem& root,
                            int64_t timestamp) {
    if (FBegun) return Misuse("Begin called twice");
    FBegun = true;
    if (timestamp < 0) timestamp = static_cast<int64_t>(std::time(nullptr));
    FLine = "[1,2,{\"progname\":\"quorvix\",\"progver\":";
    AppendString(FLine, QUORVIX_VERSION);
    FLine += ",\"timestamp\":";
    AppendNumber(FLine, static_cast<uint64_t>(timestamp));
    FLine += "},\n";
    TScanFileItem item = root;
    item.Name = rootPath;
    // The root always says its device, as ncdu's own files do.
    WriteItem(item, ~item.Dev, true, false);
    FOutput.Write(FLine);
    FLine.clear();
    if (FLevels.empty()) FLevels.emplace_back();
    TLevel& level = FLevels[0];
    level.Dev = root.Dev;
    level.Items.clear();
    level.Names.clear();
    level.Next = 0;
    FDepth = 1;
}

void TScanFileWriter::Entry(const TScanFileItem& item) {
    if (Failed()) return;
    if (FDepth == 0) return Misuse("Entry outside a folder");
    TLevel& level = FLevels[FDepth - 1];
    TPending pending{item, level.Names.size(), item.Name.size()};
    pending.Item.Name = {};
    level.Names += item.Name;
    level.Items.push_back(pending);
    // A walk that descends at once gives its entries between the Enters.
    if (level.Next + 1 == level.Items.size()) Flush(level);
}

void TScanFileWriter::Flush(TLevel& level) {
    while (level.Next < level.Items.size() && !level.Items[level.Next].Item.IsDir()) {
        FLine += ",\n";
        WriteItem(Pending(level, level.Next), level.Dev, false, false);
        ++level.Next;
    }
    if (!FLine.empty()) {
        FOutput.Write(FLine);
        FLine.clear();
    }
    if (level.Next == level.Items.size()) {
        // Everything listed so far is out: the buffers start again.
        level.Items.clear();
        level.Names.clear();
        level.Next = 0;
    }
}

TScanFileItem TScanFileWriter::Pending(const TLevel& level, size_t index) const {
    const TPending& p = level.Items[index];
    TScanFileItem item = p.Item;
    item.Name = std::string_view(level.Names).substr(p.NameOffset, p.NameLength);
    return item;
}

void TScanFileWriter::Enter(bool readError) {
    if (Failed()) return;
    if (FDepth == 0) return Misuse("Enter outside a folder");
    TLevel* level = &FLevels[FDepth - 1];
    Flush(*level);
    if (level->Next >= level->Items.size()) return Misuse("Enter without a folder entry");
    const TScanFileItem item = Pending(*level, level->Next);
    FLine += ",\n";
    WriteItem(item, level->Dev, true, readError);
    FOutput.Write(FLine);
    FLine.clear();
    ++level->Next;
    if (FLevels.size() <= FDepth) FLevels.emplace_back(); // may move *level
    TLevel& child = FLevels[FDepth];
    child.Dev = item.Dev;
    child.Items.clear();
    child.Names.clear();
    child.Next = 0;
    ++FDepth;
}

void TScanFileWriter::Leave() {
    if (Failed()) return;
    if (FDepth == 0) return Misuse("Leave outside a folder");
    TLevel& level = FLevels[FDepth - 1];
    for (;;) {
        Flush(level);
        if (level.Next >= level.Items.size()) break;
        // A folder entry that the walk did not enter: nothing of it was read.
        FLine += ",\n";
        WriteItem(Pending(level, level.Next), level.Dev, true, true);
        FLine += ']';
        ++level.Next;
    }
    FLine += ']';
    FOutput.Write(FLine);
    FLine.clear();
    // A large folder's buffers are given back; a small one's are kept.
    if (level.Items.capacity() > 4096) {
        std::vector<TPending>().swap(level.Items);
        std::string().swap(level.Names);
    }
    --FDepth;
    if (FDepth > 0) Flush(FLevels[FDepth - 1]);
}

bool TScanFileWriter::Finish() {
    // A write error came first and stopped the calls: it is what to report.
    if (!Failed()) {
        if (!FBegun) Misuse("Finish before Begin");
        else if (FDepth > 0) Misuse("Finish with folders still open");
    }
    if (Failed()) {
        FOutput.Abort();
        return false;
    }
    FOutput.Write("]\n");
    return FOutput.Finish();
}

bool WriteScanFileTree(const TScanFileTree& tree, TScanFileOutput& output, std::string& error) {
    TScanFileWriter writer(output);
    TScanFileItem root;
    root.Dev = tree.Folders.empty() ? 0 : tree.Folders[0].Dev;
    writer.Begin(tree.RootName, root);
    if (tree.Folders.empty()) {
        writer.Leave();
    } else {
        // Each open folder with the next of its entries to look at; no
        // recursion, however deep the tree.
        struct TOpen {
            const TScanFileFolder* Folder;
            uint32_t Next;
        };
        std::vector<TOpen> open{{&tree.Folders[0], 0}};
        for (const TScanFileEntry& e : tree.EntriesOf(tree.Folders[0])) writer.Entry(tree.Item(e));
        while (!open.empty() && !writer.Failed()) {
            TOpen& top = open.back();
            const auto entries = tree.EntriesOf(*top.Folder);
            while (top.Next < entries.size() && !entries[top.Next].IsDir()) ++top.Next;
            if (top.Next == entries.size()) {
                writer.Leave();
                open.pop_back();
                continue;
            }
            const TScanFileFolder& child = tree.Folders[entries[top.Next].Folder];
            ++top.Next;
            writer.Enter(child.ReadError);
            for (const TScanFileEntry& e : tree.EntriesOf(child)) writer.Entry(tree.Item(e));
            open.push_back({&child, 0});
        }
    }
    const bool ok = writer.Finish();
    if (!ok) error = writer.Error();
    return ok;
}
