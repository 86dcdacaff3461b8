#pragma once
#include <cstdint>
#include <vector>

using Words = std::vector<uint16_t>;

// The words of an encoded string with its terminator.
inline Words WordsOf(const uint16_t* string) {
    Words words;
    do
        words.push_back(*string);
    while (*string++);
    return words;
}
