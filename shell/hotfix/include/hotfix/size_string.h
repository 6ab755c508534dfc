#pragma once
#include <string>

/// A byte count as the update window shows it: "512B", "1.5KB", "1024KB", "1MB", "1.00GB".
std::string HotFixSizeString(double size);
/// A number in shortest decimal form, never in exponent form: whole values have no point.
std::string HotFixNumberText(double v);
