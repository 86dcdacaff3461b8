#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Bytes as lower-case hex digits, the way published vectors print them.
inline std::string Hex(const uint8_t* bytes, size_t length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < length; ++i) {
        s += kDigits[bytes[i] >> 4];
        s += kDigits[bytes[i] & 15];
    }
    return s;
}
