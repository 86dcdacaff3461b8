#pragma once
#include "ConstTable.h"
#include <cstdint>

// The chapters (campaigns) of the game, the credits lines of each and the
// feats. Text ids are values: the texts come from the string files, and
// 100298 is the empty text. Read-only static data.

namespace ConstChapter {

// A credits line shows its four texts as columns; a column with the empty
// text stays blank.
struct CCreditsLine {
    uint32_t chapter;
    uint32_t textIds[4];
};
static_assert(sizeof(CCreditsLine) == 20);

struct CFeat {
    uint32_t descriptionId;
};

struct CChapter {
    uint32_t selectLabel;  // where the player chooses a chapter
    uint32_t groupLabel;   // heads the skills that the chapter introduced
    uint32_t name;         // in every other message
};

}  // namespace ConstChapter

// The rows behind the lookups below: credits lines sorted by chapter, feats
// by feat, chapters by chapter.
ConstTable<ConstChapter::CCreditsLine>& ConstCreditsTable();
ConstTable<ConstChapter::CFeat>& ConstFeatTable();
ConstTable<ConstChapter::CChapter>& ConstChapterTable();

constexpr uint32_t kConstCreditsLineCount = 209;
constexpr uint32_t kConstFeatCount = 13;     // feats 0..12
constexpr uint32_t kConstChapterCount = 6;   // chapters 0..5

// The next credits line of a chapter, or null when there is none. Start
// with *cursor = 0 and call until null; the cursor then stays at the end
// of the chapter's lines.
const ConstChapter::CCreditsLine* ConstCreditsNext(uint32_t chapter, uint32_t* cursor);

const ConstChapter::CFeat* ConstFeatGet(uint32_t feat);  // feat < its table's Count() (asserted)

// Chapter below its table's Count() (asserted; 0..5 shipped): the text ids
// of its row.
uint32_t ConstChapterSelectLabelId(uint32_t chapter);
uint32_t ConstChapterGroupLabelId(uint32_t chapter);
uint32_t ConstChapterNameId(uint32_t chapter);
