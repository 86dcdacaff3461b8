#pragma once
#include <cstdint>
#include "Array.h"
#include "CtlMarkup.h"
#include "FrApi.h"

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

enum : uint32_t {
    kCtlTextMlRedecode = 70,         // with the edit-by-parent flag
    kCtlTextMlGetLinkText = 71,      // wparam CtlTextMlLinkQuery*, lparam wchar_t*
    kCtlTextMlGetLinkParam = 72,     // wparam CtlTextMlLinkQuery*, lparam wchar_t*
    kCtlTextMlGetText = 73,          // lparam Array<wchar_t>*
    kCtlTextMlGetSource = 74,        // lparam Array<wchar_t>*
    kCtlTextMlSetLinkColour = 75,    // wparam const uint32_t*
    kCtlTextMlSetLinkAlign = 76,     // wparam the value
    kCtlTextMlSetLinkHover = 77,     // wparam const uint32_t*
    kCtlTextMlSetColour = 78,        // wparam const uint32_t*
    kCtlTextMlSetEditByParent = 79,  // wparam the value
    kCtlTextMlSetEffects = 80,       // wparam the value
    kCtlTextMlSetText = 82,          // wparam const uint16_t*
    kCtlTextMlSetTextImages = 83,    // wparam const CtlTextMlImages*
};

enum : uint32_t {
    kCtlTextMlNotifyLinks = 6,     // wparam const CtlTextMlLinks*
    kCtlTextMlNotifyLink = 7,      // wparam the link id, lparam the child's notification lparam
    kCtlTextMlNotifyEdit = 8,      // lparam Array<wchar_t>*: the display text, which the parent may change
    kCtlTextMlNotifyDecoded = 9,   // wparam the decode slot
};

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
