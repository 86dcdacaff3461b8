#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes cinematic scripts as the game server sends them: a first byte that
// says whether the commands carry their group byte, then the commands, each
// its opcode and its arguments in the grammar's order and wire types, all
// little-endian. Most commands open with the opcode, the group (present
// only in the extended form), the section byte and the time in ms.
class CinematicScriptWriter {
public:
    explicit CinematicScriptWriter(bool extended = true) : m_extended(extended) { bytes.push_back(extended ? 1 : 0); }

    std::vector<uint8_t> bytes;

    CinematicScriptWriter& U8(uint32_t v) {
        bytes.push_back(uint8_t(v));
        return *this;
    }
    CinematicScriptWriter& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    CinematicScriptWriter& U32(uint32_t v) { return U16(v).U16(v >> 16); }
    CinematicScriptWriter& Str(const std::wstring& text) {
        for (wchar_t c : text)
            U16(uint16_t(c));
        return U16(0);
    }
    // The common opening of a command.
    CinematicScriptWriter& Command(uint32_t opcode, uint32_t section, uint32_t ms, uint32_t group = 0) {
        U8(opcode);
        if (m_extended)
            U8(group);
        return U8(section).U32(ms);
    }

    // Opcode 1: a plain wait with its word.
    CinematicScriptWriter& Wait(uint32_t section, uint32_t ms, uint32_t a = 0, uint32_t group = 0) {
        return Command(1, section, ms, group).U32(a);
    }
    // Opcode 10 (and 11, 82, 85): one 16-bit argument.
    CinematicScriptWriter& Short(uint32_t opcode, uint32_t section, uint32_t ms, uint32_t a, uint32_t group = 0) {
        return Command(opcode, section, ms, group).U16(a);
    }
    // Opcode 90: repeat the group a more times.
    CinematicScriptWriter& Repeat(uint32_t section, uint32_t ms, uint32_t group, uint32_t a) {
        return Command(90, section, ms, group).U8(a);
    }
    // Opcode 23: distance, yaw in degrees (signed 16 bits), pitch in degrees
    // (signed 8 bits), the interpolation byte.
    CinematicScriptWriter& CameraKey(uint32_t section, uint32_t ms, uint32_t distance, int32_t yaw, int32_t pitch,
                                     uint32_t d) {
        return Command(23, section, ms).U16(distance).U16(uint32_t(yaw)).U8(uint32_t(pitch)).U8(d);
    }
    // Opcode 25: field of view in degrees (signed 8 bits), blend byte.
    CinematicScriptWriter& FovKey(uint32_t section, uint32_t ms, int32_t degrees, uint32_t b) {
        return Command(25, section, ms).U8(uint32_t(degrees)).U8(b);
    }
    // Opcodes 29 and 30: token and blend byte.
    CinematicScriptWriter& LookKey(uint32_t opcode, uint32_t section, uint32_t ms, uint32_t token, uint32_t b) {
        return Command(opcode, section, ms).U8(token).U8(b);
    }
    // Opcode 8: a position token with its height; no section or time.
    CinematicScriptWriter& Position(uint32_t token, int32_t x, int32_t y, int32_t z) {
        return U8(8).U8(token).U32(uint32_t(x)).U32(uint32_t(y)).U32(uint32_t(z));
    }
    // Opcode 13: sound category fade.
    CinematicScriptWriter& SoundFade(uint32_t section, uint32_t ms, uint32_t selector, uint32_t level,
                                     uint32_t fadeMs) {
        return Command(13, section, ms).U8(selector).U8(level).U16(fadeMs);
    }

private:
    bool m_extended;
};
