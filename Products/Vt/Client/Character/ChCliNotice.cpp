#include "ChCliLocal.h"
#include "DnApi.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "Mem.h"
#include "TextApi.h"
#include <bit>
#include <cstring>

using namespace ChCli;

// The server's notices (one UI event each, nothing kept) and the single
// values, small lists and bit sets the context keeps for the UI.

namespace {


const ChCliStoreHooks kNoHooks = {};
const ChCliStoreHooks* s_hooks = &kNoHooks;  // main event context only

const wchar_t* NullWhenEmpty(const wchar_t* text) { return text && *text ? text : nullptr; }

// The shake notices carry their strength and time as the words of floats.
float FloatOf(uint32_t bits) { return std::bit_cast<float>(bits); }

}  // namespace

void ChCliSetStoreHooks(const ChCliStoreHooks* hooks) { s_hooks = hooks ? hooks : &kNoHooks; }

const ChCliStoreHooks& ChCliGetStoreHooks() { return *s_hooks; }

// ---- Notices ---------------------------------------------------------------

bool ChCliRecvAccountNotice(const wchar_t* text) {
    ASSERT(text);
    FrBroadcast(kChCliEventAccountNotice, text);
    return true;
}

bool ChCliRecvAlert(const wchar_t* title, const wchar_t* text, uint32_t value8, uint32_t value) {
    // The banner decodes both as encoded strings; an empty one is left out.
    for (const wchar_t* shown : {title, text})
        if (shown && *shown && !TextIsValid(reinterpret_cast<const uint16_t*>(shown)))
            return ChCliRefuse("ChCliRecvAlert", "the %s is not a valid encoded string",
                               shown == title ? "title" : "text");
    const ChCliBannerEvent event = {NullWhenEmpty(title), NullWhenEmpty(text), value8, -1.0f, value};
    FrBroadcast(kChCliEventBanner, &event);
    return true;
}

bool ChCliRecvNotice70(uint32_t a, uint32_t b) {
    const ChCliCameraShakeEvent event = {FloatOf(a), FloatOf(b)};
    FrBroadcast(kChCliEventCameraShake, &event);
    return true;
}

bool ChCliRecvNotice72(uint32_t a, uint32_t b, AgentId agent) {
    const AvCharShakeEvent event = {FloatOf(a), FloatOf(b), agent};
    FrBroadcast(kAvEventShake, &event);
    return true;
}

bool ChCliRecvNotice73(uint32_t a, uint32_t b, float x, float y, uint32_t plane) {
    const ChCliShakePointEvent event = {FloatOf(a), FloatOf(b), x, y, plane, 0};
    FrBroadcast(kChCliEventShakeAtPoint, &event);
    return true;
}

bool ChCliRecvNotice34(uint32_t n, uint32_t v) {
    const ChCliTintEvent event = {v, float(n) * 0.2f, n, 0};
    FrBroadcast(kChCliEventTint, &event);
    return true;
}

bool ChCliRecvNotice151(AgentId agent, uint32_t a, uint32_t b) {
    const uint32_t item[4] = {4, agent, b, a};
    const bool empty = !agent && !a && !b;
    const ChCliItemNotice notice = {0, empty ? 0u : 1u, empty ? nullptr : item};
    FrBroadcast(kChCliEventAgentReward, &notice);
    return true;
}

bool ChCliRecvNoticeDF(uint32_t flags, const wchar_t* text, uint32_t a, uint32_t b, uint32_t c) {
    if (flags & kChCliNoticeFlagBad)
        return ChCliRefuse("ChCliRecvNoticeDF", "flags 0x%x have bit 28 set", flags);
    const ChCliHintEvent event = {flags, reinterpret_cast<const uint16_t*>(text), b, a * 1000 + 500, c};
    FrBroadcast(kChCliEventHint, &event);
    return true;
}

bool ChCliRecvNoticeE0(uint32_t value) {
    FrBroadcast(kChCliEventHintGone, &value);
    return true;
}

bool ChCliRecvNpcNotice(uint32_t value8, const wchar_t* text, uint32_t a, uint32_t b) {
    const ChCliNpcNoticeFields fields = {value8, text, a, b};
    FrBroadcast(kChCliEventNpcNotice, &fields);
    return true;
}

bool ChCliRecvAgentNotice(AgentId agent, uint32_t kind, uint32_t flags) {
    switch (kind) {
    case 0: {
        const ChCliAgentFlagsEvent event = {agent, flags & 1, flags & 2};
        FrBroadcast(kChCliEventAccountStorage, &event);
        break;
    }
    case 1:
        FrBroadcast(kChCliEventAutoTourn, &agent);
        break;
    case 2: {
        const ChCliAgentValueEvent event = {agent, flags};
        FrBroadcast(kChCliEventFeatBoard, &event);
        break;
    }
    case 3:
        FrBroadcast(kChCliEventStylist);
        break;
    case 4:
        FrBroadcast(kChCliEventMercenaryRoster);
        break;
    case 5:
        FrBroadcast(kChCliEventServiceUnread);
        break;
    default:
        break;  // kinds the UI shows nothing for
    }
    return true;
}

bool ChCliRecvSpeech(AgentId agent, const wchar_t* name, uint32_t value8, const wchar_t* text) {
    // The balloon is a child of the game view numbered by the agent.
    if (agent >= kChCliAgentMax)
        return ChCliRefuse("ChCliRecvSpeech", "agent number %u beyond the table's bound %u", agent, kChCliAgentMax);
    // The line is shown in a balloon over the speaker, decoded as an
    // encoded string: an empty one says nothing, a plain one does not decode.
    if (!TextIsValid(reinterpret_cast<const uint16_t*>(text)))
        return ChCliRefuse("ChCliRecvSpeech", "agent %u speaks a line that is not a valid encoded string", agent);
    const ChCliSpeechEvent event = {agent, name, text, 0, value8};
    FrBroadcast(kChCliEventSpeech, &event);
    return true;
}

bool ChCliRecvAgentText(AgentId agent, const wchar_t* text) {
    if (agent >= kChCliAgentMax)
        return ChCliRefuse("ChCliRecvAgentText", "agent number %u beyond the table's bound %u", agent,
                           kChCliAgentMax);
    // Shown in a balloon over the agent, decoded as an encoded string.
    if (!TextIsValid(reinterpret_cast<const uint16_t*>(text)))
        return ChCliRefuse("ChCliRecvAgentText", "agent %u text is not a valid encoded string", agent);
    const ChCliAgentTextEvent event = {agent, text, {0, 0}};
    FrBroadcast(kChCliEventAgentText, &event);
    return true;
}

bool ChCliRecvNotice146() {
    const ChCliUnreadNoticeEvent event = {0, 0, 1};
    FrBroadcast(kChCliEventUnreadNotice, &event);
    return true;
}

bool ChCliRecvNotice158(uint32_t a, uint32_t b, uint32_t c, const wchar_t* t1, const wchar_t* t2) {
    const ChCliScoreSummaryEvent event = {a, t1, b, t2, c};
    FrBroadcast(kChCliEventScoreSummary, &event);
    return true;
}

bool ChCliRecvNotice53() {
    FrBroadcast(kChCliEventCaptureEnded);
    return true;
}

bool ChCliRecvNotice6D(const wchar_t* text, uint32_t value8) {
    // The name opens the vote window, which shows it inside a text of its
    // own: a character that a plain text argument cannot carry is refused.
    if (!TextIsLiteral(text))
        return ChCliRefuse("ChCliRecvNotice6D", "the name holds a character below U+%04X", kTextLiteralFirst);
    const ChCliVoteEvent event = {value8, text};
    FrBroadcast(kChCliEventVote, &event);
    return true;
}

// ---- Single values ------------------------------------------------------------

bool ChCliRecvPartyValue(uint32_t value) {
    ChCliContextGet()->partyValue = value;
    FrBroadcast(kChCliEventPartyValue, &value);
    return true;
}

bool ChCliRecvValue7C(uint32_t value) {
    ChCliContextGet()->value7c = value;
    return true;
}

bool ChCliRecvValue7D(uint32_t value) {
    ChCliContextGet()->value7d = value;
    return true;
}

bool ChCliRecvValueF3(uint32_t value) {
    ChCliContextGet()->valueF3 = value;
    return true;
}

bool ChCliRecvValuePair(uint32_t a, uint32_t b) {
    ChCliContext* c = ChCliContextGet();
    c->eventValues[0] = a;
    c->eventValues[1] = b;
    const ChCliValuePairEvent event = {a, b};
    FrBroadcast(kChCliEventValuePair, &event);
    return true;
}

bool ChCliRecvGuildText(const wchar_t* text) {
    ASSERT(text);
    // The player's own display name, shown as an encoded string: an empty or
    // plain text is none, and the name held stays.
    if (!TextIsValid(reinterpret_cast<const uint16_t*>(text)))
        return ChCliRefuse("ChCliRecvGuildText", "the display name is not a valid encoded string");
    ChCliStrSet(&ChCliContextGet()->guildText, text);
    return true;
}

bool ChCliRecvServerPrefs(uint32_t size, const void* data) {
    if (size > kChCliServerPrefsMax)
        return ChCliRefuse("ChCliRecvServerPrefs", "%u bytes, more than %u", size, kChCliServerPrefsMax);
    if (size && !data)
        return ChCliRefuse("ChCliRecvServerPrefs", "%u bytes without data", size);
    // The preference store bounds every record it reads from the bytes.
    if (s_hooks->loadServerPrefs)
        s_hooks->loadServerPrefs(size, data);
    return true;
}

bool ChCliRecvNotice5E(uint32_t a, uint32_t b) {
    if (s_hooks->setNumberPref) {
        s_hooks->setNumberPref(34, b);
        s_hooks->setNumberPref(35, 20);
    }
    if (s_hooks->setFlagPref)
        for (uint32_t flag = 73; flag <= 77; ++flag)
            s_hooks->setFlagPref(flag, 1);
    FrBroadcast(kChCliEventPrefsChanged, b);
    FrBroadcast(kSkillEventBarChanged, &a);
    return true;
}

bool ChCliRecvWeaponSet(const wchar_t* name, uint32_t value) {
    ASSERT(name);
    ChCliContext* c = ChCliContextGet();
    CWeaponSet set = {value, nullptr};
    ChCliStrSet(&set.name, name);
    c->weaponSets.Add(set);
    const ChCliWeaponSetEvent event = {c->weaponSets.Last().name, value};
    FrBroadcast(kChCliEventWeaponSet, &event);
    return true;
}

bool ChCliRecvWeaponSetsClear() {
    ChCliContext* c = ChCliContextGet();
    for (CWeaponSet& set : c->weaponSets)
        ChCliStrFree(&set.name);
    c->weaponSets.Free();
    FrBroadcast(kChCliEventWeaponSetsCleared);
    return true;
}

bool ChCliRecvTaggedValue(uint32_t key, uint32_t value) {
    ChCliContext* c = ChCliContextGet();
    for (CTagged& entry : c->tagged)
        if (entry.key == key)
            entry.value = value;
    c->tagged.Add({key, value});
    const ChCliTaggedValueEvent event = {key, value};
    FrBroadcast(kChCliEventTaggedValue, &event);
    return true;
}

bool ChCliRecvNote(uint32_t index, uint32_t a, uint32_t b, const wchar_t* text) {
    ASSERT(text);
    // The titles show a note's text as an encoded string (the track's
    // name): an empty one names nothing, a text that is not one is refused
    // before the notes grow.
    if (text[0] && !TextIsValid(reinterpret_cast<const uint16_t*>(text)))
        return ChCliRefuse("ChCliRecvNote", "note %u: the text is not a valid encoded string", index);
    CNote* note = ChCliNoteAt(ChCliContextGet(), index, "ChCliRecvNote");
    if (!note)
        return false;
    note->words[0] = a;
    note->words[1] = b;
    ChCliStrSet(&note->text, text);
    return true;
}

bool ChCliRecvEffectBits(uint32_t count, const uint32_t* words) {
    if (count > kChCliEffectBitWordsMax)
        return ChCliRefuse("ChCliRecvEffectBits", "%u words, more than %u", count, kChCliEffectBitWordsMax);
    ASSERT(words || !count);
    ChCliContext* c = ChCliContextGet();
    c->effectBits.Clear();
    c->effectBits.AddRange(words, count);
    return true;
}

bool ChCliRecvEffectBit(uint32_t bit, uint32_t a, uint32_t b) {
    if (bit > 0xFFFF)
        return ChCliRefuse("ChCliRecvEffectBit", "bit %u is not a u16", bit);
    ChCliContext* c = ChCliContextGet();
    const uint32_t word = bit / 32;
    while (c->effectBits.count <= word)
        c->effectBits.Add(0);
    c->effectBits.data[word] |= 1u << (bit % 32);
    const uint32_t item[4] = {4, a, 0, b};
    const ChCliItemNotice notice = {0, 1, item};
    FrBroadcast(kChCliEventEffectBit, &notice);
    return true;
}

bool ChCliRecvFileRequest(uint32_t fileId) {
    // The id names a file of the content archive; nothing else is built from it.
    if (!ChCliSetInsert(&ChCliContextGet()->requestedFiles, fileId))
        return true;
    if (s_hooks->requestFiles)
        s_hooks->requestFiles(1, &fileId, kChCliFileRequestFlags);
    else
        DnRequestFileList(1, &fileId, kChCliFileRequestFlags);
    return true;
}
