#pragma once
#include <cstdint>

// The checks of names and e-mail addresses that players type, with the rules
// the servers apply. Each check copies the input into a buffer in which
// every offending character is replaced by '#', so that the form can show
// the player where the problem lies.

// Scripts of names: 0 and 1 two Chinese variants (Latin letters and each its
// own set of ideographs), 2 Latin, 3 Japanese (Latin letters, kanji and
// kana), 4 Korean (Latin letters, Hangul and digits).
enum : uint32_t { kNameScriptCount = 5 };

// Result flags of a name check; 0 means valid.
enum : uint32_t {
    kNameTooLong = 0x01,       // also: the input did not end within the buffer
    kNameTooShort = 0x02,
    kNameMissingScript = 0x04, // empty, or the script's own characters are required and missing
    kNameOneWord = 0x08,       // script 2: empty, or a single word
    kNameRefused = 0x10,       // a refused character or order of characters, or a trailing space
    kNameDigit = 0x20,
    kNameSpace = 0x40,         // a space where none is allowed
};

// Codes of NameValidate and NameCheckEmail besides 0.
enum : uint32_t {
    kNameErrorMalformed = 27,  // too short, or not of the address's form
    kNameErrorCharacter = 28,
    kNameErrorTooLong = 30,    // the input did not end within the buffer
};

// Copy in into out (size characters, at least 2, the terminator included)
// and check it as a name of the kind in the script (0-4). remaining is what
// is left of the kind's maximum length, wide characters counting 2.
void NameCheckCharacter(wchar_t* out, const wchar_t* in, uint32_t size, uint32_t script, uint32_t* flags,
                        uint32_t* remaining);
void NameCheckGuild(wchar_t* out, const wchar_t* in, uint32_t size, uint32_t script, uint32_t* flags,
                    uint32_t* remaining);
void NameCheckGuildTag(wchar_t* out, const wchar_t* in, uint32_t size, uint32_t script, uint32_t* flags,
                       uint32_t* remaining);

// The rules of a kind in a script: the type flag word and the lengths, in
// characters with the wide ones counting 2 (0 for a script above 4).
uint32_t NameGetCharacterFlags(uint32_t script);
uint32_t NameGetGuildFlags(uint32_t script);
uint32_t NameGetTagFlags();
void NameGetCharacterLengths(uint32_t script, uint32_t* minimum, uint32_t* maximum);
void NameGetGuildLengths(uint32_t script, uint32_t* minimum, uint32_t* maximum);
void NameGetTagLengths(uint32_t script, uint32_t* minimum, uint32_t* maximum);

// The scripts offered to an account territory (others take the row of 0),
// in the order the name creator offers them; read-only.
const uint32_t* NameGetScripts(uint32_t territory, uint32_t* count);
const uint32_t* NameGetTagScripts(uint32_t territory, uint32_t* count);

// Cleans a name typed to look a character up, in place: whitespace runs
// become one space, none leads or trails, and every word is capitalised
// (ASCII letters only). 0, or kNameErrorMalformed when fewer than 2
// characters remain.
uint32_t NameValidate(wchar_t* name);

// Flags of NameCheckEmail and NameIsEmailChar.
enum : uint32_t {
    kNameEmailNoDot = 0x2,      // the domain needs no dot
    kNameEmailBackslash = 0x4,  // a backslash stands for the at sign; ';' and '\' allowed
};
// Copies the input, lower-cased, into out (size characters, at least 2) and
// checks it as an address: 0, kNameErrorMalformed, kNameErrorCharacter or
// kNameErrorTooLong.
uint32_t NameCheckEmail(wchar_t* out, const wchar_t* in, uint32_t size, uint32_t flags);
bool NameIsEmailChar(uint32_t ch, uint32_t flags);
