/*
 * Converts a character's summary between the UiChSummary struct and the bytes the account service
 * keeps, and decides when new play values are worth sending. Decode and Encode copy field by field
 * between the struct and MsnSummary::CRecord, whose codec owns the byte format and version; Decode
 * also accepts two short forms that carry only the appearance. Update compares incoming values
 * with the stored struct as they would be stored, and only on a difference overwrites it, taking
 * the location only where the map's row permits. Reset supplies the defaults that Init, Decode and
 * failed reads all start from.
 */
#include "ChSummary.h"
#include "CharData.h"
#include "ConstMission.h"
#include "EdError.h"
#include "Log.h"
#include "MsnSummary.h"
#include "Str.h"

namespace {

// A map whose row carries this flag is never remembered as where a
// character was (it would bring the character back somewhere it cannot be).
constexpr uint32_t kMapNotRemembered = 0x400;
// Length of the short form that is only the appearance word, read from its first four bytes; the
// other four bytes are not read.
constexpr uint32_t kAppearanceOnlyLength = 8;

// Assembles a little-endian word byte by byte, so the result does not depend on the host's byte
// order or on the alignment of bytes. Example: bytes 01 02 00 00 give 0x201.
uint32_t ReadU32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// A map id past the end of the map table has no row to forbid it, so it is accepted; otherwise the
// row's flag decides.
bool MapMayBeLocation(uint32_t mapId) {
    if (mapId >= ConstMissionTable().Count())
        return true;
    return !(ConstMissionGet(mapId)->flags & kMapNotRemembered);
}

// A null b compares as four zero words, so it matches only a key whose four words are all zero.
bool SameGuildKey(const uint32_t a[4], const uint32_t* b) {
    for (uint32_t i = 0; i < 4; ++i)
        if (a[i] != (b ? b[i] : 0))
            return false;
    return true;
}

}  // namespace

void ChSummaryInit(UiChSummary* summary) { ChSummaryReset(summary, 0); }

// Zeroing the whole struct first leaves the items past itemCount and the guild key at zero; only
// the non-zero defaults are then set.
void ChSummaryReset(UiChSummary* summary, uint32_t mapId) {
    ASSERT(summary);
    MemZero(summary, sizeof *summary);
    summary->chapter = 1;
    summary->mapId = mapId;
    summary->locationCode = kChSummaryNoLocation;
}

bool ChSummaryDecode(UiChSummary* summary, uint32_t length, const void* bytes, bool* outdated) {
    ASSERT(summary && (bytes || !length));
    if (outdated)
        *outdated = false;
    // Reset before any check, so every failure path leaves the defaults rather than a partly
    // filled earlier record.
    ChSummaryReset(summary, 0);
    auto* in = static_cast<const uint8_t*>(bytes);
    // Checked before the short forms, so an oversize buffer is refused whatever its contents.
    if (length > kChSummaryDataMax) {
        LogPrintfA(2, "ChSummaryDecode(): %u bytes of summary data, more than %u", length, kChSummaryDataMax);
        return false;
    }
    if (length == kAppearanceOnlyLength) {
        summary->appearance = ReadU32(in);
        return true;
    }
    // The reset has already left appearance at 0, so this short form needs nothing copied.
    if (length == 1 && in[0] == 0)
        return true;
    // Every other length, including 0 and a single non-zero byte, goes to the record codec, which
    // does the version check and upgrade.
    MsnSummary::CRecord r;
    if (!MsnSummaryDecode(length, bytes, &r, nullptr))
        return false;  // the codec has said why
    // The record's one-letter fields map to the summary's named fields; Encode uses the same
    // mapping in reverse, so the two must change together.
    summary->appearance = r.y;
    summary->chapter = r.p;
    for (uint32_t i = 0; i < 4; ++i)
        summary->guildKey[i] = r.v[i];
    summary->itemCount = r.n;
    for (uint32_t i = 0; i < r.n; ++i)
        summary->items[i] = {r.a[i], r.b[i], r.c[i]};
    summary->level = r.q;
    summary->mapId = r.w;
    summary->locationCode = r.x;
    summary->kind = r.r;
    summary->secondary = r.s;
    summary->flag = r.t;
    // The decode has read the version, so the data holds at least two bytes.
    if (outdated)
        *outdated = (uint32_t(in[0]) | uint32_t(in[1]) << 8) < MsnSummary::kVersion;
    return true;
}

void ChSummaryEncode(const UiChSummary* summary, Array<uint8_t>* out) {
    ASSERT(summary && out && summary->itemCount <= kChSummaryItemMax);
    // Value-initialised, so item slots past itemCount and any record field not set below are zero
    // in the encoded data.
    MsnSummary::CRecord r{};
    r.y = summary->appearance;
    r.p = summary->chapter;
    for (uint32_t i = 0; i < 4; ++i)
        r.v[i] = summary->guildKey[i];
    r.n = summary->itemCount;
    for (uint32_t i = 0; i < r.n; ++i) {
        r.a[i] = summary->items[i].id;
        r.b[i] = summary->items[i].colour;
        r.c[i] = summary->items[i].variant;
    }
    r.q = summary->level;
    r.w = summary->mapId;
    r.x = summary->locationCode;
    r.r = summary->kind;
    r.s = summary->secondary;
    r.t = summary->flag;
    MsnSummaryEncode(&r, out);
}

bool ChSummaryUpdate(UiChSummary* summary, const ChSummaryValues* v) {
    ASSERT(summary && v && v->itemCount <= kChSummaryItemMax);
    ASSERT(!v->itemCount || (v->itemIds && v->colours && v->variants));
    // Compared as it would be stored, so that a PvP character's chapter
    // does not count as a change every time.
    const uint32_t chapter = v->kind == 1 && v->chapter == 1 ? 0 : v->chapter;
    // The flag is left out of the comparison, so a change in it alone returns false and is not
    // stored either: the copy below is reached only on a difference.
    bool same = summary->appearance == v->appearance && summary->level == v->level && summary->chapter == chapter &&
                summary->secondary == v->secondary && summary->kind == v->kind && summary->itemCount == v->itemCount;
    for (uint32_t i = 0; same && i < v->itemCount; ++i)
        same = summary->items[i].id == v->itemIds[i] && summary->items[i].colour == v->colours[i] &&
               summary->items[i].variant == v->variants[i];
    // Without takeLocation the map, location code and guild key are neither compared nor
    // overwritten, so the stored location stays.
    if (same && v->takeLocation)
        same = summary->mapId == v->mapId && summary->locationCode == v->locationCode &&
               SameGuildKey(summary->guildKey, v->guildKey);
    if (same)
        return false;
    // A difference on a map whose row forbids it still updates every other field and returns true,
    // but keeps the previous map, location code and guild key.
    if (v->takeLocation && MapMayBeLocation(v->mapId)) {
        summary->mapId = v->mapId;
        summary->locationCode = v->locationCode;
        for (uint32_t i = 0; i < 4; ++i)
            summary->guildKey[i] = v->guildKey ? v->guildKey[i] : 0;
    }
    summary->appearance = v->appearance;
    summary->level = v->level;
    summary->chapter = chapter;
    summary->secondary = v->secondary;
    summary->kind = v->kind;
    summary->flag = v->flag;
    summary->itemCount = v->itemCount;
    for (uint32_t i = 0; i < v->itemCount; ++i)
        summary->items[i] = {v->itemIds[i], v->colours[i], v->variants[i]};
    return true;
}

bool ChSummaryHasGuildKey(const UiChSummary* summary) {
    ASSERT(summary);
    return (summary->guildKey[0] | summary->guildKey[1] | summary->guildKey[2] | summary->guildKey[3]) != 0;
}

uint32_t ChSummaryGetProfession(const UiChSummary* summary) {
    ASSERT(summary);
    // Example: a field value of 11, past kChSummaryProfessionMax, returns 0.
    const uint32_t profession = CharDataAppearanceGet(3, summary->appearance);
    return profession <= kChSummaryProfessionMax ? profession : 0;
}

bool ChSummaryGetItem(const UiChSummary* summary, uint32_t index, uint32_t* id, uint32_t* colour, uint32_t* variant) {
    ASSERT(summary && id && colour && variant);
    // Both bounds are checked, so even an itemCount above kChSummaryItemMax cannot index past
    // items.
    if (index >= summary->itemCount || index >= kChSummaryItemMax) {
        *id = *colour = *variant = 0;
        return false;
    }
    *id = summary->items[index].id;
    *colour = summary->items[index].colour;
    *variant = summary->items[index].variant;
    return true;
}
