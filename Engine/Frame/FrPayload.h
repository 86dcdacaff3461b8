#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "EdError.h"
#include "FrApi.h"
#include "FrBroadcast.h"
#include "FrMouse.h"

// Typed codes. A frame message, a notification to the parent, a broadcast
// event and a drag all carry untyped words; the sender and the receiver then
// each decide alone what the words hold, and nothing tells them when they
// disagree. Declared once with the types of what it carries, in the header of
// the module that receives it (or, for an event, that broadcasts it), a code
// is sent and read only through its declaration, so both sides read one type
// and a mismatch is a compile error:
//
//   struct PtMissionChoice { uint32_t map; uint32_t option; };
//   inline constexpr FrCode<const PtMissionChoice*> kPtFormEnterMission{76};
//   FrSend(party, kPtFormEnterMission, &choice);             // sender
//   case kPtFormEnterMission.code:                           // receiver
//       const PtMissionChoice* c = FrWParam(kPtFormEnterMission, wparam);
//
// What a word may hold, and how it travels:
// - FrNone: nothing (sent as 0, read as FrNone);
// - an integer or enumeration no wider than the word: by value;
// - float: by its bits;
// - a pointer: by address, for the duration of the call only; a record
//   travels as a pointer to const, an answer buffer as a pointer the
//   receiver writes;
// - EncodedText: game text to decode (the text system's 16-bit words),
//   apart from plain wide strings (const wchar_t*), so a plain text never
//   reaches a control that decodes.
// Codes answer with a word as before: the meaning of the answer is the
// declaration's comment.

struct FrNone {};

// Two words that a control's code reads or answers together ({list, index},
// {min, max}, {caret, anchor}...); the code's declaration says which.
// Pointer-sized, so that either word may hold a handle or a pointer.
struct FrCodePair {
    uintptr_t first;
    uintptr_t second;
};
static_assert(sizeof(FrCodePair) == 2 * sizeof(uintptr_t));

// Encoded game text (text ids and arguments as 16-bit words, ended by 0),
// as the text controls decode it. A plain string must be encoded first: it
// does not convert.
struct EncodedText {
    const uint16_t* words = nullptr;
    constexpr EncodedText() = default;
    constexpr EncodedText(std::nullptr_t) {}
    constexpr EncodedText(const uint16_t* encoded) : words(encoded) {}
    EncodedText(const wchar_t*) = delete;
};

namespace IFrame {

template <class T>
struct Word {
    static_assert(sizeof(T) == 0, "a message word holds FrNone, an integer, an enumeration, float, a pointer or EncodedText");
};

template <>
struct Word<FrNone> {
    static constexpr uintptr_t To(FrNone) { return 0; }
    static constexpr FrNone From(uintptr_t) { return {}; }
};

template <class T>
    requires(std::is_integral_v<T> || std::is_enum_v<T>)
struct Word<T> {
    static_assert(sizeof(T) <= sizeof(uintptr_t), "wider than a message word");
    // Signed values are widened with their sign so that a receiver reading
    // them back at its own width gets the same number.
    static constexpr uintptr_t To(T value) {
        if constexpr (std::is_enum_v<T>)
            return Word<std::underlying_type_t<T>>::To(static_cast<std::underlying_type_t<T>>(value));
        else if constexpr (std::is_signed_v<T>)
            return uintptr_t(intptr_t(value));
        else
            return uintptr_t(value);
    }
    static constexpr T From(uintptr_t word) { return static_cast<T>(word); }
};

template <>
struct Word<float> {
    static uintptr_t To(float value) { return std::bit_cast<uint32_t>(value); }
    static float From(uintptr_t word) { return std::bit_cast<float>(uint32_t(word)); }
};

template <class T>
struct Word<T*> {
    static uintptr_t To(T* pointer) { return reinterpret_cast<uintptr_t>(pointer); }
    static T* From(uintptr_t word) { return reinterpret_cast<T*>(word); }
};

template <>
struct Word<EncodedText> {
    static uintptr_t To(EncodedText text) { return reinterpret_cast<uintptr_t>(text.words); }
    static EncodedText From(uintptr_t word) { return {reinterpret_cast<const uint16_t*>(word)}; }
};

// A word as a sender gives it. A raw message word (uintptr_t) converts only
// to a word declared as uintptr_t: a receiver that relays a word it got
// reads it through its own declaration first, so a pointer or a 64-bit
// word cannot be cut to a narrower type on the way.
template <class T>
struct Arg {
    T value{};
    constexpr Arg() = default;
    template <class U>
        requires(std::is_convertible_v<U, T> &&
                 (!std::is_same_v<std::remove_cvref_t<U>, uintptr_t> || std::is_same_v<T, uintptr_t> ||
                  sizeof(uintptr_t) == sizeof(uint32_t)))
    constexpr Arg(U&& v) : value(static_cast<T>(v)) {}
};

}  // namespace IFrame

// A frame message code (70 and up) sent with FrSend.
template <class W = FrNone, class L = FrNone>
struct FrCode {
    uint32_t code;
};

// A notification a frame gives its parent with FrNotify; the parent reads it
// from the FrNotifyRecord of code 46 (or the frame itself from code 47).
template <class W = FrNone, class L = FrNone>
struct FrNotice {
    uint32_t code;
};

// A broadcast event (70 and up; the client libraries' are 0x10000000 plus a
// number) sent with FrBroadcast.
template <class W = FrNone, class L = FrNone>
struct FrEvent {
    uint32_t code;
};

// A drag's kind and the record its data holds (copied for the drag's life).
template <class T>
struct FrDragKind {
    static_assert(std::is_trivially_copyable_v<T>, "drag data is copied");
    uint32_t type;
};

// A drag whose data word is the value itself, nothing copied: an id (an
// integer or enumeration), or FrNone for a drag that carries nothing.
template <class T>
struct FrDragWord {
    static_assert(std::is_same_v<T, FrNone> || std::is_integral_v<T> || std::is_enum_v<T>,
                  "a drag word holds FrNone, an integer or an enumeration; a record is an FrDragKind");
    uint32_t type;
};

template <class W, class L>
uintptr_t FrSend(HFrame frame, FrCode<W, L> code, std::type_identity_t<IFrame::Arg<W>> w = {},
                 std::type_identity_t<IFrame::Arg<L>> l = {}) {
    return FrSendMessage(frame, code.code, IFrame::Word<W>::To(w.value), IFrame::Word<L>::To(l.value));
}

template <class W, class L>
uintptr_t FrNotify(HFrame frame, FrNotice<W, L> notice, std::type_identity_t<IFrame::Arg<W>> w = {},
                   std::type_identity_t<IFrame::Arg<L>> l = {}) {
    return FrNotifyParent(frame, notice.code, IFrame::Word<W>::To(w.value), IFrame::Word<L>::To(l.value));
}

template <class W, class L>
void FrBroadcast(FrEvent<W, L> event, std::type_identity_t<W> w = {}, std::type_identity_t<L> l = {}) {
    FrBroadcast(event.code, IFrame::Word<W>::To(w), IFrame::Word<L>::To(l));
}

// An event handed to one frame as a message of the event's code, as the
// broadcast would hand it: for a receiver that registered after the
// broadcast began, or a window that passes its own record to its children.
template <class W, class L>
void FrSendEvent(HFrame frame, FrEvent<W, L> event, std::type_identity_t<W> w = {}, std::type_identity_t<L> l = {}) {
    FrSendMessage(frame, event.code, IFrame::Word<W>::To(w), IFrame::Word<L>::To(l));
}

// Codes that answer through a word the sender owns: the word starts as a
// value-initialised T, and its final value is returned.
template <class T>
T FrAsk(HFrame frame, FrCode<FrNone, T*> code) {
    T answer{};
    FrSend(frame, code, {}, &answer);
    return answer;
}
template <class W, class T>
    requires(!std::is_same_v<W, FrNone>)
T FrAsk(HFrame frame, FrCode<W, T*> code, std::type_identity_t<IFrame::Arg<W>> w) {
    T answer{};
    FrSend(frame, code, w, &answer);
    return answer;
}
template <class T>
T FrAsk(HFrame frame, FrCode<T*> code) {
    T answer{};
    FrSend(frame, code, &answer);
    return answer;
}

// A broadcast through a module's replaceable sender (FrBroadcast itself, or
// a test's recorder in its place), typed as FrBroadcast is.
using FrBroadcastFn = void (*)(uint32_t code, uintptr_t wparam, uintptr_t lparam);
template <class W, class L>
void FrBroadcastVia(FrBroadcastFn send, FrEvent<W, L> event, std::type_identity_t<W> w = {},
                    std::type_identity_t<L> l = {}) {
    send(event.code, IFrame::Word<W>::To(w), IFrame::Word<L>::To(l));
}

template <class W, class L>
void FrRegisterBroadcast(HFrame frame, FrEvent<W, L> event) { FrRegisterBroadcast(frame, event.code); }
template <class W, class L>
void FrUnregisterBroadcast(HFrame frame, FrEvent<W, L> event) { FrUnregisterBroadcast(frame, event.code); }
template <class W, class L>
void FrRegisterBroadcast(FrReceiver receiver, FrEvent<W, L> event) { FrRegisterBroadcast(receiver, event.code); }
template <class W, class L>
void FrUnregisterBroadcast(FrReceiver receiver, FrEvent<W, L> event) { FrUnregisterBroadcast(receiver, event.code); }

// What a receiver reads from its words: FrWParam(kCode, wparam).
template <class W, class L>
W FrWParam(FrCode<W, L>, uintptr_t wparam) { return IFrame::Word<W>::From(wparam); }
template <class W, class L>
L FrLParam(FrCode<W, L>, uintptr_t lparam) { return IFrame::Word<L>::From(lparam); }
template <class W, class L>
W FrWParam(FrEvent<W, L>, uintptr_t wparam) { return IFrame::Word<W>::From(wparam); }
template <class W, class L>
L FrLParam(FrEvent<W, L>, uintptr_t lparam) { return IFrame::Word<L>::From(lparam); }
// A notification's words, from the record the parent gets (code 46 or 47's
// FrNotifyRecord, or a control's record that passes a child's notification
// on with its words).
template <class W, class L, class R>
W FrWParam(FrNotice<W, L>, const R* record) { return IFrame::Word<W>::From(record->wparam); }
template <class W, class L, class R>
L FrLParam(FrNotice<W, L>, const R* record) { return IFrame::Word<L>::From(record->lparam); }

template <class T>
void FrDragBegin(HFrame source, uint32_t button, uint32_t flags, FrDragKind<T> kind, const T& data) {
    FrDragBegin(source, button, flags, kind.type, &data, sizeof(T));
}

// The drag's data when the drag is of this kind, else null: a target reads
// only the kinds it knows.
template <class T>
const T* FrDragData(FrDragKind<T> kind, const FrDragMsg* drag) {
    ASSERT(drag);
    if (drag->type != kind.type)
        return nullptr;
    return static_cast<const T*>(drag->data);
}

template <class T>
void FrDragBegin(HFrame source, uint32_t button, uint32_t flags, FrDragWord<T> kind,
                 std::type_identity_t<IFrame::Arg<T>> value = {}) {
    FrDragBegin(source, button, flags, kind.type, reinterpret_cast<const void*>(IFrame::Word<T>::To(value.value)), 0);
}

// The drag's value when the drag is of this kind, else nothing.
template <class T>
std::optional<T> FrDragData(FrDragWord<T> kind, const FrDragMsg* drag) {
    ASSERT(drag);
    if (drag->type != kind.type)
        return std::nullopt;
    return IFrame::Word<T>::From(reinterpret_cast<uintptr_t>(drag->data));
}

// Code 40's answer word, which the drop target writes (preset 0; nonzero
// takes the drop); null when the sender gave none, as a hand-made code 40
// may. Codes 36 to 38 carry the answer's value in the same field instead.
inline uint32_t* FrDragAnswerWord(const FrDragMsg* drag) {
    ASSERT(drag);
    return IFrame::Word<uint32_t*>::From(drag->answer);
}

// A drop target's answer to code 40: nonzero takes the drop.
inline void FrDragAnswer(const FrDragMsg* drag, uint32_t answer) {
    uint32_t* word = FrDragAnswerWord(drag);
    ASSERT(word);
    *word = answer;
}

// Whether the drag is of the kind, for a target that reads no data.
template <class K>
bool FrDragIs(K kind, const FrDragMsg* drag) {
    ASSERT(drag);
    return drag->type == kind.type;
}
