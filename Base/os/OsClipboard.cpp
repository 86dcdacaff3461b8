#include "OsClipboard.h"
#include "EdError.h"
#include "Str.h"
#include <windows.h>

uint32_t OsClipboardGetText(uint32_t capacity, Array<wchar_t>* text) {
    ASSERT(text && text->Empty());
    if (capacity && IsClipboardFormatAvailable(CF_UNICODETEXT) && OpenClipboard(nullptr)) {
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            // Another program wrote the block: its end bounds the text, not a
            // terminator it may have left out.
            if (auto* source = static_cast<const wchar_t*>(GlobalLock(data))) {
                SIZE_T limit = GlobalSize(data) / sizeof(wchar_t);
                uint32_t length = 0;
                while (length + 1 < capacity && length < limit && source[length])
                    ++length;
                text->AddRange(source, length);
                GlobalUnlock(data);
            }
        }
        CloseClipboard();
    }
    text->Add(L'\0');
    return text->Count();
}

// The clipboard takes the new text only from an owner window; a hidden
// message-only window serves for the call.
bool OsClipboardSetText(const wchar_t* text) {
    ASSERT(text);
    HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (!owner)
        return false;
    bool done = false;
    if (OpenClipboard(owner)) {
        EmptyClipboard();
        uint32_t size = StrSizeW(text);
        if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size)) {
            if (void* bytes = GlobalLock(block)) {
                MemCopy(bytes, text, size);
                GlobalUnlock(block);
                done = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
            }
            if (!done)
                GlobalFree(block);  // the clipboard owns it only once taken
        }
        CloseClipboard();
    }
    DestroyWindow(owner);
    return done;
}
