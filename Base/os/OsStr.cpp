#include "OsStr.h"
#include "EdError.h"
#include "Mem.h"
#include <windows.h>
#include <cstdio>

// WideCharToMultiByte fails outright when the whole text does not fit, so a
// text that is too long is converted through a scratch buffer of its full
// size and then cut, never cutting inside a double-byte character.
int32_t OsWideToAnsi(char* dst, const wchar_t* src, int32_t capacityBytes) {
    ASSERT(dst && src && capacityBytes != -1);
    if (capacityBytes <= 0)
        return 0;
    int written = WideCharToMultiByte(CP_ACP, 0, src, -1, dst, capacityBytes, nullptr, nullptr);
    if (written > 0)
        return written - 1;
    dst[0] = 0;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return 0;
    int needed = WideCharToMultiByte(CP_ACP, 0, src, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return 0;
    char* whole = static_cast<char*>(MEM_ALLOC(needed, 0));
    WideCharToMultiByte(CP_ACP, 0, src, -1, whole, needed, nullptr, nullptr);
    int32_t length = 0;
    while (length < capacityBytes - 1) {
        // A lead byte whose trail byte would not fit is left out with it.
        int step = IsDBCSLeadByte(BYTE(whole[length])) ? 2 : 1;
        if (!whole[length] || length + step > capacityBytes - 1)
            break;
        length += step;
    }
    CopyMemory(dst, whole, length);
    dst[length] = 0;
    MemFree(whole);
    return length;
}

int32_t OsAnsiToWide(wchar_t* dst, const char* src, int32_t capacityChars) {
    ASSERT(dst && src && capacityChars != -1);
    if (capacityChars <= 0)
        return 0;
    int written = MultiByteToWideChar(CP_ACP, 0, src, -1, dst, capacityChars);
    if (written > 0)
        return written - 1;
    dst[0] = 0;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return 0;
    // What the system leaves in a buffer that was too small is not defined.
    int needed = MultiByteToWideChar(CP_ACP, 0, src, -1, nullptr, 0);
    if (needed <= 0)
        return 0;
    wchar_t* whole = static_cast<wchar_t*>(MEM_ALLOC(needed * sizeof(wchar_t), 0));
    MultiByteToWideChar(CP_ACP, 0, src, -1, whole, needed);
    CopyMemory(dst, whole, (capacityChars - 1) * sizeof(wchar_t));
    dst[capacityChars - 1] = 0;
    MemFree(whole);
    return capacityChars - 1;
}

int32_t OsAnsiToWideCount(wchar_t* dst, const char* src, uint32_t srcBytes, int32_t capacityChars) {
    ASSERT(dst && (src || !srcBytes) && capacityChars >= 0 && srcBytes <= 0x7fffffffu);
    if (!srcBytes || !capacityChars)
        return 0;
    int written = MultiByteToWideChar(CP_ACP, 0, src, int(srcBytes), dst, capacityChars);
    if (written > 0 || GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return written > 0 ? written : 0;
    int needed = MultiByteToWideChar(CP_ACP, 0, src, int(srcBytes), nullptr, 0);
    if (needed <= 0)
        return 0;
    wchar_t* whole = static_cast<wchar_t*>(MEM_ALLOC(uint32_t(needed) * sizeof(wchar_t), 0));
    MultiByteToWideChar(CP_ACP, 0, src, int(srcBytes), whole, needed);
    CopyMemory(dst, whole, size_t(capacityChars) * sizeof(wchar_t));
    MemFree(whole);
    return capacityChars;
}

int32_t OsVPrintfA(char* buffer, uint32_t capacity, const char* format, va_list args) {
    ASSERT(buffer && format);
    return _vsnprintf(buffer, capacity, format, args);
}

int32_t OsVPrintfW(wchar_t* buffer, uint32_t capacity, const wchar_t* format, va_list args) {
    ASSERT(buffer && format);
    return _vsnwprintf(buffer, capacity, format, args);
}
