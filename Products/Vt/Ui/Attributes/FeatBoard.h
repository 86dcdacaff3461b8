#pragma once
#include "FrApi.h"
#include "AttribCodes.h"
#include <cstdint>
#include "ChCli.h"

// The feat board (row "FeatBoard"): a feat's ranking lists, one tabbed page
// per category, asked of the feat client and refreshed every 30 seconds.
uintptr_t FeatBoardProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Text ids of a category's tab and page heading; 100298 past category 2.
uint32_t FeatCategoryTabTextId(uint32_t category);
uint32_t FeatCategoryHeadingTextId(uint32_t category);
// Font and picture size of a ranking position (0 = first place).
uint32_t FeatEntryFontId(uint32_t position);
float FeatEntryRankImageSize(uint32_t position);

constexpr uint32_t kFeatCategoryCount = 3;
constexpr uint32_t kFeatNone = 13;  // feats 0 to 12
enum : uint32_t {
};
// Children of the board, a page's content and a row.
enum : int32_t {
    kFeatBoardChildText = 0,
    kFeatBoardChildPages = 1,
};
enum : int32_t {
    kFeatPageChildHeading = 0,
    kFeatPageChildList = 1,
};
enum : int32_t {
    kFeatEntryChildNumber = 0,
    kFeatEntryChildScore = 1,
    kFeatEntryChildName = 2,
    kFeatEntryChildPicture = 3,
};
// The page content's codes: AttribCodes.h.
constexpr float kFeatRefreshSeconds = 30.0f;

uintptr_t FeatBoardPageProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t FeatEntryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Tooltip of an entry with details; creation data {feat id, category, position}.
uintptr_t FeatDetailProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
