#pragma once
#include "CrCodes.h"
#include <cstdint>
#include "FrApi.h"

struct CCrContext;

// The appearance and body steps of character creation. The appearance
// group holds four pickers (skin colour, hair style, hair colour, face),
// each showing the character's head once per option of its field in a grid
// of up to 16 views; only the picker under the mouse is active and shows
// its heads, and it picks by click or arrow keys. The body scale page is a
// slider of whole steps from -8 to 7. Every choice goes to the creation
// context (CrContextSetField), which stores it in the current appearance
// entry and tells every page. Main event context only.

uintptr_t CrAppearanceProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t CrAppearancePickProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t CrAppearanceOptionProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t CrBodyScaleProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Put on a label's chain: a backdrop reaching 5 units left of the label and
// 8 units below and beyond it.
uintptr_t CrLabelBackdropProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// A picker's creation parameter.
struct CrAppearancePickArg {
    CCrContext* context;
    uint32_t field;    // 0 face, 1 hair colour, 2 hair style, 7 skin colour
    uint32_t framing;  // how the heads are framed
};

// Children of the group: the pickers.
enum : int32_t {
    kCrPickHairStyle = 0,
    kCrPickHairColour = 1,
    kCrPickFace = 2,
    kCrPickSkin = 3,
};
// Children of a picker.
enum : int32_t {
    kCrPickBackground = 0,
    kCrPickLabel = 1,
    kCrPickSelection = 2,
    kCrPickFirstOption = 3,  // options 0-15 are children 3-18
};
constexpr uint32_t kCrPickMaxOptions = 16;
// Children of the body scale page.
enum : int32_t {
    kCrBodyLabel = 0,
    kCrBodySlider = 1,
    kCrBodyMarker = 2,
};

// The arrow keys' actions: 28 down, 29 left, 30 right, 31 up.
constexpr uint32_t kCrPickKeyDown = 28, kCrPickKeyLeft = 29, kCrPickKeyRight = 30, kCrPickKeyUp = 31;

// The option an arrow key moves to from option current of count options on
// rows of four; count 0 has none (answers current).
uint32_t CrAppearancePickKeyTarget(uint32_t action, uint32_t current, uint32_t count);
// An option's place in a picker of the given height: four per row, the
// first row at the top.
void CrAppearancePickOptionPos(uint32_t option, float height, float* x, float* y);
