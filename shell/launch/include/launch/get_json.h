#pragma once
// The key lookup of the server configuration: only quoted string values are found. GameUtils
// (the script utilities) forwards its GetJson here.

#include <optional>
#include <string>
#include <string_view>

/// The text after the first `"sFind":"` of `sJson` up to the next double quote, with every "\/"
/// turned into "/"; empty when `sJson` is absent, the key is not followed by exactly `":"`, or the
/// value is not closed. No other escape is read.
std::string GetJson(std::string_view sFind, std::optional<std::string_view> sJson);
