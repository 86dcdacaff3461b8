#include "TryHeroFlag.h"
#include "TryHeroFlagScript.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "MdlRiffWriter.h"
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

// The player's own party, as the entry gives it, and the hero's level.
constexpr uint32_t kOwnParty = 1, kHeroLevel = 20;
// A hero that follows its flags and fights when attacked.
constexpr uint32_t kHeroGuarding = 1;

void Refuse(TryServers::State* state, const char* what) {
    fprintf(stderr, "The game server refuses %s\n", what);
    std::lock_guard<std::mutex> hold(state->lock);
    ++state->heroes.refusals;
}

// A flag {agent (0: all heroes), x, y, plane}: on the character's
// connection and map, for the hero given, at a point within reach on plane
// 0; (+inf, +inf) takes the flag down. Answered as the flag now stands.
void Flag(TryServers::State* state, GameServerDouble& d, uint32_t agent, float x, float y, uint32_t plane) {
    const bool down = std::isinf(x) && std::isinf(y) && x > 0 && y > 0;
    bool taken = false;
    {
        std::lock_guard<std::mutex> hold(state->lock);
        const TryMapRecord* map = state->Map(state->where.map);
        const float dx = x - state->x, dy = y - state->y;
        const bool placed = std::isfinite(x) && std::isfinite(y) && std::fabs(x) <= kTryGroundHalfWidth &&
                            std::fabs(y) <= kTryGroundHalfHeight && std::sqrt(dx * dx + dy * dy) <= kTryFlagReach;
        taken = state->enteredConnection == d.Connections() && map && map->missionMap == 1 &&
                state->heroes.given > 0 && (agent == 0 || agent == kTryHeroAgent) && plane == 0 && (placed || down);
        if (taken && placed)
            state->heroes.flags.push_back({agent, x, y, plane});
    }
    if (!taken) {
        char what[128];
        snprintf(what, sizeof what, "the flag of agent %u at %g, %g on plane %u", agent, double(x), double(y), plane);
        Refuse(state, what);
        return;
    }
    if (agent)
        d.Send({0x66, agent, GameServerWorld::Bits(x), GameServerWorld::Bits(y), plane});
    else
        d.Send({0x67, GameServerWorld::Bits(x), GameServerWorld::Bits(y), plane});
}

// The pictures' ARGB pixel of a colour, opaque.
constexpr uint32_t Opaque(uint32_t rgb) {
    return 0xFF000000u | rgb;
}

// A disc of a colour in the middle of each cell of a sheet, clear round
// it; colour(k) gives cell k's (cells row by row).
template <class Colour>
std::string DiscSheet(uint32_t width, uint32_t height, uint32_t cell, float radius, Colour colour) {
    const uint32_t columns = width / cell;
    return DdsArgbPicture(width, height, [=](uint32_t x, uint32_t y) -> uint32_t {
        const float dx = float(x % cell) + 0.5f - float(cell) / 2, dy = float(y % cell) + 0.5f - float(cell) / 2;
        if (dx * dx + dy * dy > radius * radius * float(cell * cell))
            return 0;
        return Opaque(colour(y / cell * columns + x / cell));
    });
}

// A flag in the world as the file server ships its model: a pole standing
// on its foot (z grows downwards) with a pennant at its top, both in the
// plain texture of the flag's colour.
std::string FlagModel(uint32_t texture) {
    MdlBox pole, pennant;
    const float poleLo[3] = {-4, -4, -kTryFlagHeight}, poleHi[3] = {4, 4, 0};
    const float pennantLo[3] = {4, -2, -kTryFlagHeight}, pennantHi[3] = {34, 2, -kTryFlagHeight + 22};
    memcpy(pole.lo, poleLo, sizeof poleLo);
    memcpy(pole.hi, poleHi, sizeof poleHi);
    memcpy(pennant.lo, pennantLo, sizeof pennantLo);
    memcpy(pennant.hi, pennantHi, sizeof pennantHi);
    wchar_t name[4] = {};
    FileIdToName(texture, name);
    MdlModelData d;
    d.flags = kMdlDataTracks;
    d.tracks = {MdlBoneTrack()};
    d.sequences = {{0, 1, 0, 100000}};
    d.bounds = {{0, 60, kTryFlagHeight, 0}};
    const MdlBytes bytes = MdlRiffContainer({{3000, MdlShippedBoxesGeometry({pole, pennant})},
                                             {3001, MdlShippedData(d)},
                                             {3003, MdlShippedNames({std::wstring(name)})}});
    return std::string(bytes.bytes.begin(), bytes.bytes.end());
}

}  // namespace

bool TryHeroOnGame(TryServers::State* state, GameServerDouble& d, const AuthMessage& m) {
    switch (m.id) {
    case 0x1E:  // a hero's flag {agent, pos, plane}
        Flag(state, d, m.U32(0), TryFloat(m.U32(1)), TryFloat(m.U32(2)), m.U32(3));
        return true;
    case 0x1F:  // the flag of all heroes {pos, plane}
        Flag(state, d, 0, TryFloat(m.U32(0)), TryFloat(m.U32(1)), m.U32(2));
        return true;
    default:
        return false;
    }
}

void TryHeroOnEnter(TryServers::State* state, GameServerDouble& g, uint32_t map, uint32_t player) {
    {
        std::lock_guard<std::mutex> hold(state->lock);
        const TryMapRecord* record = state->Map(map);
        if (!state->heroes.give || !record || record->missionMap != 1)
            return;
        ++state->heroes.given;
        state->heroes.flags.clear();
    }
    // The hero in the pool (level, no other values, not disabled), then
    // activated with its agent and inventory 0, its agent named (the
    // encoded literal, string 8 with the name as its text argument), then
    // in the party. The name comes before the party, whose window reads it
    // when it lists the hero.
    static const std::wstring name = std::wstring{wchar_t(0x0108), wchar_t(0x0107)} + kTryHeroName + wchar_t(0x0001);
    g.Send({0x73, kTryHeroId, kHeroLevel, 0, 0, 0, 0, 0, 0});
    g.Send({0x72, kTryHeroId, kTryHeroAgent, 0, kHeroGuarding});
    g.Send({0x9C, kTryHeroAgent, reinterpret_cast<uintptr_t>(name.c_str())});
    g.Send({0x1C7, kOwnParty, player, kTryHeroAgent, kTryHeroId, 0});
}

void TryServers::GiveHero(bool give) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->heroes.give = give;
}

TryHeroState TryServers::Heroes() {
    std::lock_guard<std::mutex> hold(m_state->lock);
    return m_state->heroes;
}

void TryAddHeroFlagArt(std::vector<TryContentFile>* files) {
    // The buttons' sheet: 27 cells of 64 by 64, four to a row. Buttons 0
    // to 3 in each state: available, hovered, placed, placed and hovered,
    // armed, not available; then the clear button lit, hovered and off.
    static const uint32_t kStates[7] = {kTryFlagButtonColour, 0x60A0FF, kTryFlagPlacedColour, 0x80FFE0,
                                        kTryFlagArmedColour,  kTryFlagOffColour, 0};
    files->push_back({0x3EAA9, DiscSheet(256, 512, 64, 0.22f, [](uint32_t k) -> uint32_t {
                          if (k < 24)
                              return kStates[k / 4];
                          return k == 24 ? 0xE02020u : k == 25 ? 0xFF8080u : 0x603030u;
                      }),
                      false});
    // The flag icons: 8 cells of 32 by 32, the plain ones then those on a
    // marker, alike.
    files->push_back({0x3EAAA, DiscSheet(128, 64, 32, 0.4f, [](uint32_t k) -> uint32_t {
                          const uint32_t flag = k % 4;
                          return flag == 0 ? kTryFlagAllColour : flag == 1 ? kTryFlagHeroColour : 0xF0F0F0u;
                      }),
                      false});
    // The flags in the world: that of all heroes, and that of hero 1 (the
    // other heroes' share it), each in its icon's colour.
    static const uint32_t kFlags[2][3] = {{254690, 0x00E80700, kTryFlagAllColour},
                                          {254695, 0x00E80701, kTryFlagHeroColour}};
    for (const auto& [model, texture, colour] : kFlags) {
        files->push_back({model, FlagModel(texture), false});
        const uint32_t rgb = colour;
        files->push_back({texture, DdsSolidBlocksDxt1(16, 16, [rgb](uint32_t, uint32_t) { return rgb; }), false});
    }
    // The buttons' background over the compass: clear, so that the compass
    // shows through.
    files->push_back({0x3EAA8, DdsArgbPicture(64, 64, [](uint32_t, uint32_t) { return 0u; }), false});
    // The pointer while a flag is carried: a pennant in the flag's colour
    // with its tip at the hot spot (the top left); and where no drop is
    // taken, a red cross.
    static const std::pair<uint32_t, uint32_t> kCursors[] = {
        {0x40D40, kTryFlagAllColour}, {0x40D42, kTryFlagHeroColour}, {0x40D44, 0xF0F0F0}, {0x40D46, 0xF0F0F0}};
    for (const auto& [id, colour] : kCursors)
        files->push_back({id, DdsArgbPicture(32, 32, [colour](uint32_t x, uint32_t y) -> uint32_t {
                              return x < 2 || (y < 14 && x < 20 - y * 18 / 14) ? Opaque(colour) : 0;
                          }),
                          false});
    files->push_back({0x15EDC, DdsArgbPicture(32, 32, [](uint32_t x, uint32_t y) -> uint32_t {
                          const int a = int(x), b = int(y);
                          return a < 20 && b < 20 && (std::abs(a - b) < 2 || std::abs(a + b - 19) < 2)
                                     ? Opaque(0xE02020)
                                     : 0;
                      }),
                      false});
}

void TryAddHeroFlagTexts(std::map<uint32_t, std::wstring>* texts) {
    static const std::pair<uint32_t, const wchar_t*> kTexts[] = {
        {0xC53F, L"Place the flag of your heroes"},
        {0xCA36, L"Place the flag of your party's heroes and henchmen"},
        {0xC540, L"Place the flag of %str1%"},
        {0xCA1D, L"Click to take the flag down"},
    };
    for (const auto& [id, text] : kTexts)
        texts->emplace(id, text);
}
