#pragma once
#include <cstdint>
#include "FrApi.h"
#include "AttribCodes.h"

// The credits of a chapter, from the compiled-in credits table: each line
// a category of a title, a subtitle and two lists of names, one shown as a
// centred column and one as two columns. Browsing (style kCreditsBrowse):
// a chapter drop list over a scrolling list. Rolling: the credits scroll
// up through the frame at 16 units a second, and the frame destroys itself
// once the last line has passed its top. Main event context only.

constexpr uint32_t kCreditsBrowse = 0x1000;
constexpr float kCreditsUnitsPerMs = 0.016f;
uintptr_t CreditsProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// A category: FrCreate's parameter is its line of the credits table.
uintptr_t CreditsCategoryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Children of a category.
enum : int32_t {
    kCreditsTitle = 0,
    kCreditsSubtitle = 1,
    kCreditsSingleFirst = 2,
    kCreditsSingleLimit = 0x1000002,
    kCreditsPairFirst = 0x1000003,  // odd ids the left column, even the right
    kCreditsPairLimit = 0x11000003,
};
// Fills a range of a category's name children from a decoded names text,
// names separated by ";".
void CreditsCategorySetNames(HFrame category, const wchar_t* text, int32_t first, int32_t limit);

uintptr_t CreditsTitleProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t CreditsSubtitleProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t CreditsNameProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
