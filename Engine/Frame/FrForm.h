#pragma once
#include <cstdint>
#include "FrApi.h"

// Forms: named layouts from which a window's children take their position,
// size, anchoring and minimum size. Forms come from form files (one section
// per form, one key per control, named after the child frame it places) or
// from tables in code. Names are known only by StrHashNoCaseW, so names
// that differ only in letter case are one. The store only grows: a second
// form of a known name changes nothing. Main event context only.

// Control anchors: keep the distance to an edge; both edges of an axis
// stretch, neither centres.
enum : uint32_t {
    kFrFormBottom = 0x1,
    kFrFormLeft = 0x2,
    kFrFormRight = 0x4,
    kFrFormTop = 0x8,
    kFrFormScreen = 0x10,      // against the root frame instead of the parent
    kFrFormChildId = 0x80000000u,  // the key is a child id (table forms)
};

// One control of a table form; the numbers are kept in 16 bits.
struct FrFormTableRecord {
    uint32_t childId;
    int32_t x;
    int32_t y;  // down from the top edge to the control's top edge
    int32_t width;
    int32_t height;
    uint32_t anchors;
    int32_t minWidth;
    int32_t minHeight;
};
static_assert(sizeof(FrFormTableRecord) == 32);

// A disk path or a content file's id name. A file that cannot be read is
// logged and adds nothing.
void FrLoadFormFile(const wchar_t* path);
// frame 0 = the root. Binds the children that exist now. 0 when no form has
// the name (the frame keeps its form); else the index one past the form's
// last control record.
uint32_t FrSetLayoutName(HFrame frame, const wchar_t* name);
// Registers the table under the name unless a form has it, then applies the
// stored form as FrSetLayoutName does. designSize is {width, height}.
uint32_t FrSetLayoutTable(HFrame frame, const wchar_t* name, const int32_t designSize[2], uint32_t count,
                          const FrFormTableRecord* records);
