/*
 * Keeps the one open-book context in a file-static pointer and answers page questions from it. The
 * page table comes from the constant bag layout selected by the context's book id, collection
 * state comes from the context's mask, and texts and items come from the item client.
 * BkContextCreate must run before any lookup, because each lookup reaches the context through
 * BkContextGet, which asserts that one exists.
 */
#include "BkContext.h"
#include "ConstItem.h"
#include "EdError.h"
#include "ItCli.h"
#include "Mem.h"
#include "TextApi.h"
#include <cstring>

// The window makes the context on its create and frees it on its destroy,
// so at most one book is open at a time.
static BookContext* s_context = nullptr;

BookContext* BkContextCreate() {
    ASSERT(!s_context);
    // The allocation is zeroed, so every field not set below starts at 0: no item, no page count
    // and an empty collected mask.
    s_context = static_cast<BookContext*>(MEM_ALLOC(sizeof(BookContext), kMemZero));
    s_context->bookId = kBookIdNone;
    s_context->kind = kBookKindNone;
    return s_context;
}

// Calling this with no context is allowed and does nothing.
void BkContextDestroy() {
    if (!s_context)
        return;
    MemFree(s_context);
    s_context = nullptr;
}

BookContext* BkContextGet() {
    ASSERT(s_context);
    return s_context;
}

// Unlike BkContextGet this does not assert, so callers may test the result for null.
BookContext* BkContextFind() {
    return s_context;
}

// ---- page lookups

// The window checked the book id when it filled the context.
static const ConstItem::CBagLayout* Row() {
    const BookContext* c = BkContextGet();
    return ConstItemBagLayout(c->bookId);
}

uint32_t BkUtilGetPageCount() {
    const ConstItem::CBagLayout* row = Row();
    return uint32_t(row->end - row->first);
}

uint32_t BkUtilGetPageEntry(int32_t page, BookPageEntry* out) {
    ASSERT(out && page >= 0);
    // Page 0 has no table row, so the output is cleared and 0 is returned; BkUtilGetPageInfo
    // stores this as hasEntry.
    if (page == 0) {
        *out = {};
        return 0;
    }
    const ConstItem::CBagLayout* row = Row();
    // The unsigned cast lets one comparison catch a page past the end: with 5 entries, page 6
    // gives 5, which is not below 5.
    ASSERT(uint32_t(page - 1) < uint32_t(row->end - row->first));
    const ConstItem::CBagEntry& e = row->first[page - 1];
    *out = {int32_t(e.words[0]), e.words[1], e.words[2], e.words[3]};
    return 1;
}

uint32_t BkUtilIsPageCollected(int32_t page) {
    const BookContext* c = BkContextGet();
    // The contents page counts as collected whenever the context has a nonzero page count.
    if (page == 0)
        return c->pageCount ? 1 : 0;
    if (page < 0 || page > 32)
        return 0;
    // Page n tests bit n - 1: page 3 reads bit 2, so a mask of 0x4 marks only page 3.
    return (c->collectedMask >> (page - 1)) & 1;
}

void BkUtilGetPageTexts(int32_t page, BookPageTexts* out) {
    ASSERT(out);
    *out = {};
    const BookContext* c = BkContextGet();
    if (page <= 0)
        return;
    const uint16_t* texts[4] = {};
    ItCliGetItemText(c->itemId, uint32_t(page - 1), texts);
    *out = {texts[0], texts[1], texts[2], texts[3]};
}

uint32_t BkUtilGetPageItem(int32_t page) {
    BookPageEntry entry;
    // Page 0 and rows whose item type is negative have no item, so they give 0.
    if (!BkUtilGetPageEntry(page, &entry) || entry.itemType < 0)
        return 0;
    return ItCliFindNextItemByKind(uint32_t(entry.itemType), 0);
}

void BkUtilGetPageInfo(int32_t page, BookPageInfo* out) {
    ASSERT(out);
    *out = {};
    out->page = page;
    out->heldItem = BkUtilGetPageItem(page);
    out->collected = BkUtilIsPageCollected(page);
    BkUtilGetPageTexts(page, &out->texts);
    out->hasEntry = BkUtilGetPageEntry(page, &out->entry);
}

int32_t BkUtilFindPageForItem(uint32_t item) {
    uint32_t type = 0;
    if (!ItCliGetItemKind(item, &type))
        return -1;
    const ConstItem::CBagLayout* row = Row();
    const uint32_t count = uint32_t(row->end - row->first);
    // The first row whose non-negative type equals the item's kind wins, and its page is the index
    // plus one; the first row gives page 1.
    for (uint32_t i = 0; i < count; ++i) {
        if (int32_t(row->first[i].words[0]) >= 0 && row->first[i].words[0] == type)
            return int32_t(i + 1);
    }
    return -1;
}

const uint16_t* BkUtilGetBookName() {
    const uint16_t* name = nullptr;
    ItCliBuildItemText(BkContextGet()->itemId, 0, 0, 0, &name, nullptr);
    return name;
}

const uint16_t* BkPageInfoGetTitle(const BookPageInfo* info) {
    ASSERT(info);
    if (info->page == 0)
        return TextEncodeString(kBookContentsTitle);
    // The locked title replaces the title only while the page is not collected and the server sent
    // one; otherwise the title is returned, which may be null.
    if (!info->collected && info->texts.lockedTitle)
        return info->texts.lockedTitle;
    return info->texts.title;
}
