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
#include "Time.h"
#include <cstring>

using namespace MissionMsg;

// The mission clock and the score entries. Times are TimeGetMs values,
// which wrap: they are compared by signed difference only.

namespace {

// A wide text field of a received record, copied out so that it is
// aligned and terminated whatever the record holds.
template <uint32_t N>
struct CText {
    wchar_t text[N];
    CText(const void* record, uint32_t offset) {
        memcpy(text, static_cast<const uint8_t*>(record) + offset, sizeof text);
        text[N - 1] = 0;
    }
};

uint32_t Elapsed(const MsCli::CClock* clock) {
    return clock->flags & MsCli::kClockRunning ? TimeGetMs() - clock->start : clock->start;
}

void FreeClock(MsCli::CContext* c) {
    if (!c->clock)
        return;
    MemFree(c->clock->text);
    MemFree(c->clock);
    c->clock = nullptr;
}

// The clock's text is shown beside it as an encoded string: one that is
// not goes, with a line, and the clock keeps running without it.
void DropInvalidText(const char* function, wchar_t* text) {
    if (!text[0] || TextIsValid(reinterpret_cast<const uint16_t*>(text)))
        return;
    LogPrintfA(2, "%s(): the clock's text is not a valid encoded string; the clock goes without it", function);
    text[0] = 0;
}

void BroadcastClock(const MsCli::CClock* clock) {
    const MsCliClockEvent event = {clock->flags & 1, (clock->flags >> 1) & 1, clock->text};
    FrBroadcast(kMsCliEventClock, &event);
}

}  // namespace

void MsCliClearClockAndScores(MsCli::CContext* c) {
    FreeClock(c);
    MsnScoreFree(&c->scores);
}

uint32_t MsCliGetClockTime(uint32_t* out) {
    ASSERT(out);
    MsCli::CContext* c = MsCliFind();
    if (!c || !c->clock)
        return 0;
    uint32_t elapsed = Elapsed(c->clock);
    uint32_t duration = c->clock->duration;
    *out = !duration ? elapsed : elapsed < duration ? duration - elapsed : 0;
    return 1;
}

// The old clock is announced gone while it still exists, so that the
// display can let go of it before it is freed.
uint32_t MsCliOnMsg186(const void* record, void*) {
    MsCli::CContext* c = MsCliMainContext();
    CText<122> text(record, Field(k186, 1));
    uint32_t flags = GameMsgReadU32(record, Field(k186, 2));
    uint32_t elapsed = GameMsgReadU32(record, Field(k186, 3));
    uint32_t duration = GameMsgReadU32(record, Field(k186, 4));
    DropInvalidText("MsCliOnMsg186", text.text);
    FrBroadcast(kMsCliEventClockRemoved);
    FreeClock(c);
    auto* clock = static_cast<MsCli::CClock*>(MEM_ALLOC(sizeof(MsCli::CClock), kMemZero));
    clock->duration = duration;
    clock->start = TimeGetMs() - elapsed;
    clock->flags = flags | MsCli::kClockRunning;
    clock->text = StrDupW(text.text);
    c->clock = clock;
    BroadcastClock(clock);
    return 1;
}

uint32_t MsCliOnMsg184(const void*, void*) {
    FreeClock(MsCliMainContext());
    FrBroadcast(kMsCliEventClockRemoved);
    return 1;
}

// A running clock only ever moves forward in the display: the server's
// correction is taken when it shows less elapsed time than the local
// clock does.
uint32_t MsCliOnMsg185(const void* record, void*) {
    MsCli::CClock* clock = MsCliMainContext()->clock;
    uint32_t elapsed = GameMsgReadU32(record, Field(k185, 1));
    if (!clock) {
        LogPrintfA(2, "MsCliOnMsg185(): no clock to set to %u ms", elapsed);
        return 1;
    }
    if (clock->flags & MsCli::kClockRunning) {
        uint32_t start = TimeGetMs() - elapsed;
        if (int32_t(start - clock->start) <= 0)
            return 1;
        clock->start = start;
    } else {
        if (elapsed == clock->start)
            return 1;
        clock->start = elapsed;
    }
    BroadcastClock(clock);
    return 1;
}

uint32_t MsCliOnMsg187(const void* record, void*) {
    MsCli::CClock* clock = MsCliMainContext()->clock;
    uint32_t elapsed = GameMsgReadU32(record, Field(k187, 1));
    if (!clock) {
        LogPrintfA(2, "MsCliOnMsg187(): no clock to stop at %u ms", elapsed);
        return 1;
    }
    clock->start = elapsed;
    clock->flags &= ~MsCli::kClockRunning;
    return 1;
}

uint32_t MsCliOnMsg188(const void* record, void*) {
    MsCli::CClock* clock = MsCliMainContext()->clock;
    CText<122> text(record, Field(k188, 1));
    uint32_t flag = GameMsgReadU32(record, Field(k188, 2));
    if (!clock) {
        LogPrintfA(2, "MsCliOnMsg188(): no clock for the text (flag %u)", flag);
        return 1;
    }
    DropInvalidText("MsCliOnMsg188", text.text);
    clock->flags = (clock->flags & ~1u) | (flag ? 1u : 0u);
    MemFree(clock->text);
    clock->text = StrDupW(text.text);
    BroadcastClock(clock);
    return 1;
}

// ---- Score entries ---------------------------------------------------------------

uint32_t MsCliGetScoreTime(uint32_t index) {
    MsCli::CContext* c = MsCliFind();
    return c ? MsnScoreRemaining(&c->scores, index) : 0;
}

uint32_t MsCliOnMsg1AB(const void* record, void*) {
    MsCli::CContext* c = MsCliMainContext();
    CText<122> textA(record, Field(k1AB, 4));
    CText<122> textB(record, Field(k1AB, 6));
    MsCliScoreEvent event = {};
    event.index = GameMsgReadU32(record, Field(k1AB, 1));
    event.flags = GameMsgReadU32(record, Field(k1AB, 2));
    event.duration = GameMsgReadU32(record, Field(k1AB, 3));
    event.textA = textA.text;
    event.value = GameMsgReadU32(record, Field(k1AB, 5));
    event.textB = textB.text;
    for (uint32_t i = 0; i < 3; ++i)
        event.extra[i] = GameMsgReadU32(record, Field(k1AB, 7 + i));
    MsnScore::CEntry* entry =
        MsnScoreEntryCreate(event.flags, event.duration, textA.text[0] ? textA.text : nullptr, event.value,
                            textB.text[0] ? textB.text : nullptr, event.extra[0], event.extra[1], event.extra[2]);
    // The index is a byte on the wire, always within the store's bound.
    if (MsnScoreSet(&c->scores, event.index, entry))
        FrBroadcast(kMsCliEventScore, &event);
    return 1;
}

uint32_t MsCliOnMsg1AC(const void* record, void*) {
    uint32_t index = GameMsgReadU32(record, Field(k1AC, 1));
    if (MsnScoreDelete(&MsCliMainContext()->scores, index))
        FrBroadcast(kMsCliEventScoreRemoved, index);
    return 1;
}

// An entry without a timer, or with one already running, is left alone.
uint32_t MsCliOnMsg1AD(const void* record, void*) {
    MsCli::CContext* c = MsCliMainContext();
    uint32_t index = GameMsgReadU32(record, Field(k1AD, 1));
    const MsnScore::CEntry* entry = index < c->scores.Count() ? c->scores[index] : nullptr;
    if (!entry || !(entry->flags & MsnScore::kFlagTimer) || (entry->flags & MsnScore::kFlagRunning))
        return 1;
    uint32_t elapsed;
    MsnScoreResume(&c->scores, index, &elapsed);
    return 1;
}

uint32_t MsCliOnMsg1AE(const void* record, void*) {
    MsCli::CContext* c = MsCliMainContext();
    uint32_t index = GameMsgReadU32(record, Field(k1AE, 1));
    uint32_t elapsed = GameMsgReadU32(record, Field(k1AE, 2));
    const MsnScore::CEntry* entry = index < c->scores.Count() ? c->scores[index] : nullptr;
    if (!entry || !(entry->flags & MsnScore::kFlagRunning))
        return 1;
    MsnScorePause(&c->scores, index, elapsed);
    return 1;
}
