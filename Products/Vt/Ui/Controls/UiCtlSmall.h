#pragma once
#include <cstdint>
#include "FrApi.h"
#include "FrPayload.h"

// Small skins of the product UI over the control library's controls: each
// handles a few codes and hands the rest to the control below it. Create
// them with FrCreate(parent, style, id, proc, parameter, name) and the
// parameter of the control below. Main event context only.

// The slider of the option and developer dialogs (over CtlSliderProc): a
// textured track and thumb, grey while disabled.
uintptr_t UiSliderSkinProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Labels (over CtlTextProc): font 3, and the heading font 8 whose insets,
// with kUiHeadingTextPadded, add half the font's height above and below.
constexpr uint32_t kUiHeadingTextPadded = 0x20000;
uintptr_t UiTextFont3Proc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiHeadingTextProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The "+" button: a product button (UiCtlButton.h) with its background,
// captioned "+", 16 units wider than the button alone measures.
uintptr_t UiPlusButtonProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The bullet (over CtlImageListProc): a 10 x 10 image, the first of the two
// bullet pictures while kUiCtlBulletSetFirst was last given a non-zero
// flag, else the second.
inline constexpr FrCode<uint32_t> kUiCtlBulletSetFirst{74};  // the flag
uintptr_t UiCtlBulletProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The titled panel of the bag windows: a title strip along the top edge
// with the frame's caption in it (FrSetCaption), and room for it kept by
// the insets.
uintptr_t UiTitledPanelProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The animated selection ring (character creation, skill lists, colour
// swatches): a square ring around the frame whose texture runs around it,
// once every two seconds, or every five and thinner with
// kUiAnimSelectionSlow.
constexpr uint32_t kUiAnimSelectionSlow = 0x1000;
// How far the texture ran, 0 to 1.
inline constexpr FrCode<FrNone, float*> kUiAnimSelectionGetOffset{70};
uintptr_t UiCtlAnimSelectionProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The offset after seconds at speed (cycles a second), wrapped into 0 to 1.
float UiAnimSelectionAdvance(float offset, float seconds, float speed);

// The re-authentication panel that the friends window shows in place of
// its list when the account has to log in again: a text and a button that
// opens the re-login dialog (child 2), disabled until the dialog tells the
// panel (notification 6) that it is done.
enum : int32_t {
    kUiReauthChildButton = 0,
    kUiReauthChildText = 1,
    kUiReauthChildDialog = 2,
};
uintptr_t UiReauthProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The dialog the button opens; null restores the error screen's re-login
// dialog.
void UiReauthSetDialogProc(FrProc proc);

// The mission art image: a map's loading art (the random map's own for
// map 0) shown whole as a 256 x 256 picture (child 0), and unless
// kUiMissionImageNoText the "loading" line over it (child 1). Creation
// parameter a const uint32_t* map id (kConstMissionCount: none yet).
enum : uint32_t {
    kUiMissionImageNoTip = 0x1000,
    kUiMissionImageNoText = 0x2000,
};
enum : int32_t {
    kUiMissionImageChildPicture = 0,
    kUiMissionImageChildText = 1,
};
uintptr_t UiMissionImageProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// A panel holding one product button (in-game pop-ups): created with the
// button's caption (encoded text) as its parameter; the panel's style bits
// above 0xFFF go to the button. The button's notifications past 5 reach the
// panel's parent as the panel's own; codes 70 and above go to the button.
uintptr_t UiButtonPanelProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The product edit box that lets go of the keyboard focus when Enter,
// Escape or Tab ends the entry, unless the flags of its chain entry
// (FrSetHandlerFlags(frame, UiFocusDropProc, flags, 0)) keep it for that key.
enum : uint32_t {
    kUiFocusKeepOnEnter = 0x1,
    kUiFocusKeepOnEscape = 0x2,
    kUiFocusKeepOnTab = 0x4,
};
uintptr_t UiFocusDropProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The product edit box with suggestions (the library's auto-complete edit):
// its pop-up lists the product's selectable rows in UiAutoCompletePopupProc,
// a box whose thin edge faces the edit, above or below it.
uintptr_t UiAutoCompleteEditProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiAutoCompletePopupProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Codes other families send here.
inline constexpr FrCode<uint32_t> kUiMissionImageSetMap{70};  // the map id
