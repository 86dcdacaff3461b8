#pragma once
#include <cstdint>
#include "Array.h"
#include "CtlMarkup.h"
#include "FrApi.h"
#include "FrPayload.h"

// The multi-line rich text control: an encoded text, decoded and shown
// through the markup walk. Plain runs are drawn on layer 6; each line of a
// link becomes a child text button (child id 2) and each image a child
// image control (child id 1 inside a link, else 0). Create one with
// FrCreate(parent, style, id, CtlTextMlProc, text, name), text an encoded
// string or 0.

enum : uint32_t {
    kCtlTextMlOneLine = 0x2000,      // runs are laid out on one line
    kCtlTextMlCollectLinks = 0x4000, // links are not shown but reported (notification 6)
    kCtlTextMlLinkOnPress = 0x8000,  // link buttons click on press
};

struct CtlTextMlLinkQuery;
struct CtlTextMlImages;
struct CtlTextMlLinks;
inline constexpr FrCode<> kCtlTextMlRedecode{70};  // with the edit-by-parent flag
inline constexpr FrCode<CtlTextMlLinkQuery*, wchar_t*> kCtlTextMlGetLinkText{71};
inline constexpr FrCode<CtlTextMlLinkQuery*, wchar_t*> kCtlTextMlGetLinkParam{72};
inline constexpr FrCode<FrNone, Array<wchar_t>*> kCtlTextMlGetText{73};
inline constexpr FrCode<FrNone, Array<wchar_t>*> kCtlTextMlGetSource{74};
inline constexpr FrCode<const uint32_t*> kCtlTextMlSetLinkColour{75};
inline constexpr FrCode<uint32_t> kCtlTextMlSetLinkAlign{76};
inline constexpr FrCode<const uint32_t*> kCtlTextMlSetLinkHover{77};
inline constexpr FrCode<const uint32_t*> kCtlTextMlSetColour{78};
inline constexpr FrCode<uint32_t> kCtlTextMlSetEditByParent{79};
inline constexpr FrCode<uint32_t> kCtlTextMlSetEffects{80};
inline constexpr FrCode<EncodedText> kCtlTextMlSetText{82};
inline constexpr FrCode<const CtlTextMlImages*> kCtlTextMlSetTextImages{83};

inline constexpr FrNotice<const CtlTextMlLinks*> kCtlTextMlNotifyLinks{6};
// The link id, and the link button's notification lparam.
inline constexpr FrNotice<int32_t, uintptr_t> kCtlTextMlNotifyLink{7};
// The display text, which the parent may change.
inline constexpr FrNotice<FrNone, Array<wchar_t>*> kCtlTextMlNotifyEdit{8};
inline constexpr FrNotice<uint32_t> kCtlTextMlNotifyDecoded{9};  // the decode slot

struct CtlTextMlLinkQuery {
    int32_t linkId;
    uint32_t capacity;  // in characters, the terminator included
};

struct CtlTextMlImages {
    const uint16_t* text;
    uint32_t count;
    const wchar_t* const* names;
};

struct CtlTextMlLink {
    int32_t linkId;
    wchar_t* text;
};

struct CtlTextMlLinks {
    const CtlTextMlLink* links;  // or null
    uint32_t count;
};

namespace CtlTextMl {
// The link of a link button: its id and its "text=".
struct AnchorParam {
    int32_t linkId;
    wchar_t text[kTextCapacity];
};
}  // namespace CtlTextMl

uintptr_t CtlTextMlProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

void CtlTextMlSetText(HFrame frame, const uint16_t* encoded);
// Empty the array first; an empty string until decoded.
void CtlTextMlGetText(HFrame frame, Array<wchar_t>* text);
void CtlTextMlGetSource(HFrame frame, Array<wchar_t>* text);
void CtlTextMlGetLinkText(HFrame frame, int32_t linkId, wchar_t* buffer, uint32_t capacity);
void CtlTextMlGetLinkParam(HFrame frame, int32_t linkId, wchar_t* buffer, uint32_t capacity);
// The list items' bullet texture (null: none).
void CtlTextMlSetBullet(const wchar_t* name, Vec2 artSize, Vec2 viewPos, Vec2 viewSize, Vec2 offset);
