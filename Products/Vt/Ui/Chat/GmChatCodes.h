#pragma once
#include <cstdint>
#include "FrPayload.h"

// The codes and notifications of the chat family's windows (the chat
// window, its state button and tab strip, the edits' handler, the log and
// its lines), declared once with what they carry (FrPayload.h).

struct FrKeyMsg;

// The chat window (GmChatProc); the game view sends these.
inline constexpr FrCode<> kGmChatCollapse{70};
inline constexpr FrCode<> kGmChatFocusInput{71};
// The answer word gets 1 in the log-only state, else 0.
inline constexpr FrCode<FrNone, uint32_t*> kGmChatIsLogOnly{72};
inline constexpr FrCode<> kGmChatExpand{73};     // from the log-only state only
inline constexpr FrCode<> kGmChatOpenInput{74};  // from the log-only state only
inline constexpr FrCode<const wchar_t*> kGmChatWhisper{75};  // the name, or null
// The window's own code for its object: the answer is the GmChatWindow*.
inline constexpr FrCode<> kGmChatGetObject{0x7F000001};

// The state button (GmChatBtnProc) and the tab strip (GmChatPageProc): the
// window's display state.
inline constexpr FrCode<uint32_t> kGmChatBtnSetState{81};
inline constexpr FrCode<uint32_t> kGmChatPageSetState{79};

// The edits' handler (GmChatEditHandler) and what it tells the window.
inline constexpr FrCode<> kGmChatEditRedraw{84};
inline constexpr FrCode<uint32_t> kGmChatEditSetHintText{85};  // the text id
inline constexpr FrNotice<> kGmChatNotifyChar{3};
inline constexpr FrNotice<> kGmChatNotifyChanged{6};
inline constexpr FrNotice<FrNone, uint32_t*> kGmChatNotifyColour{12};  // the colour slot, 0 keeps the look's
inline constexpr FrNotice<const FrKeyMsg*> kGmChatNotifyKey{13};

// The log (GmChatLogProc).
inline constexpr FrCode<uint32_t> kGmChatLogSetFull{70};  // 1 in the full state, else 0
inline constexpr FrNotice<const wchar_t*> kGmChatLogNotifyName{6};  // a sender's name was clicked

// A line of the log: its text and when it came.
struct GmChatLineText {
    const uint16_t* text;  // encoded
    uint32_t channel;
    uint64_t time;
};
static_assert(sizeof(GmChatLineText) == (sizeof(void*) == 4 ? 16 : 24));

// A log line (the log's line procedure) and what it tells the log through
// the frame list (the list's item record carries the words on).
inline constexpr FrCode<> kGmChatLineRedecode{70};
inline constexpr FrCode<> kGmChatLineGetFaded{71};  // the answer: 1 when faded
inline constexpr FrCode<uint32_t> kGmChatLineSetFaded{72};
inline constexpr FrCode<const GmChatLineText*> kGmChatLineSetText{73};
inline constexpr FrCode<> kGmChatLineHasText{74};  // the answer: 1 when the line shows text
// The prefix of a kind (0 or 1) into a buffer of kGmChatPrefixMax characters.
inline constexpr uint32_t kGmChatPrefixMax = 128;
inline constexpr FrNotice<uint32_t, wchar_t*> kGmChatLineNotifyGetPrefix{46};
inline constexpr FrNotice<const wchar_t*> kGmChatLineNotifyName{47};
inline constexpr FrNotice<const int32_t*> kGmChatLineNotifyEmpty{48};  // the line's id
