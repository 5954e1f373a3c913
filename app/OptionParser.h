// The command line of quorvix-scan as GNU tools read it: long options in
// full or by an unambiguous prefix, with "=VALUE" or the next argument as
// their value; short options alone or packed ("-lj1"); operands anywhere, and
// everything after "--" an operand. Faults name the option as it was written.
// The parser only borrows the table and the arguments.
#pragma once

#include <span>
#include <string>
#include <string_view>

struct TOptionSpec {
    const char* Long;   // without the dashes; nullptr for a short option alone
    char Short;         // 0 for a long option alone
    bool TakesValue;
    int Id;             // what Next gives for it
    // With TakesValue: the value only as "--name=VALUE", and "--name" alone
    // is the option without one (HasValue() false).
    bool OptionalValue = false;
};

class TOptionParser {
public:
    TOptionParser(std::span<const TOptionSpec> options, int argc, char** argv)
        : FOptions(options), FArgc(argc), FArgv(argv) {}

    enum TResult { orOption, orOperand, orEnd, orError };
    // The next option (Id(), Value()), operand (Value()), the end, or a fault
    // (Error(): a message whose option names are in the user's spelling,
    // not yet escaped for a terminal).
    TResult Next();
    int Id() const { return FId; }
    const std::string& Value() const { return FValue; }
    bool HasValue() const { return FHasValue; }
    const std::string& Error() const { return FError; }

private:
    TResult Long(std::string_view text);
    TResult Short();
    TResult Fail(std::string message) {
        FError = std::move(message);
        return orError;
    }

    std::span<const TOptionSpec> FOptions;
    int FArgc;
    char** FArgv;
    int FIndex = 1;
    const char* FCluster = nullptr; // the rest of a packed group of short options
    bool FOnlyOperands = false;
    int FId = 0;
    bool FHasValue = false;
    std::string FValue, FError;
};
