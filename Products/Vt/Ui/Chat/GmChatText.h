#pragma once
#include <cstdint>

// Flags of GmChatTextFilter.
enum : uint32_t {
    kGmChatCut = 1,         // the text was cut to capacity - 1 characters
    kGmChatInvalid = 2,     // a control character, or one outside every known range
    kGmChatNotAllowed = 8,  // a script the player's territory does not allow
    kGmChatRefused = 138,   // the result when any flag is set
};

// Copies a chat line into destination (capacity characters, at least 1),
// replacing each character that the territory (0-7; others use 0) does not
// allow by '#'. unrestricted lets every script through. *flags receives
// the flags above; the result is kGmChatRefused when any is set, else 0.
uint32_t GmChatTextFilter(wchar_t* destination, const wchar_t* source, uint32_t capacity, uint32_t territory,
                          bool unrestricted, uint32_t* flags);
