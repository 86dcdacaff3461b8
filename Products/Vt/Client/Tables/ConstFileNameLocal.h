#pragma once
#include <array>
#include <cstdint>

// The two-character name by which a path addresses an archive file id
// (the form FileIdToName writes), made at compile time so that tables of
// file names can be constant data.
using ConstFileName = std::array<wchar_t, 3>;

constexpr ConstFileName ConstFileNameOf(uint32_t id) {
    return {wchar_t((id - 1) % 65280 + 256), wchar_t((id - 1) / 65280 + 256), 0};
}
