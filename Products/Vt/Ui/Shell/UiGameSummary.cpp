#include "UiGameSummary.h"
#include "Array.h"
#include "ChCli.h"
#include "ChCliHero.h"
#include "ConstMission.h"
#include "Cps.h"
#include "GcApi.h"
#include "Log.h"
#include <cwchar>
#include <cstring>
#include <iterator>

namespace {

constexpr uint32_t kStatLevel = 9;
constexpr uint32_t kAppearanceWord = 3;  // of a character's appearance block
constexpr uint32_t kLevelMax = 31;      // what the stored form holds
constexpr uint32_t kNoProfession = 11;  // the character client's "unknown"

// The chapter a map belongs to; a map without a row, or of no chapter,
// keeps the one stored.
uint32_t ChapterOf(uint32_t map, uint32_t stored) {
    if (map >= ConstMissionTable().Count())
        return stored;
    const uint32_t chapter = ConstMissionGet(map)->chapter;
    return chapter ? chapter : stored;
}

// The last play's character, as its summary store starts from it while the
// account does not list it; an empty name when none was kept.
GcApi::CCharacter s_played;

}  // namespace

uint32_t UiGameSummaryFactsOf(const CpsPlayerItems* look, uint32_t appearance, int32_t level, uint32_t secondary,
                              UiGameSummaryFacts* out) {
    ASSERT(out && (!look || look->count <= kChSummaryItemMax));
    memset(out, 0, sizeof *out);
    uint32_t valid = 1;
    out->appearance = look ? look->appearance : appearance;
    out->itemsKnown = look ? 1 : 0;
    out->itemCount = look ? look->count : 0;
    for (uint32_t i = 0; i < out->itemCount; ++i) {
        out->itemIds[i] = look->ids[i];
        out->colours[i] = look->dyeWords[i];
        out->variants[i] = look->dyeValues[i];
        // The stored form holds 16-bit ids and dye words and an 8-bit value.
        if (!CpsIsItemComposite(look->ids[i]) || look->ids[i] > 0xFFFF || look->dyeWords[i] > 0xFFFF ||
            look->dyeValues[i] > 0xFF)
            valid = 0;
    }
    // The level comes from the server: past what the stored form holds it
    // is kept at the top rather than wrapped.
    out->level = level < 0 ? 0 : uint32_t(level) > kLevelMax ? kLevelMax : uint32_t(level);
    out->secondary = secondary;
    return valid;
}

bool UiGameSummaryGather(UiGameSummaryFacts* out, uint32_t* itemsValid) {
    ASSERT(out && itemsValid);
    const AgentId agent = ChCliGetControlledAgentId();
    CpsPlayerItems look = {};
    const bool composite = CpsGetPlayerItems(nullptr, &look) != 0;
    const uint32_t* block = !composite && agent ? ChCliGetAgentOwnAppearance(agent) : nullptr;
    if (!composite && !block) {
        memset(out, 0, sizeof *out);
        *itemsValid = 1;
        return false;
    }
    *itemsValid = UiGameSummaryFactsOf(composite ? &look : nullptr, block ? block[kAppearanceWord] : 0,
                                       ChCliGetCharStat(kStatLevel),
                                       agent ? ChCliGetSecondaryProfession(agent) : kNoProfession, out);
    return true;
}

bool UiGameSummaryKeepPlayed(const wchar_t* name, const uint8_t id[16], uint32_t size, const void* data) {
    ASSERT(name && id);
    memset(&s_played, 0, sizeof s_played);
    // The summary comes from the servers: the account entry's room is all
    // a store can carry.
    if (size > sizeof s_played.data || (size && !data)) {
        LogPrintfA(2, "UiGameSummaryKeepPlayed(): %u bytes of summary for %ls; nothing kept", size, name);
        return false;
    }
    // A play without a summary (the switches' play of the stored account)
    // leaves nothing to start from.
    if (!size)
        return false;
    if (!name[0]) {
        LogPrintfA(2, "UiGameSummaryKeepPlayed(): a play without a character's name; nothing kept");
        return false;
    }
    wcsncpy(s_played.name, name, std::size(s_played.name) - 1);
    memcpy(s_played.id, id, sizeof s_played.id);
    s_played.dataSize = size;
    if (size)
        memcpy(s_played.data, data, size);
    return true;
}

void UiGameSummaryForgetPlayed() {
    memset(&s_played, 0, sizeof s_played);
}

bool UiGameSummaryStore(const wchar_t* name, const UiGameSummaryFacts* facts, uint32_t map, uint32_t location,
                        uint32_t outpost, const uint8_t* guild) {
    ASSERT(name && facts && facts->itemCount <= kChSummaryItemMax);
    GcApi::CCharacter entry;
    GcGetCharacterSummary(name, &entry);
    // A character made in this session: the account lists it once this
    // store is answered, so it goes even when nothing changed.
    const bool unlisted = name[0] && wcsncmp(entry.name, name, 20) != 0 && wcsncmp(s_played.name, name, 20) == 0;
    if (unlisted)
        entry = s_played;
    if (!name[0] || wcsncmp(entry.name, name, 20) != 0) {
        LogPrintfA(2, "UiGameSummaryStore(): neither the account nor the last play names a character %ls", name);
        return false;
    }
    // Summary data the service holds in a form we cannot read is replaced
    // as a whole: what the kind and flag were is then lost, as it was for
    // the select screen.
    UiChSummary summary;
    if (!ChSummaryDecode(&summary, entry.dataSize, entry.data, nullptr))
        ChSummaryReset(&summary, map);
    uint32_t key[4] = {};
    if (guild)
        memcpy(key, guild, sizeof key);
    ChSummaryValues v = {};
    v.kind = summary.kind;
    v.takeLocation = outpost;
    v.mapId = map;
    v.locationCode = location;
    v.guildKey = key;
    v.appearance = facts->appearance;
    v.chapter = ChapterOf(map, summary.chapter);
    uint32_t ids[kChSummaryItemMax], colours[kChSummaryItemMax], variants[kChSummaryItemMax];
    if (facts->itemsKnown) {
        v.itemCount = facts->itemCount;
        v.itemIds = facts->itemIds;
        v.colours = facts->colours;
        v.variants = facts->variants;
    } else {
        v.itemCount = summary.itemCount;
        for (uint32_t i = 0; i < summary.itemCount; ++i)
            ChSummaryGetItem(&summary, i, &ids[i], &colours[i], &variants[i]);
        v.itemIds = ids;
        v.colours = colours;
        v.variants = variants;
    }
    v.secondary = facts->secondary <= kChSummaryProfessionMax ? facts->secondary : summary.secondary;
    v.level = facts->level;
    v.flag = summary.flag;
    if (!ChSummaryUpdate(&summary, &v) && !unlisted)
        return false;
    Array<uint8_t> bytes;
    ChSummaryEncode(&summary, &bytes);
    ASSERT(bytes.Count() <= kChSummaryDataMax);
    GcStoreCharacter(entry.name, entry.id, bytes.Count(), bytes.Data());
    bytes.Free();
    return true;
}
