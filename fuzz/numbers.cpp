// The file-number check and the ID conversion: a typed file number may enter a statement only as a bare run of
// digits, and every text converts to the integer the C library reads from it, held to 32 bits.
#include "FuzzCheck.h"
#include "Minister.h"
#include "VeltoIntValue.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Independent reading of the rule: no character that could end the literal or the statement, nor any other.
    bool digitsOnly = !text.empty();
    for (const char c : text) {
        digitsOnly = digitsOnly && static_cast<unsigned char>(c) - '0' < 10u;
    }
    fuzzCheck(Minister::isDecimalDigits(text) == digitsOnly, "a file number is one or more ASCII digits only");

    // strtoll reads the same leading blanks, sign and digits in the C locale the fuzzer runs in; it stops at the
    // first NUL, which is no digit for the conversion either.
    errno = 0;
    const long long reference = std::strtoll(text.c_str(), nullptr, 10);
    const std::int32_t expected = reference > INT32_MAX   ? INT32_MAX
                                  : reference < INT32_MIN ? INT32_MIN
                                                          : static_cast<std::int32_t>(reference);
    fuzzCheck(veltoIntValue(std::string_view(text)) == expected, "the ID is the text's leading integer, clamped");
    fuzzCheck(veltoIntValue(OptString(text)) == expected, "a present text converts as its view");
    fuzzCheck(veltoIntValue(OptString()) == 0, "an absent text is 0");

    // A file number that passes the check converts to the number its digits spell, as the statement will.
    if (digitsOnly && text.size() <= 9) {
        fuzzCheck(veltoIntValue(std::string_view(text)) == std::stoi(text), "a short file number is its digits");
    }
    return 0;
}
