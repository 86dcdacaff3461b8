#include "EdError.h"
#include "FrBroadcast.h"
#include "GameMsg.h"
#include "Log.h"
#include "Mem.h"
#include "MissionMsgLocal.h"
#include "MsCli.h"
#include "MsCliLocal.h"
#include "Str.h"
#include "TextApi.h"
#include <cstring>

using namespace MissionMsg;

// Progress bars and the mission's teams. Indexes come from the game
// server: a bar index past the last slot, a bar made twice or one that
// does not exist is logged and the message ignored.

namespace {

// Null for an empty text, else a heap copy of the record's field, cut to
// the field's size.
wchar_t* CopyText(const void* record, uint32_t offset) {
    wchar_t text[122];
    memcpy(text, static_cast<const uint8_t*>(record) + offset, sizeof text);
    text[121] = 0;
    return text[0] ? StrDupW(text) : nullptr;
}

// The bar's label is shown as the server's encoded text, its tip as a plain
// text inside one of the display's own: a label that does not decode or a
// tip that a text argument cannot carry is refused with a line.
bool TextsFit(const void* record, uint32_t labelOffset, uint32_t tipOffset, uint32_t index, const char* routine) {
    wchar_t label[122], tip[122];
    memcpy(label, static_cast<const uint8_t*>(record) + labelOffset, sizeof label);
    memcpy(tip, static_cast<const uint8_t*>(record) + tipOffset, sizeof tip);
    label[121] = tip[121] = 0;
    if (label[0] && !TextIsValid(reinterpret_cast<const uint16_t*>(label))) {
        LogPrintfA(2, "%s(): progress bar %u label is not a valid encoded string", routine, index);
        return false;
    }
    if (!TextIsLiteral(tip)) {
        LogPrintfA(2, "%s(): progress bar %u tip holds a character below U+%04X", routine, index, kTextLiteralFirst);
        return false;
    }
    return true;
}

float ReadFloat(const void* record, uint32_t offset) {
    uint32_t bits = GameMsgReadU32(record, offset);
    float value;
    memcpy(&value, &bits, 4);
    return value;
}

// A value that is not a number counts as empty.
float Clamp(float value) {
    return !(value > 0.0f) ? 0.0f : value > 1.0f ? 1.0f : value;
}

void FreeBar(MsCli::CProgressBar* bar) {
    MemFree(bar->textA);
    MemFree(bar->textB);
    MemFree(bar);
}

// The existing bar at the record's index, or null with a log line.
MsCli::CProgressBar* ExistingBar(MsCli::CContext* c, uint32_t index, const char* routine) {
    MsCli::CProgressBar* bar = index < kMsCliProgressBars ? c->bars[index] : nullptr;
    if (!bar)
        LogPrintfA(2, "%s(): no progress bar %u", routine, index);
    return bar;
}

void SetValues(MsCli::CProgressBar* bar, uint32_t style, float rate, float value, uint32_t display1,
               uint32_t display2) {
    bar->style = int32_t(int8_t(uint8_t(style)));
    bar->rate = rate;
    bar->value = Clamp(value);
    bar->display1 = display1;
    bar->display2 = display2;
}

const MsnTeam::CTeam* Team(uint32_t partyIndex) {
    MsCli::CContext* c = MsCliMainContext();
    ASSERT(c->missionMap == 1);  // team reads belong to a mission instance
    return MsnTeamGet(&c->teams, partyIndex);
}

}  // namespace

void MsCliClearMission(MsCli::CContext* c) {
    MsCliClearClockAndScores(c);
    for (MsCli::CProgressBar*& bar : c->bars) {
        if (bar)
            FreeBar(bar);
        bar = nullptr;
    }
    MsnTeamClear(&c->teams);
    c->serverText.Free();
}

void MsCliAdvanceProgress(float seconds) {
    MsCli::CContext* c = MsCliFind();
    if (!c)
        return;
    for (MsCli::CProgressBar* bar : c->bars) {
        if (bar)
            bar->value = Clamp(bar->value + bar->rate * seconds);
    }
}

uint32_t MsCliGetProgressBar(uint32_t index, MsCliProgressInfo* out) {
    ASSERT(out);
    *out = {};
    MsCli::CContext* c = MsCliFind();
    const MsCli::CProgressBar* bar = c && index < kMsCliProgressBars ? c->bars[index] : nullptr;
    if (!bar)
        return 0;
    *out = {bar->index, bar->textA, bar->textB,  bar->style,
            bar->rate,  bar->value, bar->display1, bar->display2};
    return 1;
}

uint32_t MsCliOnMsg1A5(const void* record, void*) {
    MsCli::CContext* c = MsCliMainContext();
    uint32_t index = GameMsgReadU32(record, Field(k1A5, 1));
    if (index >= kMsCliProgressBars || c->bars[index]) {
        LogPrintfA(2, "MsCliOnMsg1A5(): progress bar %u %s", index,
                   index >= kMsCliProgressBars ? "is out of range" : "already exists");
        return 1;
    }
    if (!TextsFit(record, Field(k1A5, 2), Field(k1A5, 3), index, "MsCliOnMsg1A5"))
        return 1;
    auto* bar = static_cast<MsCli::CProgressBar*>(MEM_ALLOC(sizeof(MsCli::CProgressBar), kMemZero));
    bar->index = index;
    bar->textA = CopyText(record, Field(k1A5, 2));
    bar->textB = CopyText(record, Field(k1A5, 3));
    SetValues(bar, GameMsgReadU32(record, Field(k1A5, 4)), ReadFloat(record, Field(k1A5, 5)),
              ReadFloat(record, Field(k1A5, 6)), GameMsgReadU32(record, Field(k1A5, 7)),
              GameMsgReadU32(record, Field(k1A5, 8)));
    c->bars[index] = bar;
    FrBroadcast(kMsCliEventBarAdded, index);
    return 1;
}

// The display is told while the bar still exists, so that it can read it
// one last time.
uint32_t MsCliOnMsg1A6(const void* record, void*) {
    MsCli::CContext* c = MsCliMainContext();
    uint32_t index = GameMsgReadU32(record, Field(k1A6, 1));
    MsCli::CProgressBar* bar = ExistingBar(c, index, "MsCliOnMsg1A6");
    if (!bar)
        return 1;
    FrBroadcast(kMsCliEventBarRemoved, index);
    c->bars[index] = nullptr;
    FreeBar(bar);
    return 1;
}

uint32_t MsCliOnMsg1A7(const void* record, void*) {
    uint32_t index = GameMsgReadU32(record, Field(k1A7, 1));
    MsCli::CProgressBar* bar = ExistingBar(MsCliMainContext(), index, "MsCliOnMsg1A7");
    if (!bar)
        return 1;
    SetValues(bar, GameMsgReadU32(record, Field(k1A7, 2)), ReadFloat(record, Field(k1A7, 3)),
              ReadFloat(record, Field(k1A7, 4)), GameMsgReadU32(record, Field(k1A7, 5)),
              GameMsgReadU32(record, Field(k1A7, 6)));
    FrBroadcast(kMsCliEventBarChanged, index);
    return 1;
}

uint32_t MsCliOnMsg1A8(const void* record, void*) {
    uint32_t index = GameMsgReadU32(record, Field(k1A8, 1));
    MsCli::CProgressBar* bar = ExistingBar(MsCliMainContext(), index, "MsCliOnMsg1A8");
    if (!bar || !TextsFit(record, Field(k1A8, 2), Field(k1A8, 3), index, "MsCliOnMsg1A8"))
        return 1;
    MemFree(bar->textA);
    MemFree(bar->textB);
    bar->textA = CopyText(record, Field(k1A8, 2));
    bar->textB = CopyText(record, Field(k1A8, 3));
    FrBroadcast(kMsCliEventBarChanged, index);
    return 1;
}

// ---- Teams -----------------------------------------------------------------------
// The team table refuses, with its own log line, an index in use or past
// its bound and a detail the entry's flags do not allow.

// The windows show a team's names as plain text arguments, which a
// character below kTextLiteralFirst would end or split: such a message is
// refused with a line and the team table stays as it was.
static bool TeamNamesFit(const char* routine, uint32_t index, const wchar_t* name, const wchar_t* tag = L"") {
    if (TextIsLiteral(name) && TextIsLiteral(tag))
        return true;
    LogPrintfA(2, "%s(%u): a name holds a character below U+%04X", routine, index, kTextLiteralFirst);
    return false;
}

uint32_t MsCliOnMsg1B2(const void* record, void*) {
    wchar_t name[20];
    memcpy(name, static_cast<const uint8_t*>(record) + Field(k1B2, 6), sizeof name);
    name[19] = 0;
    if (!TeamNamesFit("MsCliOnMsg1B2", GameMsgReadU32(record, Field(k1B2, 1)), name))
        return 1;
    MsnTeamCreate(&MsCliMainContext()->teams, GameMsgReadU32(record, Field(k1B2, 1)), GameMsgReadU32(record, Field(k1B2, 2)),
                  GameMsgReadU32(record, Field(k1B2, 3)), GameMsgReadU32(record, Field(k1B2, 4)), 0,
                  GameMsgReadU32(record, Field(k1B2, 5)), name);
    return 1;
}

uint32_t MsCliOnMsg1B1(const void* record, void*) {
    wchar_t name[20];
    memcpy(name, static_cast<const uint8_t*>(record) + Field(k1B1, 4), sizeof name);
    name[19] = 0;
    if (!TeamNamesFit("MsCliOnMsg1B1", GameMsgReadU32(record, Field(k1B1, 1)), name))
        return 1;
    MsnTeamSetDetailA(&MsCliMainContext()->teams, GameMsgReadU32(record, Field(k1B1, 1)),
                      GameMsgReadU32(record, Field(k1B1, 2)), GameMsgReadU32(record, Field(k1B1, 3)), name);
    return 1;
}

// The tag keeps at most four characters.
uint32_t MsCliOnMsg1B3(const void* record, void*) {
    uint32_t emblem[7];
    for (uint32_t i = 0; i < 7; ++i)
        emblem[i] = GameMsgReadU32(record, Field(k1B3, 2 + i));
    wchar_t guild[32];
    memcpy(guild, static_cast<const uint8_t*>(record) + Field(k1B3, 11), sizeof guild);
    guild[31] = 0;
    wchar_t tag[6];
    memcpy(tag, static_cast<const uint8_t*>(record) + Field(k1B3, 12), sizeof tag);
    tag[4] = 0;
    if (!TeamNamesFit("MsCliOnMsg1B3", GameMsgReadU32(record, Field(k1B3, 1)), guild, tag))
        return 1;
    MsnTeamSetDetailB(&MsCliMainContext()->teams, GameMsgReadU32(record, Field(k1B3, 1)),
                      GameMsgReadU32(record, Field(k1B3, 9)), GameMsgReadU32(record, Field(k1B3, 10)), emblem,
                      guild, tag);
    return 1;
}

uint32_t MsCliGetTeamCount() {
    MsCli::CContext* c = MsCliMainContext();
    ASSERT(c->missionMap == 1);
    return c->teams.count;
}

void MsCliListTeamAgents(Array<uint32_t>* out) {
    ASSERT(out);
    MsCli::CContext* c = MsCliMainContext();
    ASSERT(c->missionMap == 1);
    for (const MsnTeam::CTeam* t = MsnTeamNext(&c->teams, nullptr); t; t = MsnTeamNext(&c->teams, t))
        out->Add(t->key);
}

void MsCliListTeamIndexes(Array<uint32_t>* out) {
    ASSERT(out);
    MsCli::CContext* c = MsCliMainContext();
    ASSERT(c->missionMap == 1);
    for (const MsnTeam::CTeam* t = MsnTeamNext(&c->teams, nullptr); t; t = MsnTeamNext(&c->teams, t))
        out->Add(t->index);
}

uint32_t MsCliIsTeamAgent(uint32_t agent) {
    MsCli::CContext* c = MsCliMainContext();
    ASSERT(c->missionMap == 1);
    return MsnTeamFind(&c->teams, agent, 0) != nullptr;
}

uint32_t MsCliFindTeamIndex(uint32_t agent, uint32_t n) {
    MsCli::CContext* c = MsCliMainContext();
    ASSERT(c->missionMap == 1);
    const MsnTeam::CTeam* t = MsnTeamFind(&c->teams, agent, n);
    return t ? t->index : 0;
}

uint32_t MsCliGetAgentTeam(uint32_t partyIndex) {
    const MsnTeam::CTeam* t = Team(partyIndex);
    return t ? t->value1 : 0;
}

uint32_t MsCliGetTeamColour(uint32_t partyIndex) {
    const MsnTeam::CTeam* t = Team(partyIndex);
    return t ? t->kind : MsnTeam::kKindDefault;
}

uint32_t MsCliGetTeamValueA(uint32_t partyIndex) {
    const MsnTeam::CTeam* t = Team(partyIndex);
    if (t && (t->flags & MsnTeam::kFlagDetailB) && t->detailB)
        return t->detailB->value1;
    if (t && (t->flags & MsnTeam::kFlagDetailA) && t->detailA)
        return t->detailA->value1;
    return 0;
}

uint32_t MsCliGetTeamValueB(uint32_t partyIndex) {
    const MsnTeam::CTeam* t = Team(partyIndex);
    if (t && (t->flags & MsnTeam::kFlagDetailB) && t->detailB)
        return t->detailB->value2;
    if (t && (t->flags & MsnTeam::kFlagDetailA) && t->detailA)
        return t->detailA->value2;
    return 0;
}

const uint32_t* MsCliGetTeamEmblem(uint32_t partyIndex) {
    const MsnTeam::CTeam* t = Team(partyIndex);
    return t && (t->flags & kMsCliTeamEmblem) && t->detailB ? t->detailB->values : nullptr;
}

const uint16_t* MsCliGetTeamDisplayName(uint32_t partyIndex) {
    const MsnTeam::CTeam* t = Team(partyIndex);
    if (!t)
        return TextEncodeString(3);
    // Details not yet sent show as empty names.
    if (t->flags & MsnTeam::kFlagDetailA)
        return TextEncodeStringArgs(8, 7, t->detailA ? t->detailA->name : L"", 0);
    if (t->flags & MsnTeam::kFlagDetailB)
        return TextEncodeStringArgs(2654, 7, t->detailB ? t->detailB->name : L"", 8,
                                    t->detailB ? t->detailB->code : L"", 0);
    return TextEncodeStringArgs(2656, 7, t->name, 0);
}
