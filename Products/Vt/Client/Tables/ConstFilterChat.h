#pragma once
#include <cstdint>

// Masks the listed words in a chat line from another player, in place, by
// replacing their characters with '-'. Each word carries its own rule per
// filter level (1-3): masked anywhere, inside one word, at a word start or
// only as a whole word. Level 0, or 4 and above, leaves the line as it is.
// Runs on the main event context only.
void ChatFilterApply(wchar_t* text, int32_t level);

// The form the list is matched in, one character per character of text (so
// positions correspond), terminated: fullwidth ASCII as ASCII, capitals in
// lower case, katakana (also halfwidth) as hiragana, and punctuation and
// symbols as spaces. out holds as many characters as text, plus one.
void ChatFilterNormalize(wchar_t* out, const wchar_t* text);
