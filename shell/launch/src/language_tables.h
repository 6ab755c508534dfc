#pragma once
// The launcher's text tables, one per language: 22 entries each, ids 1..19, 100, 101, 102.

#include <array>
#include <utility>

namespace launch_texts {

using TextTable = std::array<std::pair<int, const char*>, 22>;

extern const TextTable kSimplified;
extern const TextTable kTraditional;
extern const TextTable kKorean;
extern const TextTable kVietnamese;
extern const TextTable kEnglish1;
extern const TextTable kEnglish2;

}  // namespace launch_texts
