// The decimal form every output file writes its integers in.
#pragma once

#include <cstdint>
#include <string>

namespace vorlyn {

// Appends the decimal form of an integer, with a minus sign when negative and no padding.
void appendNumber(std::string& out, std::int64_t value);
void appendNumber(std::string& out, std::uint64_t value);

}  // namespace vorlyn
