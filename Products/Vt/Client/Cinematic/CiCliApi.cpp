/*
 * Runs the cinematic context's life from the server's messages. Message 0x106 chunks gather bytes
 * until a zero-count chunk builds a script; 0x103 builds an empty script and begins it at once,
 * while a built script waits for 0x105. CiCliBegin and CiCliEnd put the map, the agent views and
 * the downloads into and out of cinematic mode, and CiCliEnd undoes only what beginning did. Each
 * entry point first takes the context from property slot 12 and does nothing without one. Each
 * frame, CiCliUpdateCamera advances the script and ends it once an end was requested and no events
 * are pending.
 */
#include "AvApi.h"
#include "CiCliLocal.h"
#include "CinematicMsg.h"
#include "DnApi.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "Log.h"
#include "TextApi.h"
#include "Map.h"
#include "MapFrame.h"
#include "Mem.h"
#include "Prop.h"
#include <new>

// Property slot 12 has its create and destroy functions from the start.
static const bool s_factory = (CinematicMsgRegisterFactory(), true);

// Null on a thread without the main event context's set.
static CiCliContext* Context() {
    (void)s_factory;
    return static_cast<CiCliContext*>(PropGet(kPropSlotCinematic));
}

// Messages that come only with a script: one without is logged and
// ignored.
static CiCliContext* WithScript(const char* caller) {
    // Unlike CiCliOnMsg100 and CiCliOnMsg101, which stay quiet, this logs under the caller's name
    // when there is no context as well as when there is no script.
    CiCliContext* c = Context();
    if (c && c->script)
        return c;
    LogPrintfA(2, "%s(): no cinematic script", caller);
    return nullptr;
}

CiCliContext* CiCliContextCreate() {
    // The block is zeroed before construction. CiCliContextDestroy undoes this by running the
    // destructor by hand and then MemFree, not delete.
    auto* c = new (MEM_ALLOC(sizeof(CiCliContext), kMemZero)) CiCliContext();
    CiCliAgentRegister();
    return c;
}

void CiCliContextDestroy(CiCliContext* c) {
    ASSERT(c);
    // The set goes away: no stop steps, only the script's own resources.
    CinematicScriptDestroy(c->script);
    c->~CiCliContext();
    MemFree(c);
}

// ---- Beginning and ending ----------------------------------------------------

static void CiCliBegin(CiCliContext* c, uint32_t notice) {
    ASSERT(c->script);
    CinematicScriptStart(c->script);
    if (MapIsLoaded())
        MapFreeze();
    AvCinematicBegin();
    FrBroadcast(kCiCliEventBegin, notice);
    // Downloads are suspended last, and CiCliEnd resumes them last.
    DnSetSuspended(1);
}

static void CiCliEnd(CiCliContext* c, bool notice) {
    ASSERT(c->script);
    CinematicScript* script = c->script;
    // A script that was loaded but never begun put nothing in cinematic
    // mode.
    const bool begun = (CinematicScriptGetFlags(script) & kCinematicBegun) != 0;
    CinematicScriptStop(script);
    if (begun) {
        MapThaw();
        AvCinematicEnd();
    }
    CinematicScriptDestroy(script);
    // Cleared before the end broadcast, so listeners of kCiCliEventEnd already see
    // CiCliIsCinematicActive return false.
    c->script = nullptr;
    if (notice)
        FrBroadcast(kCiCliEventEnd);
    if (begun)
        DnSetSuspended(0);
}

// A new cinematic replaces the one the context holds.
static void Replace(CiCliContext* c) {
    if (!c->script)
        return;
    // The map number reads 0 when no map is loaded.
    LogPrintfW(0, L"Cinematic already running (map #%d)", int32_t(MapIsLoaded() ? MapGetId() : 0));
    CinematicScriptCut(c->script);
    CiCliEnd(c, true);
}

static void FreeChunks(CiCliContext* c) {
    c->chunks.Free();
    c->chunksDropped = false;
}

// ---- Messages ---------------------------------------------------------------

void CiCliOnMsg106(uint32_t count, const uint8_t* bytes) {
    ASSERT(bytes || !count);
    CiCliContext* c = Context();
    if (!c)
        return;
    // Runs for every chunk, so the first chunk of a new script ends a held one with notice, begun
    // or not.
    Replace(c);
    if (count) {
        // Once the cap was hit, further chunks are ignored until a zero count builds from what is
        // held; FreeChunks then clears the mark.
        if (c->chunksDropped)
            return;
        // Written as a subtraction so the sum cannot wrap; the held count never exceeds the cap.
        // Example: 1,048,000 bytes held and a 600-byte chunk leaves 576 bytes of room, so the
        // chunk is dropped.
        if (count > kCiCliChunkMax - c->chunks.count) {
            LogPrintfA(2, "CiCliOnMsg106(): a chunk of %u bytes would take the script past %u bytes; the rest is dropped",
                       count, kCiCliChunkMax);
            c->chunksDropped = true;
            return;
        }
        c->chunks.AddRange(bytes, count);
        return;
    }
    // The script is built but not begun; it waits for message 0x105.
    c->script = CinematicScriptCreate(c->chunks.data, c->chunks.count);
    FreeChunks(c);
}

void CiCliOnMsg103(uint32_t flag) {
    CiCliContext* c = Context();
    if (!c)
        return;
    Replace(c);
    // Any chunks still held are thrown away; this script has no bytes and begins with notice 0.
    c->script = CinematicScriptCreate(nullptr, 0);
    FreeChunks(c);
    CiCliBegin(c, 0);
    if (flag)
        FrBroadcast(kCiCliEventSkippable);
}

void CiCliOnMsg105() {
    CiCliContext* c = WithScript("CiCliOnMsg105");
    if (!c)
        return;
    // A second 0x105 for the same script is logged and ignored.
    if (CinematicScriptGetFlags(c->script) & kCinematicBegun) {
        LogPrintfA(2, "CiCliOnMsg105(): the cinematic has begun already");
        return;
    }
    CiCliBegin(c, 1);
}

void CiCliOnMsg104(uint32_t token, uint32_t agent, const wchar_t* name) {
    ASSERT(name);
    // The subtitles name the speaker as a plain text argument, which a
    // character below kTextLiteralFirst would end or split.
    if (!TextIsLiteral(name)) {
        LogPrintfA(2, "CiCliOnMsg104(): token %u: the name holds a character below U+%04X", token, kTextLiteralFirst);
        return;
    }
    if (CiCliContext* c = WithScript("CiCliOnMsg104"))
        CinematicScriptBindCharacter(c->script, token, agent, name);
}

void CiCliOnMsg102(uint32_t section) {
    if (CiCliContext* c = WithScript("CiCliOnMsg102"))
        CinematicScriptStartSection(c->script, section);
}

void CiCliOnMsg107() {
    if (CiCliContext* c = WithScript("CiCliOnMsg107"))
        CinematicScriptRequestEnd(c->script);
}

void CiCliOnMsg100() {
    // Quietly ignored without a script, unlike the messages that go through WithScript.
    CiCliContext* c = Context();
    if (c && c->script)
        CinematicScriptCut(c->script);
}

void CiCliOnMsg101(uint32_t first, uint32_t second) {
    CiCliContext* c = Context();
    if (!c || !c->script || !(CinematicScriptGetFlags(c->script) & kCinematicBegun))
        return;
    // Each field is cut to its low byte and then widened; for example, first 0x1203 gives index 3.
    const CiCliProgress record = {uint8_t(first), uint8_t(second)};
    FrBroadcast(kCiCliEventProgress, &record);
}

// ---- Operations -------------------------------------------------------------

bool CiCliIsCinematicActive() {
    CiCliContext* c = Context();
    // Also true for a script that is built but not yet begun.
    return c && c->script;
}

void CiCliUpdateCamera(float camera[3], float lookAt[3], float seconds, float* fov, uint32_t* flags) {
    ASSERT(camera && lookAt && fov && flags);
    *flags = 0;
    CiCliContext* c = Context();
    // The game view asks only while a cinematic is active.
    ASSERT(c && c->script);
    CinematicScriptAdvance(c->script, seconds);
    CinematicScriptGetCamera(c->script, camera, lookAt, fov, flags);
    if ((CinematicScriptGetFlags(c->script) & kCinematicEndRequested) && !CinematicScriptHasPendingEvents(c->script)) {
        *flags |= kCiCliCameraEnded;
        // The script is gone after this, so the game view must stop calling once bit 0 comes back;
        // the assertion above requires a script.
        CiCliEnd(c, true);
    }
}

void CiCliSendResponse() {
    if (CiCliIsCinematicActive())
        CinematicMsgSend69();
}

void CiCliReset() {
    CiCliContext* c = Context();
    if (!c)
        return;
    // Ends without the end broadcast; the context itself stays for the next game.
    if (c->script)
        CiCliEnd(c, false);
    FreeChunks(c);
    c->agent = 0;
}
