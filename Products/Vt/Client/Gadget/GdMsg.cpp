/*
 * Binds each gadget message of the server to a handler through a table of field formats,
 * registered as a message unit during static initialisation. Each handler reads its fields by
 * their position in the format and passes them to one gadget-client or character-client routine.
 * 0x10E and 0x10F share s_text, which collects fragments until 0x10F hands the whole text on and
 * frees it.
 */
#include "GdMsg.h"
#include "Array.h"
#include "ChCli.h"
#include "EdError.h"
#include "GameMsg.h"
#include "GdCli.h"
#include "Log.h"
#include "Prop.h"
#include <cstring>
#include <iterator>

using namespace GameMsgField;

namespace {

// Word 0 of each format is the message code and the field kinds follow, so a field's word number
// counts from 1.
constexpr uint32_t k10A[] = {0x10A, agent, u32, u32, u8, wstr(32)};
constexpr uint32_t k10B[] = {0x10B, agent};
constexpr uint32_t k10C[] = {0x10C, u32, wstr(122)};
constexpr uint32_t k10D[] = {0x10D, u8, wstr(122), u32, u16};
constexpr uint32_t k10E[] = {0x10E, wstr(122)};
constexpr uint32_t k10F[] = {0x10F, u32};
constexpr uint32_t k110[] = {0x110, u32};
constexpr uint32_t k111[] = {0x111, u16, u8, u32};
constexpr uint32_t k112[] = {0x112, u16, u8};
constexpr uint32_t k113[] = {0x113, u16, u32};
constexpr uint32_t k114[] = {0x114, u16, u32, u32};
constexpr uint32_t k115[] = {0x115, u32, u8};
constexpr uint32_t k116[] = {0x116, u32, wstr(32)};
constexpr uint32_t k117[] = {0x117, u32, u32};
constexpr uint32_t k118[] = {0x118, u32, u32};

// The row's length comes from the format itself, so a field added to a format needs no count
// changed here.
#define ROW(f, handler) {f, uint32_t(std::size(f)), handler}
constexpr MsgRecvRow kRecvRows[] = {
    ROW(k10A, GdMsgOnMsg10A), ROW(k10B, GdMsgOnMsg10B), ROW(k10C, GdMsgOnMsg10C), ROW(k10D, GdMsgOnMsg10D),
    ROW(k10E, GdMsgOnMsg10E), ROW(k10F, GdMsgOnMsg10F), ROW(k110, GdMsgOnMsg110), ROW(k111, GdMsgOnMsg111),
    ROW(k112, GdMsgOnMsg112), ROW(k113, GdMsgOnMsg113), ROW(k114, GdMsgOnMsg114), ROW(k115, GdMsgOnMsg115),
    ROW(k116, GdMsgOnMsg116), ROW(k117, GdMsgOnMsg117), ROW(k118, GdMsgOnMsg118),
};
#undef ROW
// Keeps the table in step with the fifteen handlers GdMsg.h declares.
static_assert(std::size(kRecvRows) == 15);

// The field at format word `word` of the record.
template <const auto& Format>
uint32_t U32(const void* record, uint32_t word) {
    return GameMsgReadU32(record, GameMsgFieldOffset(Format, word));
}
template <const auto& Format>
const wchar_t* Text(const void* record, uint32_t word) {
    // Points into the record without copying, so the text lives only as long as the record does.
    return reinterpret_cast<const wchar_t*>(static_cast<const uint8_t*>(record) + GameMsgFieldOffset(Format, word));
}

// The text of 0x10E, kept across messages and connections until a 0x10F.
// Main event context only; freed at exit.
Array<wchar_t> s_text(128);

}  // namespace

static const GameMsgUnit kUnit = {"GdMsg", kPropSlotGadget, nullptr, 0, kRecvRows, uint32_t(std::size(kRecvRows))};
static bool GdMsgRegister() { return GameMsgUnitRegister(&kUnit); }
static const bool s_registered = GdMsgRegister();

void GdMsgRegisterFactory() {
    (void)s_registered;
    // The property set calls these to make and free the gadget client's context for this slot.
    PropRegisterCreate(kPropSlotGadget, [] { return static_cast<void*>(GdCliContextCreate()); });
    PropRegisterDestroy(kPropSlotGadget,
                        [](void* context) { GdCliContextDestroy(static_cast<GdCliContext*>(context)); });
}

uint32_t GdMsgOnMsg10A(const void* r, void*) {
    // The u8 scale is widened to its word by the connection.
    GdCliSetGadgetDef(U32<k10A>(r, 1), U32<k10A>(r, 2), U32<k10A>(r, 3), U32<k10A>(r, 4) & 0xFF, Text<k10A>(r, 5));
    return 1;
}

uint32_t GdMsgOnMsg10B(const void* r, void*) {
    GdCliSetDefNoView(U32<k10B>(r, 1));
    return 1;
}

uint32_t GdMsgOnMsg10C(const void* r, void*) {
    GdCliBroadcastA2(U32<k10C>(r, 1), Text<k10C>(r, 2));
    return 1;
}

uint32_t GdMsgOnMsg10D(const void* r, void*) {
    ChCliRecvNpcNotice(U32<k10D>(r, 1), Text<k10D>(r, 2), U32<k10D>(r, 3), U32<k10D>(r, 4));
    return 1;
}

uint32_t GdMsgOnMsg10E(const void* r, void*) {
    const wchar_t* fragment = Text<k10E>(r, 1);
    uint32_t length = 0;
    // Counts units up to the first zero; the record's text field has to carry one.
    while (fragment[length])
        ++length;
    // The new fragment starts on the terminator of the text so far.
    uint32_t start = s_text.count ? s_text.count - 1 : 0;
    // Example: start 65530 and length 10 need 65541 units, so 5 are dropped and length becomes 5.
    // A full text gives length 0 and stays as it is.
    if (start + length + 1 > kGdMsgTextMax) {
        LogPrintfA(2, "GdMsgOnMsg10E(): the text passes %u units; %u dropped", kGdMsgTextMax,
                   start + length + 1 - kGdMsgTextMax);
        length = kGdMsgTextMax - 1 - start;
    }
    s_text.Resize(start + length + 1);
    memcpy(s_text.data + start, fragment, length * sizeof(wchar_t));
    s_text.data[start + length] = 0;
    return 1;
}

uint32_t GdMsgOnMsg10F(const void* r, void*) {
    // Null when no 0x10E came since the last 0x10F. Free leaves count at 0 for the next text.
    GdCliBroadcastA4(U32<k10F>(r, 1), s_text.count ? s_text.data : nullptr);
    s_text.Free();
    return 1;
}

uint32_t GdMsgOnMsg110(const void* r, void*) {
    GdCliLaunch(U32<k110>(r, 1));
    return 1;
}

uint32_t GdMsgOnMsg111(const void* r, void*) {
    GdCliSetPropAnimation(U32<k111>(r, 1), U32<k111>(r, 2), U32<k111>(r, 3));
    return 1;
}

uint32_t GdMsgOnMsg112(const void* r, void*) {
    GdCliSetPropTeam(U32<k112>(r, 1), U32<k112>(r, 2));
    return 1;
}

uint32_t GdMsgOnMsg113(const void* r, void*) {
    GdCliSetPropOwner(U32<k113>(r, 1), U32<k113>(r, 2));
    return 1;
}

uint32_t GdMsgOnMsg114(const void* r, void*) {
    GdCliSetPropBlockers(U32<k114>(r, 1), U32<k114>(r, 2), U32<k114>(r, 3));
    return 1;
}

uint32_t GdMsgOnMsg115(const void* r, void*) {
    GdCliSetGadgetTeam(U32<k115>(r, 1), U32<k115>(r, 2));
    return 1;
}

uint32_t GdMsgOnMsg116(const void* r, void*) {
    GdCliSetGadgetName(U32<k116>(r, 1), Text<k116>(r, 2));
    return 1;
}

uint32_t GdMsgOnMsg117(const void* r, void*) {
    GdCliSetGadgetOwner(U32<k117>(r, 1), U32<k117>(r, 2));
    return 1;
}

uint32_t GdMsgOnMsg118(const void* r, void*) {
    GdCliSetGadgetState(U32<k118>(r, 1), U32<k118>(r, 2));
    return 1;
}

uint32_t GdMsgTextLength() { return s_text.count; }
