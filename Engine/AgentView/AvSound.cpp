/*
 * Plays the agent views' sound effects at world points. These are impacts picked by kind and a
 * random damage bit, surface sounds, swings, sounds a model lists under a key, and fixed files.
 * Sounds needed no further are closed as soon as they start. Those whose scripts take events are
 * wrapped in Scripted, which sends the events and then detaches and closes the sound. A six-second
 * rolling impact count adds extra impact sounds when impacts are many, and emote sounds are kept
 * per agent so a new one stops the old.
 */
#include "AvSound.h"
#include "AvItem.h"
#include "AvManager.h"
#include "AvProj.h"
#include "AvUtil.h"
#include "EdError.h"
#include "File.h"
#include "Random.h"
#include "SndApi.h"
#include <array>
#include <bit>
#include <cmath>
#include <iterator>

namespace {

constexpr uint32_t kFlags = 65;        // an effect without a handle
constexpr uint32_t kLoudFlags = 8257;  // the same, raised
constexpr uint32_t kEventFlags = 1;    // an effect with a handle for its script events
constexpr uint32_t kLoudEventFlags = 8193;

// Impact sounds of kinds 1-7 by damage-type bit 0-9.
constexpr uint32_t kImpacts[7][10] = {
    {79815, 87269, 79822, 79828, 175198, 89729, 79839, 79840, 175204, 79839},
    {78310, 111855, 78332, 78343, 175210, 111855, 78354, 78522, 175214, 78354},
    {78959, 78970, 78981, 78986, 175220, 111856, 79008, 79019, 175221, 79008},
    {175238, 175249, 175260, 175271, 175272, 175283, 175294, 175300, 175311, 175294},
    {205556, 205567, 205578, 205589, 205590, 205601, 205612, 205623, 205634, 205612},
    {205645, 205656, 205667, 205678, 205679, 205690, 205701, 205712, 205723, 205701},
    {80405, 79041, 79050, 79504, 175316, 111857, 79085, 79096, 175320, 79085},
};
// By kind 0-14; 0 none.
constexpr uint32_t kExtraImpacts[kAvSoundKinds] = {0, 0, 78952, 78953, 175227, 205545, 0, 35027};
// Used when the table above gives no file. Only kinds 8 to 14 have an entry, so any other kind
// with no file plays nothing.
constexpr uint32_t kFallbackImpacts[kAvSoundKinds] = {0,      0,      0,      0,      0,
                                                      0,      0,      0,      111858, 107746,
                                                      111859, 107738, 111861, 107742, 111860};
// Surface sounds of kinds 0 and 1, by bit in the order tested.
constexpr uint32_t kSurfaceBits[4] = {0x20, 0x2, 0x200, 0x40};
// Row by kind; each column matches kSurfaceBits at the same position.
constexpr uint32_t kSurfaceSounds[2][4] = {{230139, 230040, 230106, 230073}, {230128, 230029, 230095, 230062}};
constexpr uint32_t kSwingSound = 301114;
constexpr uint32_t kScriptedSound = 276806;
constexpr uint32_t kFixedSound = 230194;

// Two model sound keys per damage bit, tried in order.
constexpr uint32_t kDamageKeys[10][2] = {
    {0x301369ce, 0x314ac299}, {0x34bcbf43, 0x33d97c67}, {0x3002959e, 0x314ac299}, {0x32f8e42d, 0x4c0ec2ab},
    {0x3732db6d, 0x32f8e42d}, {0x33d97c67, 0x34bcbf43}, {0x4c0ec2ab, 0x32f8e42d}, {0x314ac299, 0x301369ce},
    {0x300f55e9, 0x314ac299}, {0x4c0ec2ab, 0x32f8e42d},
};
// Index 0 is the one the projectile hook plays for a shot's impact.
constexpr uint32_t kModelKeys[6] = {0x300f0aa8, 0xc0933155, 0x9d240aa8, 0x4fa575c2, 0x7f99cf5d, 0x3282286f};

// The footstep keys by surface, profession and foot. The first four and
// the last are the content's; the rows between stand in for the content's
// own until its model files supply them.
constexpr auto kSelectedKeys = [] {
    std::array<uint32_t, kAvSoundSelectedKeys> t{};
    for (uint32_t i = 0; i < t.size(); ++i)
        t[i] = 0xd5190000u + i * 0x8au;
    t[0] = 0xd5197425;
    t[1] = 0xd51974af;
    t[2] = 0xd5197636;
    t[3] = 0xd51976c0;
    t[kAvSoundSelectedKeys - 1] = 0x3634f798;
    return t;
}();

// Script events of the impacts and the other sounds.
constexpr uint32_t kEventCritical = 0xd2064289;
constexpr uint32_t kEventFallen = 0xd204d98e;
constexpr uint32_t kEventSwingSpeed = 0xf604410c;
constexpr uint32_t kEventScriptA = 0x590ba63d;
constexpr uint32_t kEventScriptC = 0x590bc47e;
constexpr uint32_t kEventScriptB = 0x590bc668;

// Impacts counted over the last 6 seconds of the views' clock, in four
// buckets of a quarter each.
constexpr double kWindow = 6.0;
constexpr double kBucket = kWindow / 4;
// start is when bucket 0 began; −INFINITY makes the first count restart the window.
struct RateCounter {
    double start = -INFINITY;
    uint32_t buckets[4] = {};
};
RateCounter s_rate;

struct Emote {
    uint32_t agent;
    HSound sound;
};
Array<Emote> s_emotes{8};

// The window restarts when 12 seconds (8 buckets) have passed since start. Otherwise it shifts
// whole buckets out until now is within 6 seconds of start. Example: with start 0 and now 7, it
// shifts once to start 1.5 and counts into bucket floor(5.5 / 1.5) = 3. The total returned
// includes this impact.
uint32_t CountImpact() {
    const double now = AvClockNow();
    if (now - s_rate.start >= 8 * kBucket) {
        s_rate = {};
        s_rate.start = now;
    }
    // The check above keeps this to at most four shifts.
    while (now - s_rate.start >= 4 * kBucket) {
        s_rate.buckets[0] = s_rate.buckets[1];
        s_rate.buckets[1] = s_rate.buckets[2];
        s_rate.buckets[2] = s_rate.buckets[3];
        s_rate.buckets[3] = 0;
        s_rate.start += kBucket;
    }
    const uint32_t bucket = std::min(uint32_t((now - s_rate.start) / kBucket), 3u);
    ++s_rate.buckets[bucket];
    return s_rate.buckets[0] + s_rate.buckets[1] + s_rate.buckets[2] + s_rate.buckets[3];
}

// One of the names the model lists under the key, or null.
const wchar_t* ModelSound(HModel model, uint32_t key) {
    // One name is taken as it is; among several, one is picked at random.
    if (!model)
        return nullptr;
    Array<const wchar_t*> names{4};
    ModelGetSoundNames(model, key, &names);
    if (names.Empty())
        return nullptr;
    return names[names.Count() == 1 ? 0 : RandomU32() % names.Count()];
}

HSound Play(const wchar_t* name, uint32_t flags, Vec3 point, float range) {
    const float at[3] = {point.x, point.y, point.z};
    return SndPlay3D(name, flags, at, range);
}

// The handle is closed at once; nothing later refers to the sound.
void PlayNoHandle(const wchar_t* name, Vec3 point, float range, bool loud) {
    if (HSound sound = Play(name, loud ? kLoudFlags : kFlags, point, range))
        HandleClose(sound);
}

void PlayFileNoHandle(uint32_t file, Vec3 point, float range, bool loud) {
    wchar_t name[16];
    FileIdToName(file, name);
    PlayNoHandle(name, point, range, loud);
}

// A sound whose script hears events: they go to it before it is let go.
struct Scripted {
    // A null sound makes Event a no-op. Used as a local, so every event is sent before the
    // destructor lets the sound go.
    HSound sound;
    explicit Scripted(HSound s) : sound(s) {}
    ~Scripted() {
        if (sound) {
            SndDetach(sound);
            HandleClose(sound);
        }
    }
    void Event(uint32_t key, int32_t value) {
        if (sound)
            SndScriptEvent(sound, key, value);
    }
};

HSound PlayFileForEvents(uint32_t file, Vec3 point, float range, bool loud) {
    wchar_t name[16];
    FileIdToName(file, name);
    return Play(name, loud ? kLoudEventFlags : kEventFlags, point, range);
}

}  // namespace

// The shutdown first restarts the impact count and stops any emotes. A hook a caller has already
// set is kept.
void AvSoundInit() {
    AvSoundShutdown();
    // The item and projectile views' sounds: an item's land and pickup
    // sound file, and a shot's impact (its model's first key).
    AvItemHooks& items = AvItemGetHooks();
    if (!items.playSound)
        items.playSound = [](uint32_t file, Vec3 at) { AvSoundPlayFile(file, at, false); };
    AvProjHooks& shots = AvProjGetHooks();
    if (!shots.impactSound)
        shots.impactSound = [](HModel model, Vec3 point) { AvSoundPlayModelKey(model, 0, point, false); };
}

void AvSoundShutdown() {
    s_rate = {};
    for (Emote& e : s_emotes) {
        SndStop(e.sound, 0);
        HandleClose(e.sound);
    }
    s_emotes.Free();
}

// Example: attack types 7 and 13 both give kind 10; any type not listed gives 3.
uint32_t AvSoundImpactKind(uint32_t attackType) {
    switch (attackType) {
    case 3: return 9;
    case 4: return 12;
    case 5: return 13;
    case 6: return 8;
    case 7: return 10;
    case 8: return 14;
    case 11: return 11;
    case 13: return 10;
    default: return 3;
    }
}

void AvSoundPlayImpact(HModel model, uint32_t kind, uint32_t damageMask, Vec3 point, float range, bool event1,
                       bool event2, bool loud) {
    ASSERT(kind < kAvSoundKinds);
    // Every call counts, even when no sound follows. The extra sound needs more than 15 impacts in
    // the window and an extra file for the kind, then plays one time in six.
    if (CountImpact() > 15 && kExtraImpacts[kind] && RandomU32() % 6 == 0)
        PlayFileNoHandle(kExtraImpacts[kind], point, range, false);
    ASSERT(damageMask);
    // One of the set bits at random.
    uint32_t bits = damageMask;
    // Clears the lowest set bit a random number of times. Example: mask 0b1011 has 3 bits; a draw
    // of 2 clears bits 0 and 1, leaving bit 3.
    for (uint32_t drop = RandomU32() % uint32_t(std::popcount(damageMask)); drop; --drop)
        bits &= bits - 1;
    const uint32_t bit = uint32_t(std::countr_zero(bits));
    const uint32_t flags = loud ? kLoudEventFlags : kEventFlags;
    HSound sound = nullptr;
    // Kind 0 looks the model up under the bit's two keys, then the fallback key; if none gives a
    // name, it plays as kind 3.
    if (kind == 0) {
        const wchar_t* name = nullptr;
        if (bit < 10)
            name = ModelSound(model, kDamageKeys[bit][0]);
        if (!name && bit < 10)
            name = ModelSound(model, kDamageKeys[bit][1]);
        if (!name)
            name = ModelSound(model, kAvSoundFallbackDamageKey);
        if (name)
            sound = Play(name, flags, point, range);
        else
            kind = 3;
    }
    if (kind != 0) {
        // Kinds 1 to 7 read row kind − 1; higher kinds, and bits of 10 or more, go to the fallback
        // table.
        uint32_t file = kind >= 1 && kind <= 7 && bit < 10 ? kImpacts[kind - 1][bit] : 0;
        if (!file)
            file = kFallbackImpacts[kind];
        if (!file)
            return;
        sound = PlayFileForEvents(file, point, range, loud);
    }
    Scripted s(sound);
    if (event1)
        s.Event(kEventCritical, 1);
    if (event2)
        s.Event(kEventFallen, 1);
}

void AvSoundPlaySurface(uint32_t kind, uint32_t bits, Vec3 point, bool loud) {
    ASSERT(kind <= 1);
    const int32_t quality = SndGetQuality();
    // Sound quality 0 plays no surface sound; quality 1 plays only loud ones.
    if (quality == 0 || (quality < 2 && !loud))
        return;
    for (uint32_t i = 0; i < std::size(kSurfaceBits); ++i) {
        // The first bit in kSurfaceBits order wins: bits 0x22 play column 0 (0x20), not column 1.
        if (bits & kSurfaceBits[i]) {
            PlayFileNoHandle(kSurfaceSounds[kind][i], point, 0, loud);
            return;
        }
    }
}

void AvSoundPlaySwing(Vec3 from, Vec3 to, float speed, bool loud) {
    // The swing sounds 90% of the way from from to to.
    const Vec3 at{from.x + 0.9f * (to.x - from.x), from.y + 0.9f * (to.y - from.y), from.z + 0.9f * (to.z - from.z)};
    Scripted s(PlayFileForEvents(kSwingSound, at, 0, loud));
    // Example: speed 0.5 sends 280; speed 0.25 gives 30, raised to the floor of 100. The cap keeps
    // the value inside int32.
    const float scaled = (speed - 0.22f) * 1000;
    s.Event(kEventSwingSpeed, scaled > 100 ? int32_t(std::fmin(scaled, 2.0e9f)) : 100);
}

void AvSoundPlayModelKey(HModel model, uint32_t index, Vec3 point, bool loud) {
    ASSERT(index < std::size(kModelKeys));
    if (const wchar_t* name = ModelSound(model, kModelKeys[index]))
        PlayNoHandle(name, point, 0, loud);
}

void AvSoundPlayFixed(uint32_t index, Vec3 point, bool loud) {
    ASSERT(index == 0);
    PlayFileNoHandle(kFixedSound, point, 0, loud);
}

void AvSoundPlayFile(uint32_t file, Vec3 point, bool loud) { PlayFileNoHandle(file, point, 0, loud); }

// An a of 0 counts as 2. Example: index 3, a 2 and b 1 give 3 + 20 + 4 − 22 = row 5. A row outside
// the table gives 0, which callers skip.
uint32_t AvSoundSelectedKey(uint32_t index, uint32_t a, uint32_t b) {
    if (a == 0)
        a = 2;
    const int64_t row = int64_t(index) + 20 * int64_t(b) + 2 * int64_t(a) - 22;
    return row >= 0 && row < int64_t(kAvSoundSelectedKeys) ? kSelectedKeys[size_t(row)] : 0;
}

void AvSoundPlaySelected(HModel model, uint32_t index, uint32_t a, uint32_t b, Vec3 point, bool loud) {
    ASSERT(b != 0);
    const uint32_t key = AvSoundSelectedKey(index, a, b);
    if (!key)
        return;
    if (const wchar_t* name = ModelSound(model, key))
        PlayNoHandle(name, point, 0, loud);
}

void AvSoundPlayScripted(uint32_t a, uint32_t b, uint32_t c, Vec3 point, bool loud) {
    Scripted s(PlayFileForEvents(kScriptedSound, point, 0, loud));
    s.Event(kEventScriptA, int32_t(a));
    s.Event(kEventScriptC, int32_t(c));
    // Sends the index of b's highest set bit: b = 12 sends 3, and b = 0 sends 0.
    s.Event(kEventScriptB, b ? 31 - std::countl_zero(b) : 0);
}

uint32_t AvSoundModelKey(uint32_t index) {
    ASSERT(index < std::size(kModelKeys));
    return kModelKeys[index];
}

uint32_t AvSoundDamageKey(uint32_t bit, uint32_t which) {
    ASSERT(bit < 10 && which < 2);
    return kDamageKeys[bit][which];
}

// Keeps at most one emote sound per agent. An earlier one is stopped and removed by moving the
// last entry into its slot, so the order is not kept. With start false it only stops; a new sound
// is kept so it can be stopped later.
void AvSoundEmote(uint32_t agent, HModel model, uint32_t key, Vec3 point, bool start) {
    for (uint32_t i = 0; i < s_emotes.Count(); ++i) {
        if (s_emotes[i].agent != agent)
            continue;
        SndStop(s_emotes[i].sound, 0);
        HandleClose(s_emotes[i].sound);
        s_emotes[i] = s_emotes.Last();
        s_emotes.SetCount(s_emotes.Count() - 1);
        break;
    }
    if (!start)
        return;
    if (const wchar_t* name = ModelSound(model, key))
        if (HSound sound = Play(name, kEventFlags, point, 0))
            s_emotes.Add({agent, sound});
}
