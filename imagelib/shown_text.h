// Text from the input as a message shows it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// How much of a text a message shows.
inline constexpr std::size_t SHOWN_TEXT_MAX = 60;

// The text with each byte that is not printable ASCII as '?', cut after
// SHOWN_TEXT_MAX bytes with "..." where it is longer: a message quoting
// input stays one line of what a terminal shows as it is.
std::string shownText(std::string_view text);
