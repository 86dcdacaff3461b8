#pragma once
#include "TryContent.h"
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The art and texts of the controls that the windows in and around the
// play share: the drop list (its box closed, open and disabled, and the
// list it opens), the flat push buttons, the skill bar's frames and empty
// slot, the skill pool's view toggle, the party window's commander
// buttons, the gold controls' coins, the digits of an item's stack count,
// and the texts of the select screen's drop lists and of buttons that had
// none.

// The fill of the gold controls' two coins (RGB), by which a test finds
// them.
constexpr uint32_t kTryGoldCoin = 0xC09628, kTryPlatinumCoin = 0xA8B0BC;

// Adds the pictures.
void TryAddWindowArt(std::vector<TryContentFile>* files);
// Adds the texts by string id; an id already there is kept.
void TryAddWindowTexts(std::map<uint32_t, std::wstring>* texts);

// The item pictures' digit sheet, 128 by 64: glyph n (n below 10) is the
// digit n, in 20 by 20 cells six to a row, light strokes with a dark edge
// that keep them legible over any icon; clear elsewhere.
std::string TryDigitSheet();
