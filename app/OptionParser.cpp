/*
 * Walks argv one item per Next() call, from the argument after the program name, and sorts it into
 * option, operand, end or fault. Next() passes "--name" text to Long() and a "-abc" group to
 * Short(), which keeps its place in FCluster between calls. The results stay in FId, FValue,
 * FHasValue and FError until a later call overwrites them.
 */
#include "app/OptionParser.h"

#include <vector>

TOptionParser::TResult TOptionParser::Next() {
    // A half-read group is finished before the next argument: for "-lj1", where j takes a value,
    // the first call gives l and the second comes back here for j with "1".
    if (FCluster != nullptr) return Short();
    if (FIndex >= FArgc) return orEnd;
    const std::string_view arg = FArgv[FIndex++];
    // The size test makes a lone "-" an operand.
    if (FOnlyOperands || arg.size() < 2 || arg[0] != '-') {
        FValue = arg;
        return orOperand;
    }
    if (arg == "--") {
        FOnlyOperands = true;
        return Next();
    }
    if (arg[1] == '-') return Long(arg.substr(2));
    FCluster = FArgv[FIndex - 1] + 1;
    return Short();
}

TOptionParser::TResult TOptionParser::Long(std::string_view text) {
    const size_t eq = text.find('=');
    const std::string_view name = text.substr(0, eq);
    const std::string written = "--" + std::string(name);
    std::vector<const TOptionSpec*> matches;
    for (const TOptionSpec& o : FOptions) {
        if (o.Long == nullptr) continue;
        const std::string_view full = o.Long;
        if (full == name) {
            // An exact name discards the prefix matches gathered so far, so "--all" is not
            // ambiguous beside "--all-files".
            matches.assign(1, &o);
            break;
        }
        if (!name.empty() && full.starts_with(name)) matches.push_back(&o);
    }
    if (matches.empty()) return Fail("unrecognized option '" + written + "'");
    if (matches.size() > 1) {
        std::string which;
        for (size_t i = 0; i < matches.size(); ++i) {
            which += i == 0 ? "" : i + 1 == matches.size() ? " or " : ", ";
            which += "'--" + std::string(matches[i]->Long) + "'";
        }
        return Fail("option '" + written + "' is ambiguous: it could be " + which);
    }
    const TOptionSpec& o = *matches[0];
    FId = o.Id;
    FValue.clear();
    FHasValue = o.TakesValue && (eq != std::string_view::npos || !o.OptionalValue);
    if (!o.TakesValue) {
        if (eq != std::string_view::npos) return Fail("option '" + written + "' takes no value");
        return orOption;
    }
    if (eq != std::string_view::npos) {
        FValue = text.substr(eq + 1);
    } else if (!o.OptionalValue) {
        if (FIndex >= FArgc) return Fail("option '" + written + "' requires an argument");
        FValue = FArgv[FIndex++];
    }
    return orOption;
}

TOptionParser::TResult TOptionParser::Short() {
    const char c = *FCluster++;
    // Null, not a pointer to the terminator, marks the group as used up; Next() tests for it.
    if (*FCluster == '\0') FCluster = nullptr;
    const std::string written = std::string("-") + c;
    const TOptionSpec* found = nullptr;
    for (const TOptionSpec& o : FOptions)
        if (o.Short != 0 && o.Short == c) found = &o;
    if (found == nullptr) {
        // The rest of a faulty group is dropped, so the next call goes on with the next argument.
        FCluster = nullptr;
        return Fail("unrecognized option '" + written + "'");
    }
    FId = found->Id;
    FValue.clear();
    FHasValue = found->TakesValue;
    if (!found->TakesValue) return orOption;
    if (FCluster != nullptr) {
        // The rest of the group is the value: "-n3".
        FValue = FCluster;
        FCluster = nullptr;
    } else {
        if (FIndex >= FArgc) return Fail("option '" + written + "' requires an argument");
        FValue = FArgv[FIndex++];
    }
    return orOption;
}
