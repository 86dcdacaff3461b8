/*
 * Owns the guild client's state. It creates and destroys the context kept in the guild property
 * slot and fills the table of guild records from messages 0x123 and 0x124. It also tracks the own
 * guild, rank, hall map, announcement and notices. Records sit in an array indexed by guild index,
 * are allocated from a pool and are also hashed by 16-byte id, and index 0 never holds one. The
 * reset paths tear down alliance, events, guilds, invitations and members in a fixed order. A
 * static initializer registers the message factory and installs the callbacks through which the
 * character views read guild data.
 */
#include "AvManager.h"
#include "CommCli.h"
#include "Cps.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "GuCliLocal.h"
#include "GuildMsg.h"
#include "GuildMsgLocal.h"
#include "Log.h"
#include "Mem.h"
#include "MsCli.h"
#include "Prop.h"
#include "Str.h"
#include "TextApi.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

using namespace GuildClient;
using GuildMsg::At;
using GuildMsg::Word;

namespace {

// The character views name, mark and paint players by their guild. A set
// without the guild client answers as one without guilds.
constexpr uint32_t kLiteralText = 2729;  // its one argument, shown as it stands

// Every view callback checks the slot first, because GuCliGetContext asserts when the context is
// missing.
bool HasContext() { return PropGet(kPropSlotGuild) != nullptr; }

const uint16_t* TagForViews(uint32_t guild) {
    const wchar_t* tag = HasContext() ? GuCliGetGuildTag(guild) : nullptr;
    // The tag is passed as the single argument of kLiteralText so it shows as it stands.
    return tag ? TextEncodeStringArgs(kLiteralText, 7, tag, 0) : nullptr;
}

bool CapeForViews(uint32_t guild, CompositeCapeRecord* out) {
    const uint32_t* cape = HasContext() ? GuCliGetGuildCape(guild) : nullptr;
    if (!cape)
        return false;
    // The byte copy needs the record and the cape to match in size, and the build fails otherwise.
    static_assert(sizeof *out == 7 * sizeof *cape);  // the design's seven values in order
    memcpy(out, cape, sizeof *out);
    return true;
}

uint32_t OwnGuildForViews() { return HasContext() ? GuCliGetOwnGuildIndex() : 0; }
bool AlliedForViews(uint32_t guild) { return HasContext() && GuCliIsInOwnAlliance(guild); }

uint32_t AllianceValueForViews(uint32_t guild) {
    const uint32_t* value = HasContext() ? GuCliFindAllianceValue(guild) : nullptr;
    return value ? *value : 0;
}

// Runs once during static initialization, which can be before any context exists. That is why each
// callback tests HasContext.
const bool s_factory = [] {
    GuildMsgRegisterFactory();
    AvGameState& views = AvGetGameState();
    views.guildTag = TagForViews;
    views.guildCape = CapeForViews;
    views.ownGuild = OwnGuildForViews;
    views.guildAllied = AlliedForViews;
    views.allianceSize = AllianceValueForViews;
    return true;
}();

GuCliContext* Ctx() { return GuCliGetContext(); }

// The record in a message's index slot; index 0 is never a guild.
Guild* Held(GuCliContext* c, uint32_t index) {
    return index && index < c->guilds.count ? c->guilds.data[index] : nullptr;
}

bool IsOwn(const GuCliContext* c, uint32_t index) { return index && index == c->ownGuildIndex; }

void EmptyGuilds(GuCliContext* c) {
    // Records go back to the pool wholesale; their hash links die with them.
    c->guildsById.Clear();
    c->guilds.Free();
    // The index array is freed too, so the next record regrows it from nothing.
    PoolFreeAll(&c->pool);
}

void LeaveOwnGuild(GuCliContext* c) {
    // Only the own guild is cleared here, and the guild table stays. GuCliAllianceClear broadcasts
    // its own clear event, while the caller broadcasts the leave.
    memset(c->ownGuildId, 0, sizeof c->ownGuildId);
    c->ownGuildIndex = 0;
    c->guildHallMap = kGuCliNoMap;
    c->announcement[0] = c->announcementAuthor[0] = 0;
    c->ownRank = 0;
    GuCliAllianceClear(c);
    GuCliEventsClear(c);
    GuCliMembersClear(c);
}

void ResetContext(GuCliContext* c, bool announce) {
    // Clears every part of the context. With announce set, the alliance clear and the leave event
    // are broadcast; without it, nothing is.
    c->ownName[0] = 0;
    c->rosterRequested = c->ownGuildIndex = c->ownRank = c->highestNotice = 0;
    c->guildHallMap = kGuCliNoMap;
    c->announcement[0] = c->announcementAuthor[0] = 0;
    memset(c->ownGuildId, 0, sizeof c->ownGuildId);
    if (announce) {
        GuCliAllianceClear(c);
    } else {
        // Destruction: no frame hears of it.
        while (auto* e = ListFirstAs<AllianceEntry>(&c->allianceList)) {
            ListUnlink(&e->link);
            MemFree(e);
        }
        c->allianceById.Clear();
        MemFree(c->ownEntry);
        c->ownEntry = nullptr;
    }
    GuCliEventsClear(c);
    EmptyGuilds(c);
    GuCliInvitationsClear(c);
    GuCliMembersClear(c);
    GuCliPendingUpdateFree(c);
    if (announce)
        FrBroadcast(kGuCliEventLeft);
}

// A short record (0x123) or a full one (0x124), by the fields' places.
struct RecordPlaces {
    // These are word places in the record, and a place of 0 marks a field that the record lacks.
    uint32_t stage, valueW, cape, faction, points, valueV, valueU, valueT, flagByte;
};
// Short record: cape at words 6 to 12, faction 13, points 14, flag byte 15. Its valueW place of 0
// is what marks it short.
constexpr RecordPlaces kShort = {5, 0, 6, 13, 14, 0, 0, 0, 15};
// Full record: cape at words 7 to 13, faction 14, points 15, values V, U and T at 16 to 18, and
// the flag byte at 19.
constexpr RecordPlaces kFull = {5, 6, 7, 14, 15, 16, 17, 18, 19};

template <size_t N>
uint32_t StoreRecord(const char* routine, const void* record, const uint32_t (&format)[N],
                     const RecordPlaces& at, FrEvent<const uint32_t*> event) {
    GuCliContext* c = Ctx();
    const bool full = at.valueW != 0;
    const uint32_t index = Word(record, format, 1);
    const uint8_t* id = At(record, format, 2);
    if (!index)
        return GuCliIgnore(routine, "guild index 0 names no guild");
    // The windows show the name and the tag as plain text arguments, which
    // a character below kTextLiteralFirst would end or split.
    decltype(Guild::name) name;
    decltype(Guild::tag) tag;
    GuCliCopyText(name, uint32_t(std::size(name)), At(record, format, 3), 32);
    GuCliCopyText(tag, uint32_t(std::size(tag)), At(record, format, 4), 6);
    if (!TextIsLiteral(name) || !TextIsLiteral(tag))
        return GuCliIgnore(routine, "guild %u: the name or the tag holds a character below U+%04X", index,
                           kTextLiteralFirst);
    // Grows the array to reach the index and zeroes only the new slots. For example, count 3 and
    // index 5 resize to 6 and zero slots 3, 4 and 5.
    if (c->guilds.count <= index) {
        const uint32_t old = c->guilds.count;
        c->guilds.Resize(index + 1);
        memset(c->guilds.data + old, 0, (index + 1 - old) * sizeof(Guild*));
    }
    Guild* g = c->guilds.data[index];
    if (!g) {
        g = new (PoolAlloc(&c->pool, sizeof(Guild), __FILE__)) Guild();
        ListLinkConstruct(&g->link, int32_t(offsetof(Guild, link)));
        // A new record starts at kNoValueW, the same value an unheld guild reads.
        g->valueW = kNoValueW;
        c->guilds.data[index] = g;
    } else {
        // The identity may change with the record: file it again below.
        c->guildsById.Remove(g);
        // A short record carrying a different id drops the values that only a full record sets.
        // The old guild's values are then not shown for the new one.
        if (!full && memcmp(g->id, id, 16)) {
            g->valueW = kNoValueW;
            g->flags = g->valueT = g->valueU = 0;
        }
    }
    memcpy(g->id, id, 16);
    g->index = index;
    g->stage = Word(record, format, at.stage);
    g->faction = Word(record, format, at.faction);
    g->factionPoints = Word(record, format, at.points);
    for (uint32_t i = 0; i < 7; ++i)
        g->cape[i] = Word(record, format, at.cape + i);
    memcpy(g->name, name, sizeof name);
    memcpy(g->tag, tag, sizeof tag);
    if (full) {
        // A full record replaces all flags, the alliance flag included. GuCliAllianceLinkGuild
        // below sets that flag again.
        g->flags = kFlagFull;
        g->valueW = Word(record, format, at.valueW);
        g->valueV = Word(record, format, at.valueV);
        g->valueU = Word(record, format, at.valueU);
        g->valueT = Word(record, format, at.valueT);
    } else {
        g->valueV = 0;
    }
    // Flag-byte bits are only added here. A short record for the same id keeps bits that earlier
    // records set.
    const uint32_t flagByte = Word(record, format, at.flagByte);
    if (flagByte & 1)
        g->flags |= kFlagByte0;
    if (flagByte & 2)
        g->flags |= kFlagByte1;
    // The record is filed again under its possibly new id.
    c->guildsById.Insert(g, HashBytes(g->id, 16));
    // markedGuild follows the latest record that carries this bit and is not cleared here.
    if (g->flags & kFlagByte1)
        c->markedGuild = index;
    GuCliAllianceLinkGuild(c, g);
    GuCliBroadcast(event, index);
    return 1;
}

}  // namespace

// ---- Context ---------------------------------------------------------------

GuCliContext* GuCliContextCreate() {
    (void)s_factory;
    // The block is zeroed and placement-constructed. GuCliContextDestroy runs the destructor and
    // frees it.
    void* block = MEM_ALLOC(sizeof(GuCliContext), kMemZero);
    auto* c = new (block) GuCliContext();
    c->allianceById.Init(HASH_OFFSET(AllianceEntry, hashLink), 8, 1024);
    c->guildsById.Init(HASH_OFFSET(Guild, hashLink), 8, 1024);
    c->membersByName.Init(HASH_OFFSET(Member, hashLink), 8, 1024);
    c->guildHallMap = kGuCliNoMap;
    // Slot 0 of the invitation and member arrays is taken by a null placeholder.
    c->invitations.Add(nullptr);
    c->members.Add(nullptr);
    return c;
}

void GuCliContextDestroy(GuCliContext* context) {
    if (!context)
        return;
    // Nothing is broadcast on destruction.
    ResetContext(context, false);
    context->~GuCliContext();
    MemFree(context);
}

GuCliContext* GuCliGetContext() {
    auto* c = static_cast<GuCliContext*>(PropGet(kPropSlotGuild));
    // Every accessor goes through here, so a missing context trips the assert rather than yielding
    // null.
    ASSERT(c);
    return c;
}

void GuCliReset() { ResetContext(Ctx(), true); }

void GuCliClearOwnIndex() {
    GuCliContext* c = Ctx();
    // Only index and rank are cleared; the id, the alliance and the records stay.
    c->ownGuildIndex = c->ownRank = 0;
}

void GuCliClearForMap() {
    GuCliContext* c = Ctx();
    c->ownGuildIndex = c->ownRank = 0;
    // Indexes are forgotten before the table empties. Alliance entries then keep only their ids
    // until new records relink them.
    GuCliAllianceForgetIndexes(c);
    EmptyGuilds(c);
}

uint32_t GuCliGetHighestNotice() { return Ctx()->highestNotice; }

// ---- Helpers ---------------------------------------------------------------

Guild* GuCliFindGuild(GuCliContext* c, uint32_t index) { return Held(c, index ? index : c->ownGuildIndex); }

Guild* GuCliFindGuildById(GuCliContext* c, const uint8_t id[16]) {
    return c->guildsById.Find(HashBytes(id, 16), [id](const Guild* g) { return !memcmp(g->id, id, 16); });
}

void GuCliBroadcast(FrEvent<const uint32_t*> code, uint32_t value) {
    // The value is passed by address, so it lives only for the duration of the broadcast call.
    FrBroadcast(code, &value);
}

// Returns 1 so handlers can return it directly. The text is cut at 255 characters.
uint32_t GuCliIgnore(const char* routine, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    LogPrintfA(2, "%s(): %s; ignored", routine, text);
    return 1;
}

// Reads 16-bit units through memcpy, so an unaligned source is fine. Copying stops at a zero unit,
// at sourceUnits, or one short of capacity, and the result is always terminated. For example,
// capacity 4 and the source "ABCDE" give "ABC".
void GuCliCopyText(wchar_t* destination, uint32_t capacity, const uint8_t* source, uint32_t sourceUnits) {
    ASSERT(destination && capacity && source);
    uint32_t i = 0;
    for (; i + 1 < capacity && i < sourceUnits; ++i) {
        uint16_t unit;
        memcpy(&unit, source + 2 * i, 2);
        if (!unit)
            break;
        destination[i] = wchar_t(unit);
    }
    destination[i] = 0;
}

void GuCliCopyText(wchar_t* destination, uint32_t capacity, const wchar_t* source) {
    ASSERT(destination && capacity && source);
    uint32_t i = 0;
    // Same bounds as above, for a terminated wide source.
    for (; i + 1 < capacity && source[i]; ++i)
        destination[i] = source[i];
    destination[i] = 0;
}

void GuCliRefreshOwnName(GuCliContext* c) {
    // Pins ownName at 20 characters, so the build fails if the field changes.
    static_assert(sizeof c->ownName == 20 * sizeof(wchar_t));
    MsCliGetCharacterName(c->ownName);
}

// ---- The guild table and the own guild -------------------------------------

uint32_t GuCliOnMsg123(const void* record, void*) {
    // Short records are stored with kShort places and announced with the short-record event.
    return StoreRecord("GuCliOnMsg123", record, GuildMsg::kS123, kShort, kGuCliEventShortRecord);
}

uint32_t GuCliOnMsg124(const void* record, void*) {
    // Full records are stored with kFull places and announced with the full-record event.
    return StoreRecord("GuCliOnMsg124", record, GuildMsg::kS124, kFull, kGuCliEventFullRecord);
}

uint32_t GuCliOnMsg11B(const void* record, void*) {
    using GuildMsg::kS11B;
    GuCliContext* c = Ctx();
    const uint32_t index = Word(record, kS11B, 1);
    const uint32_t rank = Word(record, kS11B, 3);
    // Index 0 says the player has no guild; any other must be held.
    Guild* own = Held(c, index);
    if (index && !own)
        return GuCliIgnore("GuCliOnMsg11B", "guild %u (rank %u) is not held", index, rank);
    c->ownGuildIndex = index;
    memcpy(c->ownGuildId, At(record, kS11B, 2), 16);
    c->ownRank = rank;
    GuCliInvitationsSweep(c, 2, false);
    GuCliRefreshOwnName(c);
    // The own alliance entry is rebuilt, or dropped when the index is 0, before the event goes
    // out.
    GuCliAllianceSetOwnEntry(c, own);
    uint32_t cape[7] = {};
    if (own)
        memcpy(cape, own->cape, sizeof cape);
    // With no guild, the event carries a null name, a null tag and an all-zero cape.
    GuCliOwnGuildEvent event = {own ? own->name : nullptr, own ? own->tag : nullptr, {}};
    memcpy(event.cape, cape, sizeof cape);
    FrBroadcast(kGuCliEventOwnGuild, &event);
    return 1;
}

uint32_t GuCliOnMsg11C(const void*, void*) {
    GuCliContext* c = Ctx();
    // Unlike 0x134, this refreshes the name and keeps the notices and invitations.
    LeaveOwnGuild(c);
    GuCliRefreshOwnName(c);
    FrBroadcast(kGuCliEventLeft);
    return 1;
}

// Leaving as the server ends the guild: the notices and invitations go too,
// and the character's name is left as it was.
uint32_t GuCliOnMsg134(const void*, void*) {
    GuCliContext* c = Ctx();
    LeaveOwnGuild(c);
    c->highestNotice = 0;
    GuCliInvitationsClear(c);
    FrBroadcast(kGuCliEventLeft);
    return 1;
}

uint32_t GuCliOnMsg11F(const void*, void*) {
    // The flag is cleared only by a full context reset.
    Ctx()->rosterRequested = 1;
    FrBroadcast(kGuCliEventRoster);
    return 1;
}

uint32_t GuCliOnMsg120(const void* record, void*) {
    const uint32_t rank = Word(record, GuildMsg::kS120, 1);
    Ctx()->ownRank = rank;
    GuCliBroadcast(kGuCliEventRank, rank);
    return 1;
}

// The messages that set one value of a held guild and tell the windows
// when it is the own guild's.
template <size_t N>
uint32_t SetValue(const char* routine, const void* record, const uint32_t (&format)[N], uint32_t Guild::*field,
                  FrEvent<const uint32_t*> event) {
    GuCliContext* c = Ctx();
    const uint32_t index = Word(record, format, 1);
    const uint32_t value = Word(record, format, 2);
    // The value is stored for any held guild, but only the own guild's change is broadcast, with
    // the value alone.
    Guild* g = Held(c, index);
    if (!g)
        return GuCliIgnore(routine, "guild %u (value %u) is not held", index, value);
    g->*field = value;
    if (IsOwn(c, index))
        GuCliBroadcast(event, value);
    return 1;
}

uint32_t GuCliOnMsg121(const void* record, void*) {
    return SetValue("GuCliOnMsg121", record, GuildMsg::kS121, &Guild::valueV, kGuCliEventValueV);
}

uint32_t GuCliOnMsg128(const void* record, void*) {
    return SetValue("GuCliOnMsg128", record, GuildMsg::kS128, &Guild::valueT, kGuCliEventValueT);
}

uint32_t GuCliOnMsg133(const void* record, void*) {
    return SetValue("GuCliOnMsg133", record, GuildMsg::kS133, &Guild::valueU, kGuCliEventValueU);
}

uint32_t GuCliOnMsg125(const void* record, void*) {
    using GuildMsg::kS125;
    GuCliContext* c = Ctx();
    const uint32_t index = Word(record, kS125, 1);
    const uint32_t faction = Word(record, kS125, 2);
    const uint32_t points = Word(record, kS125, 3);
    Guild* g = Held(c, index);
    if (!g)
        return GuCliIgnore("GuCliOnMsg125", "guild %u (faction %u, points %u) is not held", index, faction, points);
    g->faction = faction;
    g->factionPoints = points;
    // Faction changes of other guilds are stored silently.
    if (IsOwn(c, index)) {
        const GuCliFactionEvent event = {faction, points};
        FrBroadcast(kGuCliEventFaction, &event);
    }
    return 1;
}

uint32_t GuCliOnMsg129(const void* record, void*) {
    using GuildMsg::kS129;
    GuCliContext* c = Ctx();
    const uint32_t index = Word(record, kS129, 1);
    const uint32_t stage = Word(record, kS129, 2);
    Guild* g = Held(c, index);
    if (!g)
        return GuCliIgnore("GuCliOnMsg129", "guild %u (stage %u) is not held", index, stage);
    g->stage = stage;
    const GuCliStageEvent event = {index, stage};
    // Stage changes are broadcast for every guild, with the index, unlike the single-value
    // messages.
    FrBroadcast(kGuCliEventStage, &event);
    return 1;
}

uint32_t GuCliOnMsg131(const void* record, void*) {
    const uint32_t map = Word(record, GuildMsg::kS131, 1);
    Ctx()->guildHallMap = map;
    GuCliBroadcast(kGuCliEventHallMap, map);
    return 1;
}

uint32_t GuCliOnMsg132(const void* record, void*) {
    using GuildMsg::kS132;
    GuCliContext* c = Ctx();
    // Both go into the chat line as plain text arguments, which a
    // character below kTextLiteralFirst would end or split: such a pair is
    // ignored, and the announcement held stays.
    decltype(c->announcement) text;
    decltype(c->announcementAuthor) author;
    // The copies are bounded at 256 and 20 source units.
    GuCliCopyText(text, uint32_t(std::size(text)), At(record, kS132, 1), 256);
    GuCliCopyText(author, uint32_t(std::size(author)), At(record, kS132, 2), 20);
    if (!TextIsLiteral(text) || !TextIsLiteral(author))
        return GuCliIgnore("GuCliOnMsg132", "the announcement or its author holds a character below U+%04X",
                           kTextLiteralFirst);
    memcpy(c->announcement, text, sizeof text);
    memcpy(c->announcementAuthor, author, sizeof author);
    // Only a non-empty announcement is shown in chat. The event goes out either way, and for an
    // empty one the author is empty too.
    if (c->announcement[0]) {
        CommCliShowMessage(kGuCliAnnouncementChannel,
                           TextEncodeStringArgs(kGuCliAnnouncementText, 7, c->announcementAuthor, 8,
                                                c->announcement, 0));
    }
    const GuCliAnnouncementEvent event = {c->announcement, GuCliGetAnnouncementAuthor()};
    FrBroadcast(kGuCliEventAnnouncement, &event);
    return 1;
}

uint32_t GuCliOnMsg136(const void* record, void*) {
    GuCliContext* c = Ctx();
    const uint32_t value = Word(record, GuildMsg::kS136, 1);
    // A 0 resets the value, and any other value only ever raises it. For example, from 4, a 3
    // keeps 4 and a 7 gives 7.
    if (!value)
        c->highestNotice = 0;
    else if (value > c->highestNotice)
        c->highestNotice = value;
    return 1;
}

uint32_t GuCliOnMsg137(const void*, void*) {
    // Carries no data; the event alone tells the windows.
    FrBroadcast(kGuCliEventNotice);
    return 1;
}
