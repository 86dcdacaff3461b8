#pragma once
#include "Array.h"
#include "FrPayload.h"
#include <cstdint>

template <class T>
struct Array;

// The chat library: what the chat window's edit line gets (names to
// complete whisper targets from, the recent whisper partners, the lines
// the player sent, two saved edit texts) and the filter that shown chat
// texts pass. Module state, used only from the main event context's
// thread.

// Creates the chat log (CtChatLog.h), clears every list, empties the saved
// texts (value 0) and listens to the friend-list events (posted events 38
// and 44) to rebuild the completions. Shutdown destroys the chat log, frees
// the partners, the history and the filter lists, empties the saved texts,
// rebuilds (an enabled list empties) and stops listening.
void CtApiInit();
void CtApiShutdown();
// Holds the whispers that arrive from now on until the chat log's delivery
// is turned on again (leaving the world, logging out). Nothing without a
// chat log.
void CtApiPauseWhispers();

// ---- Name completion --------------------------------------------------------
// UI event with the completion list, valid only during the broadcast.
inline constexpr FrEvent<const Array<uint16_t>*> kCtEventNameCompletions{0x1000007D};
// Lists are built only while enabled; enabling rebuilds at once.
void CtEnableNameCompletions();
void CtDisableNameCompletions();
// When the party or the guild changes. Broadcasts only when the names
// differ from the last list's.
void CtRebuildNameCompletions();
// The list: encoded strings (text 8 with the name as its argument), each
// with its terminator; the count includes the terminators.
void CtGetNameCompletions(Array<uint16_t>* out);

// ---- Whisper partners ---------------------------------------------------------
// At most 8, the most recent first; names equal in their first 20
// characters are one partner. Only while completions are enabled.
void CtAddWhisperPartner(const wchar_t* name);
const wchar_t* CtGetLastWhisperPartner();  // null for none

// ---- Sent-line history ----------------------------------------------------------
// At most 50 lines, the newest first; a line equal to the newest is not
// added again. Browsing returns the line passed, or null when none lies
// that way; after a reset the next browse starts at the newest line.
void CtHistoryAdd(const wchar_t* text);
const wchar_t* CtHistoryOlder();
const wchar_t* CtHistoryNewer();
void CtHistoryResetCursor();

// ---- Saved edit texts -----------------------------------------------------------
// Each keeps a copy of a text with a value the chat window chooses.
uint32_t CtGetSavedText1(Array<wchar_t>* out, uint32_t* value);
uint32_t CtGetSavedText2(Array<wchar_t>* out, uint32_t* value);
void CtSetSavedText1(const wchar_t* text, uint32_t value);
void CtSetSavedText2(const wchar_t* text, uint32_t value);

// Copies source word by word (each word with the white space before it)
// and stops before the white space that precedes the first word starting
// with '(' or '[', or at the end: a name with a suffix in parentheses or
// brackets becomes the bare name, trailing white space dropped. capacity
// counts the terminator; the destination is always terminated. Returns the
// character that stopped the copy (0, '(' or '['), or 1 when the
// destination filled up.
uint32_t CtApiCopyName(wchar_t* destination, const wchar_t* source, uint32_t capacity);

// ---- Chat filter ----------------------------------------------------------------
// Filters text in place: the game's compiled word filter at the level,
// then the user's list ("ChatFilter.ini" in the data folder, looked at
// again at most once a second), then, when the level is not 0, the system
// list (the ChatFilter section of the message-of-the-day file, archive
// file 10). A list suppresses a text (empties it) or censors words in it
// with '-'. Returns 1 when the last list applied suppressed the text, else
// 0: a text the user list emptied reaches the system list empty and
// reports 0, so callers test the text for emptiness.
uint32_t CtFilterText(wchar_t* text, int32_t level);
// The folder "ChatFilter.ini" is read from; null for the data folder.
// Kept by copy.
void CtFilterSetFolder(const wchar_t* folder);
// Whether the message-of-the-day file is still on its way (non-zero): the
// system list is loaded once it is not. Null: pending until told.
void CtFilterSetMotdPending(uint32_t (*pending)());
