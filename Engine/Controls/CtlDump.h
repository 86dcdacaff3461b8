#pragma once
#include <cstdint>
#include "Array.h"
#include "FrDump.h"

// The frame-tree dump's reading of a text control: the text as drawn, from
// a data record whose display text lies in its array `text` from
// Display() up to a 0 or the array's end.
template <class T>
void CtlDumpDisplayText(uintptr_t word, Array<wchar_t>* out) {
    const T* data = reinterpret_cast<const T*>(word);
    const wchar_t* end = data->text.Data() + data->text.Count();
    for (const wchar_t* c = data->Display(); c && c < end && *c; ++c)
        out->Add(*c);
}
