#pragma once
#include "Array.h"
#include "FrApi.h"
#include <cstdint>

// The tooltip frames that product frames hand to the framework's tooltips
// (FrSetTip): a fixed text, or a live text asked of a tip source and kept
// current while the tip is up. Both show their text in one markup-text
// child and wrap it at 200 units with style 0x1000, 600 with 0x2000, else
// 400, or at the width on offer when that is less. Main event context only.

enum : uint32_t {
    kUiTipStyleNarrow = 0x1000,
    kUiTipStyleWide = 0x2000,
};

// The creation parameter is the encoded text (required), which the markup
// child copies.
uintptr_t UiTipTextProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Where a live tip's text comes from. The tip frame owns its source: made
// by the record's factory when the tip is created, deleted with it.
class UiTipSource {
public:
    virtual ~UiTipSource() = default;
    // The text as it stands now; it needs to stay valid only until the
    // markup child has copied it.
    virtual const uint16_t* GetText() = 0;
    // Every code the tip frame receives except 4, 9, 11 and 52, broadcasts
    // included; nonzero when the text must be built again.
    virtual uint32_t OnMessage(uint32_t code, uintptr_t wparam, uintptr_t lparam) = 0;
    // Appends the broadcast codes that may change the text.
    virtual void GetBroadcastCodes(Array<uint32_t>* codes) = 0;
};

// The creation parameter of a live tip: the factory first, the factory's
// own words after it (a caller embeds this record at the start of its own).
struct UiTipSourceRecord;
using UiTipSourceFactory = UiTipSource* (*)(const UiTipSourceRecord* record);
struct UiTipSourceRecord {
    UiTipSourceFactory factory;
};

uintptr_t UiTipSourceProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Answers the framework's question for a tooltip frame's base procedure
// (code 4, wparam FrCreateRecord*) with the product tooltip look.
void FrAnswerTipProc(const FrMessage* message, uintptr_t wparam);
