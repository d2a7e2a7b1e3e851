#pragma once
// UTF-8 decoding for text layout. Malformed bytes decode to U+FFFD, one per bad byte, so a
// broken string still lays out (and never reads past its end).
#include <string>
#include <string_view>
#include <vector>

namespace engine::Utf8 {

/// Decodes `text` into code points.
std::u32string Decode(std::string_view text);
/// Appends `cp` encoded as UTF-8.
void Append(std::string& out, char32_t cp);
/// Number of UTF-16 code units of `cp` (2 outside the basic plane).
inline int Utf16Units(char32_t cp) { return cp >= 0x10000 ? 2 : 1; }
/// Length of `text` in UTF-16 code units.
std::size_t Utf16Length(std::string_view text);

} // namespace engine::Utf8
