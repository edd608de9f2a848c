#pragma once

#include "VeltoTypes.h"

#include <cstdint>
#include <string_view>

// The decimal value at the start of a text, as every server value and typed number is read: leading white
// space (ASCII blank, tab, line feed, vertical tab, form feed, carriage return) is skipped, one optional sign
// is accepted, and the ASCII digits that follow are read. A text that does not begin with a number, the empty
// text and an absent text give 0; a value beyond the 32-bit range gives the largest or smallest 32-bit value.
std::int32_t veltoIntValue(std::string_view text);
std::int32_t veltoIntValue(const OptString& text);
