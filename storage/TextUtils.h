#pragma once

#include <string>
#include <string_view>
#include <vector>

// Byte-string helpers shared by the stores, the item log and the checks. The
// text is 8-bit and opaque apart from the ASCII characters named here.

// Removes leading and trailing characters up to and including the space (code 32).
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// Upper-cases ASCII letters only; other bytes are left alone.
std::string UpperAscii(std::string_view s);
bool SameTextAscii(std::string_view a, std::string_view b);

// Splits at CR, LF or CR LF; a last line without a line break counts, an
// empty tail after a final break does not.
std::vector<std::string> SplitLines(std::string_view s);

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);

// Turns every line break (CR LF, lone CR, lone LF) into CR LF.
std::string NormaliseLineBreaks(std::string_view s);

bool StartsWith(std::string_view s, std::string_view prefix);
