#pragma once
#include <cstdint>

// Text styles: a frame names its text by a style id, and the style gives
// the font id (FrFont.h), the text effect flags and the colour.

struct FrTextStyle {
    uint32_t fontId;
    uint32_t flags;        // text effect flags
    uint32_t color;        // 0xAARRGGBB, alpha never 0
    const wchar_t* name;   // may be null or empty; not copied
};

// Text effect flags.
enum : uint32_t {
    kFrTextBold = 0x1,
    kFrTextHotkey = 0x2,
    kFrTextInverse = 0x4,
    kFrTextOutline = 0x8,
    kFrTextShadow = 0x10,
    kFrTextShadowInverse = 0x20,
    kFrTextShadowSoft = 0x40,
    kFrTextStrikeout = 0x80,
    kFrTextUnderline = 0x100,
};

// Styles between the defined ones read as the default style {font 0,
// flags 0, white, no name}. The name must outlive the framework (the
// client's constant tables do). Asserts a colour alpha other than 0.
void FrTextDefineStyle(uint32_t styleId, uint32_t fontId, uint32_t flags, uint32_t color, const wchar_t* name);

// The default style while none is defined; an id beyond the table uses the
// last style. The pointer stays valid until the next definition.
const FrTextStyle* FrTextGetStyle(uint32_t styleId);

// The first style whose name equals name, ignoring the case of A-Z; -1
// when none has it. Styles without a name are never found.
int32_t FrTextFindStyle(const wchar_t* name);

// Forgets every style, for a framework started anew.
void FrTextClearStyles();
