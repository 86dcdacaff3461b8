#pragma once
#include <cstdint>
#include "FrPayload.h"

// The codes of the attribute, title, feat and credits windows, declared
// once with what they carry (FrPayload.h).

struct MsCliFeatEntry;

// A faction or title row (its place among the shown rows, bit 0 the first,
// bit 1 the last).
inline constexpr FrCode<uint32_t> kAttribRowSetFlags{70};

// The attribute list (AttribListProc).
inline constexpr FrCode<uint32_t> kAttribListSetAgent{70};  // the agent, 0 for none

// The feat board's page content.
inline constexpr FrCode<const MsCliFeatEntry*> kFeatPageAdd{70};
inline constexpr FrCode<> kFeatPageClear{71};

// The credits (CreditsProc).
inline constexpr FrCode<uint32_t> kCreditsShowChapter{70};  // the chapter
// The scroll offset of a rolling frame, for tests.
inline constexpr FrCode<FrNone, float*> kCreditsGetOffset{0x7FFFFFF0};
// A category's own question from its frame: answers 1 when its single
// column has a text.
inline constexpr FrCode<> kCreditsCategoryHasSingleText{0x7FFFFFF1};
