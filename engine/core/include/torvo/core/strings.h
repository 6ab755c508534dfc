#pragma once
// Small text operations that version files, storage names and addresses share. ASCII only: the
// texts are paths, keys and numbers, and a byte of a UTF-8 sequence is never changed. Pure
// functions; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace torvo {

/// 'A'..'Z' become 'a'..'z'; every other byte stays.
char AsciiLower(char c);
std::string AsciiLower(std::string_view text);
/// The value of a hexadecimal digit of either case (0..15), or -1 for any other character.
int HexDigitValue(char c);
/// True when the texts are equal but for ASCII letter case.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
/// The fields between separators, empty ones included: "a,,b" gives "a", "", "b" and "" gives
/// one empty field. The views point into `text`.
std::vector<std::string_view> SplitFields(std::string_view text, char separator = ',');

}  // namespace torvo
