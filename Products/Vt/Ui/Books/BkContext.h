#pragma once
#include <cstdint>

// The open book: the one BookContext that the book window makes on its
// create and frees on its destroy, and the page lookups every book view
// uses. A book item collects pages; bit n - 1 of its collected mask marks
// page n. Page 0 is the contents (cover and table of contents), pages 1 to
// N the entries of the book's page table. Main event context only.

enum BookKind : uint32_t {
    kBookKindTurn = 0,     // two pages side by side, turned by hand
    kBookKindCipher = 1,   // one page at a time with its model
    kBookKindGallery = 2,  // a grid of pictures
    kBookKindPicture = 3,  // one picture
    kBookKindNone = 4,     // a table row without a book
    kBookKindCount = 4,
};

constexpr uint32_t kBookIdNone = 33;      // no book; also the table's row count
constexpr uint32_t kBookPageLimit = 18;   // pages per book: the mask's value bits
constexpr uint32_t kBookNoText = 100298;  // the caption of a book without one
constexpr uint32_t kBookContentsTitle = 71972;

struct BookContext {
    uint32_t itemId;        // the book item shown, 0 before the first open
    uint32_t bookId;        // row of the book table
    uint32_t flags;         // the row's flags: kBookFlagUse
    uint32_t coverImage;    // file id, 0 for none
    uint32_t captionText;   // text id
    uint32_t kind;          // BookKind
    uint32_t pageCount;     // entries + 1: page 0 is the contents
    uint32_t collectedMask; // bit n - 1 for page n
};
static_assert(sizeof(BookContext) == 32);

constexpr uint32_t kBookFlagUse = 0x2;  // the book offers its use request

// A page's row of its book's page table.
struct BookPageEntry {
    int32_t itemType;  // type code of the page's item, -1 for none
    uint32_t slot;     // page number - 1
    uint32_t flags;    // kBookPage...
    uint32_t imageId;  // file id of the picture, or of the model with kBookPageModel
};
static_assert(sizeof(BookPageEntry) == 16);

enum : uint32_t {
    kBookPageModel = 0x1,      // the image id names a model whose UI texture is shown
    kBookPageSmall = 0x2,      // a 64 by 64 picture rather than a large one
    kBookPageRemovable = 0x4,  // the page can be taken out of the book
};

// The server's texts of a page, each null when it sent none.
struct BookPageTexts {
    const uint16_t* title;
    const uint16_t* lockedTitle;  // shown while the page is not collected
    const uint16_t* body;         // markup
    const uint16_t* note;
};

struct BookPageInfo {
    int32_t page;
    uint32_t heldItem;   // an item of the page's type the player holds, 0 for none
    uint32_t collected;
    BookPageTexts texts;
    uint32_t hasEntry;   // 0 for page 0
    BookPageEntry entry;
};

// Create asserts that none exists; destroy ignores a missing context; get
// asserts that one exists.
BookContext* BkContextCreate();
void BkContextDestroy();
BookContext* BkContextGet();
// The context, or null when no book window exists.
BookContext* BkContextFind();

// Lookups on the open book. Page numbers are the window's own (0 to page
// count - 1, asserted where an entry is read).
uint32_t BkUtilGetPageCount();  // table entries, without the contents
// 0 for page 0, 1 and the entry otherwise.
uint32_t BkUtilGetPageEntry(int32_t page, BookPageEntry* out);
uint32_t BkUtilIsPageCollected(int32_t page);
void BkUtilGetPageTexts(int32_t page, BookPageTexts* out);
void BkUtilGetPageInfo(int32_t page, BookPageInfo* out);
uint32_t BkUtilGetPageItem(int32_t page);
// -1 when the item is unknown, incomplete, marked or no page of this book.
int32_t BkUtilFindPageForItem(uint32_t item);
const uint16_t* BkUtilGetBookName();
// Text 71972 for page 0; the locked title of a page not collected when
// there is one; else the title (null when none came).
const uint16_t* BkPageInfoGetTitle(const BookPageInfo* info);
