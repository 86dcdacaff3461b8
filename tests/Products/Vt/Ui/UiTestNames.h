#pragma once
#include "TextApi.h"
#include <map>
#include <string>

// A name as the client libraries hand names out: encoded, the name the
// argument of text 8 ("%str1%") that shows it as it stands. Kept for the
// run, so that a double may return the pointer.
inline const wchar_t* UiTestEncodedName(const wchar_t* name) {
    static std::map<std::wstring, std::wstring> made;
    auto it = made.find(name);
    if (it == made.end())
        it = made.emplace(name, reinterpret_cast<const wchar_t*>(TextEncodeStringArgs(8, 7, name, 0))).first;
    return it->second.c_str();
}
