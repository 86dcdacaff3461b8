/*
 * Checks how key presses, characters, focus changes and input-method events reach frames, using
 * the FrInput fixture's recorder. Each test builds frames with Make, adds key or character
 * registrations, sends events through KeyDown, KeyUp, Char or a direct FrOnInputEvent call, and
 * compares the recorded codes as text. Each entry's letter is the recorder name of the receiving
 * procedure. Code 30 is a delivered press, 32 a release and 3 a character. Code 31 is a focus
 * change whose wparam is 0 for the frame losing it and 1 for the one gaining it. The key map
 * belongs to the process, so the fixture puts back the identity map after every test.
 */
#include "FrCodes.h"
#include "FrInputTest.h"

namespace {

using namespace FrTest;

constexpr uint32_t kKeyA = 60;  // an ordinary letter key
constexpr uint32_t kKeyB = 61;
constexpr uint32_t kKeyEnter = 20;
constexpr uint32_t kKeyF5 = 36;
// Flag word passed with KeyDown to mark an auto-repeat; it reaches the procedure unchanged in the
// key record's repeat field, as the repeat test checks.
constexpr uint32_t kRepeat = 0x4000;

class FrKey : public FrInput {
protected:
    void TearDown() override {
        // The key map belongs to the process: back to n = n for the next test.
        uint32_t map[kFrKeyMapCount];
        for (uint32_t n = 0; n < kFrKeyMapCount; ++n)
            map[n] = n;
        FrSetKeyMap(kFrKeyMapCount, map);
        FrInput::TearDown();
    }
    // Only character, press, focus and release codes count, so the mouse and input-method codes
    // the recorder also keeps never change the expected strings.
    std::string Keys() const { return Seq({3, 30, 31, 32}); }
};

// With no focus frame and no registration a press reaches nobody, and a release of a key that
// never went down is dropped too rather than delivered anywhere.
TEST_F(FrKey, WithoutFocusOrRegistrationAKeyReachesNobody) {
    Make(0, {100, 100, 300, 300});
    got.clear();
    KeyDown(kKeyA);
    KeyUp(kKeyA);
    KeyUp(kKeyB);  // never went down
    EXPECT_EQ("", Keys());
}

TEST_F(FrKey, RegistrationsAgainstTheFocusFrame) {
    static const struct {
        uint32_t key;
        uint32_t flags;
        char winner;
    } kCases[] = {
        {kKeyF5, 0, 'W'},        // a function key goes to the registration
        {kKeyA, 0, 'P'},         // an ordinary one stays with the focus
        {kKeyA, kFrKeyPreferred, 'W'},
        {kKeyB, kFrKeyAnyModifiers, 'P'},
    };
    // Each case builds a fresh focused frame with P and a registering window with W, so the winner
    // letter says who took the press; kFrKeyAnyModifiers alone does not take an ordinary key from
    // the focus.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.key << " flags " << c.flags);
        HFrame edit = Make(0, {100, 100, 300, 300});
        HFrame window = Make(0, {400, 100, 600, 300}, kFrStyleWindow, W);
        FrKeyRegister(window, c.key, c.flags);
        ASSERT_EQ(1, FrSetFocus(edit));
        got.clear();
        KeyDown(c.key);
        KeyUp(c.key);
        // The release must go to the same procedure as the press, e.g. "W30 W32" for the
        // function-key case.
        std::string expected = std::string(1, c.winner) + "30 " + std::string(1, c.winner) + "32";
        EXPECT_EQ(expected, Keys());
        // Exactly one press and one release, which also guards the [0] index below; the delivered
        // code equals the pressed one because the key map is the identity here.
        ASSERT_EQ(2u, With(30).size() + With(32).size());
        EXPECT_EQ(c.key, With(30)[0].key.code);
        // Both frames go so the next case starts with no registration and no focus left over.
        FrDestroy(window);
        FrDestroy(edit);
    }
}

// Without kFrKeyAnyModifiers the held modifiers must equal the set the flags ask for, not merely
// contain it: an Alt registration fails with Alt and Ctrl held. A modifier key implies its own
// bit, so kFrKeyShift fires with Shift alone, while Shift plus Alt also needs kFrKeyNeedAlt.
TEST_F(FrKey, ModifiersMustMatchExactly) {
    static const struct {
        uint32_t key;
        uint32_t flags;
        uint32_t modifiers;
        bool fires;
    } kCases[] = {
        {kKeyA, kFrKeyNeedAlt, kEvtModAlt, true},
        {kKeyA, kFrKeyNeedAlt, kEvtModAlt | kEvtModCtrl, false},
        {kKeyA, kFrKeyNeedAlt, 0, false},
        {kKeyA, 0, 0, true},
        {kKeyA, 0, kEvtModShift, false},
        {kKeyA, kFrKeyNeedCtrl | kFrKeyNeedShift, kEvtModCtrl | kEvtModShift, true},
        {kKeyA, kFrKeyNeedShift, kEvtModShift, true},
        {kKeyA, kFrKeyAnyModifiers, kEvtModShift | kEvtModAlt, true},
        // A modifier key needs its own bit.
        {kFrKeyAlt, 0, kEvtModAlt, true},
        {kFrKeyAlt, 0, 0, false},
        {kFrKeyCtrl, 0, kEvtModCtrl, true},
        {kFrKeyShift, 0, kEvtModShift, true},
        {kFrKeyShift, 0, kEvtModShift | kEvtModAlt, false},
        {kFrKeyShift, kFrKeyNeedAlt, kEvtModShift | kEvtModAlt, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.key << " flags " << c.flags << " mods " << c.modifiers);
        HFrame f = Make(0, {100, 100, 300, 300});
        FrKeyRegister(f, c.key, c.flags);
        got.clear();
        KeyDown(c.key, 0, c.modifiers);
        KeyUp(c.key, c.modifiers);
        // No frame has the focus, so a registration that does not match leaves the events with
        // nobody and the string stays empty.
        EXPECT_EQ(c.fires ? "P30 P32" : "", Keys());
        FrDestroy(f);
    }
}

// Without a focus frame between them: 0x4 loses to a registration
// without it even when drawn above it; else the one drawn above wins;
// 0x1 beats both.
TEST_F(FrKey, ChoosingBetweenRegistrations) {
    static const struct {
        uint32_t lowerFlags;
        uint32_t upperFlags;
        char winner;
    } kCases[] = {
        {0, kFrKeyAnyModifiers, 'P'},
        {kFrKeyAnyModifiers, 0, 'Q'},
        {0, 0, 'Q'},
        {kFrKeyPreferred, 0, 'P'},
        {kFrKeyPreferred | kFrKeyAnyModifiers, 0, 'P'},
    };
    // upper is created after lower on the same rectangle, which puts it above; with both plain Q
    // wins, while kFrKeyPreferred on lower wins even with kFrKeyAnyModifiers also set.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.lowerFlags << " " << c.upperFlags);
        HFrame lower = Make(0, {100, 100, 300, 300});
        HFrame upper = Make(0, {100, 100, 300, 300}, 0, Q);
        FrKeyRegister(lower, kKeyA, c.lowerFlags);
        FrKeyRegister(upper, kKeyA, c.upperFlags);
        got.clear();
        KeyDown(kKeyA);
        KeyUp(kKeyA);
        EXPECT_EQ(std::string(1, c.winner) + "30 " + std::string(1, c.winner) + "32", Keys());
        FrDestroy(upper);
        FrDestroy(lower);
    }
}

TEST_F(FrKey, RegistrationsAreKeptOnceAndRemovedByFlags) {
    HFrame f = Make(0, {100, 100, 300, 300});
    FrKeyRegister(f, kKeyA, 0);
    FrKeyRegister(f, kKeyA, 0);  // the same again: still one
    // Other modifier flags make a separate entry, so in the first round a plain press and an Alt
    // press each reach P once.
    FrKeyRegister(f, kKeyA, kFrKeyNeedAlt);
    got.clear();
    KeyDown(kKeyA);
    KeyUp(kKeyA);
    KeyDown(kKeyA, 0, kEvtModAlt);
    KeyUp(kKeyA);
    EXPECT_EQ("P30 P32 P30 P32", Keys());
    // Removal matches the flags: dropping the plain entry leaves the Alt one, so only the Alt
    // press is delivered next.
    FrKeyUnregister(f, kKeyA, 0);
    got.clear();
    KeyDown(kKeyA);
    KeyUp(kKeyA);
    KeyDown(kKeyA, 0, kEvtModAlt);
    KeyUp(kKeyA);
    EXPECT_EQ("P30 P32", Keys());
    // 0x4 replaces the others of the code, and a plain one added later is
    // absorbed by it.
    FrKeyRegister(f, kKeyA, kFrKeyAnyModifiers);
    FrKeyRegister(f, kKeyA, 0);
    // Removing the kFrKeyAnyModifiers entry takes the absorbed plain one with it, so neither the
    // plain nor the Alt press is delivered.
    FrKeyUnregister(f, kKeyA, kFrKeyAnyModifiers);
    got.clear();
    KeyDown(kKeyA);
    KeyUp(kKeyA);
    KeyDown(kKeyA, 0, kEvtModAlt);
    KeyUp(kKeyA);
    EXPECT_EQ("", Keys());
    FrKeyRegister(f, kKeyB, 0);
    FrCharRegister(f, 0);
    // FrKeyUnregisterAll clears the character registration too: the key goes nowhere and Char
    // reports the event as not stopped.
    FrKeyUnregisterAll(f);
    got.clear();
    KeyDown(kKeyB);
    KeyUp(kKeyB);
    EXPECT_FALSE(Char(kEvtChar, 'x'));
    EXPECT_EQ("", Keys());
}

// Enter is mapped to action 141 and only the action is registered; the frame gets 141 as the key
// code on both press and release, not the physical Enter code.
TEST_F(FrKey, ARemappedKeyReachesItsActionsFrame) {
    uint32_t map[kFrKeyMapCount];
    FrGetKeyMap(kFrKeyMapCount, map);
    map[kKeyEnter] = 141;
    FrSetKeyMap(kFrKeyMapCount, map);
    HFrame edit = Make(0, {100, 100, 300, 300});
    HFrame r = Make(0, {400, 100, 600, 300}, 0, Q);
    FrKeyRegister(r, 141, kFrKeyPreferred);
    ASSERT_EQ(1, FrSetFocus(edit));
    got.clear();
    KeyDown(kKeyEnter);
    // Dropping the focus between press and release yields P31:0, but the release still goes to Q,
    // which took the press.
    ASSERT_EQ(1, FrSetFocus(0));
    KeyUp(kKeyEnter);
    EXPECT_EQ("Q30 P31:0 Q32", Keys());
    EXPECT_EQ(141u, With(30)[0].key.code);
    EXPECT_EQ(141u, With(32)[0].key.code);
}

TEST_F(FrKey, ReleasesFollowThePressAndRepeatsFollowTheFocus) {
    HFrame one = Make(0, {100, 100, 300, 300});
    HFrame two = Make(0, {400, 100, 600, 300}, 0, Q);
    HFrame hot = Make(0, {700, 100, 800, 300}, 0, C);
    ASSERT_EQ(1, FrSetFocus(one));
    got.clear();
    KeyDown(kKeyA);
    ASSERT_EQ(1, FrSetFocus(two));
    // After the focus moves to two, a plain second press of the held key is dropped, a repeat goes
    // to the new focus Q, and the release still goes to P, which took the first press.
    KeyDown(kKeyA);            // a second down without the repeat flag
    KeyDown(kKeyA, kRepeat);   // a repeat reaches the focus frame
    KeyUp(kKeyA);
    EXPECT_EQ("P30 P31:0 Q31:1 Q30 P32", Keys());
    // The second recorded press is Q's repeat, carrying the flag it was sent with.
    EXPECT_EQ(kRepeat, With(30)[1].key.repeat);
    // A preferred registration gets repeats only with 0x10.
    static const struct {
        uint32_t flags;
        const char* seq;
    } kCases[] = {{kFrKeyPreferred, "C30 C32"}, {kFrKeyPreferred | kFrKeyRepeats, "C30 C30 C32"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        // Each case starts from no registration on hot so the previous case's flags do not linger.
        FrKeyUnregisterAll(hot);
        FrKeyRegister(hot, kKeyB, c.flags);
        got.clear();
        KeyDown(kKeyB);
        KeyDown(kKeyB, kRepeat);
        KeyUp(kKeyB);
        // Without kFrKeyRepeats the repeat is swallowed rather than passed to the focus frame two,
        // since no Q30 appears.
        EXPECT_EQ(c.seq, Keys());
    }
}

TEST_F(FrKey, ModalScopesHoldTheKeysAndGiveTheFocusBack) {
    HFrame edit = Make(0, {100, 100, 300, 300});
    HFrame window = Make(0, {400, 100, 600, 300}, kFrStyleWindow, W);
    FrKeyRegister(window, kKeyF5, 0);
    ASSERT_EQ(1, FrSetFocus(edit));
    got.clear();
    // Creating a modal frame clears the focus (P31:0) and keys are then looked for only inside it:
    // F5 passes over the outside window's registration to the focused field C, the dialog's
    // preferred registration takes B, and A goes to C.
    HFrame dialog = Make(0, {200, 200, 800, 800}, kFrStyleModal, Q);
    EXPECT_EQ(0u, FrGetFocus());
    HFrame field = Make(dialog, {10, 10, 100, 100}, 0, C);
    FrKeyRegister(dialog, kKeyB, kFrKeyPreferred);
    ASSERT_EQ(1, FrSetFocus(field));
    KeyDown(kKeyF5);  // the window outside the dialog is not eligible
    KeyUp(kKeyF5);
    KeyDown(kKeyB);   // a registration inside it is
    KeyUp(kKeyB);
    KeyDown(kKeyA);
    KeyUp(kKeyA);
    // Destroying the dialog tells the field first and gives the focus back to the frame that held
    // it before, after which F5 again reaches the window.
    FrDestroy(dialog);
    EXPECT_EQ(edit, FrGetFocus());
    EXPECT_EQ("P31:0 C31:1 C30 C32 Q30 Q32 C30 C32 C31:0 P31:1", Keys());
    got.clear();
    KeyDown(kKeyF5);
    KeyUp(kKeyF5);
    EXPECT_EQ("W30 W32", Keys());
}

TEST_F(FrKey, TheSavedFocusThatIsGoneStaysNone) {
    HFrame edit = Make(0, {100, 100, 300, 300});
    ASSERT_EQ(1, FrSetFocus(edit));
    HFrame dialog = Make(0, {200, 200, 800, 800}, kFrStyleModal, Q);
    FrDestroy(edit);
    HFrame field = Make(dialog, {10, 10, 100, 100}, 0, C);
    ASSERT_EQ(1, FrSetFocus(field));
    // The frame focused before the modal scope was destroyed meanwhile, so closing the scope
    // leaves no focus instead of restoring a gone handle.
    FrDestroy(dialog);
    EXPECT_EQ(0u, FrGetFocus());
}

TEST_F(FrKey, FindKeyActionListsEveryBoundKeyInOrder) {
    uint32_t map[kFrKeyMapCount];
    FrGetKeyMap(kFrKeyMapCount, map);
    map[99] = 200;
    map[5] = 200;
    map[116] = 200;
    map[20] = 200;
    FrSetKeyMap(kFrKeyMapCount, map);
    std::vector<uint32_t> keys;
    uint32_t position = 0, key = 0;
    // Each call resumes at position, writes the next key whose map entry equals the action and
    // moves position past it; keys come in ascending order, 5, 20, 99, 116, leaving position at
    // 117.
    while (FrFindKeyAction(200, &position, &key))
        keys.push_back(key);
    EXPECT_EQ((std::vector<uint32_t>{5, 20, 99, 116}), keys);
    EXPECT_EQ(117u, position);
    position = 200;
    // Starting at 200 finds nothing and returns 0.
    EXPECT_EQ(0, FrFindKeyAction(200, &position, &key));
    // A key whose entry is its own code is found under that code.
    position = 0;
    ASSERT_EQ(1, FrFindKeyAction(7, &position, &key));
    EXPECT_EQ(7u, key);
}

TEST_F(FrKey, CharactersGoToARegistrationOrToTheFocusHoldingAKey) {
    HFrame edit = Make(0, {100, 100, 300, 300});
    HFrame chat = Make(0, {400, 100, 600, 300}, 0, Q);
    ASSERT_EQ(1, FrSetFocus(edit));
    got.clear();
    // With no character registration a character goes to the focus frame only while a key is held
    // there; delivery to the focus never stops the event, so Char returns false.
    EXPECT_FALSE(Char(kEvtChar, 'a'));       // the focus holds no key
    KeyDown(kKeyA);
    EXPECT_FALSE(Char(kEvtChar, 'b'));       // now it does
    KeyUp(kKeyA);
    EXPECT_FALSE(Char(kEvtImeChar, 'c'));    // event 18 needs no key
    EXPECT_EQ("P30 P3 P32 P3", Keys());
    EXPECT_EQ(uint32_t('b'), With(3)[0].character.character);
    EXPECT_EQ(uint32_t('c'), With(3)[1].character.character);
    static const struct {
        uint32_t flags;
        uint32_t repeat;
        const char* seq;
    } kCases[] = {{0, 0, "Q3"}, {0, kRepeat, ""}, {kFrKeyRepeats, kRepeat, "Q3"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.flags << " " << c.repeat);
        // Registering again replaces the earlier flags on chat: the third case gets the repeat the
        // second dropped.
        FrCharRegister(chat, c.flags);
        got.clear();
        KeyDown(kKeyA);
        got.clear();
        // A registration stops the event even when it drops a repeat, so Char returns true in all
        // three cases.
        EXPECT_TRUE(Char(kEvtChar, 'd', c.repeat));  // consumed either way
        KeyUp(kKeyA);
        EXPECT_EQ(c.seq, Seq({3}));
    }
    // With the registration gone, characters return to the focus frame holding A, unstopped.
    FrCharUnregister(chat);
    KeyDown(kKeyA);
    got.clear();
    EXPECT_FALSE(Char(kEvtChar, 'e'));
    EXPECT_EQ("P3", Seq({3}));
    KeyUp(kKeyA);
}

TEST_F(FrKey, SetFocusRefusesWhatCannotTakeItAndTellsTheOldFirst) {
    HFrame a = Make(0, {100, 100, 300, 300});
    HFrame b = Make(0, {400, 100, 600, 300}, 0, Q);
    HFrame hidden = Make(0, {400, 100, 600, 300}, kFrStyleHidden, C);
    HFrame underHidden = Make(hidden, {0, 0, 10, 10}, 0, X);
    ASSERT_EQ(1, FrSetFocus(a));
    EXPECT_EQ(1, FrIsFocusable(b));
    EXPECT_EQ(0, FrIsFocusable(hidden));
    EXPECT_EQ(0, FrIsFocusable(underHidden));
    got.clear();
    // A refused call returns 0 and sends nothing; a hidden frame and its descendants are not
    // focusable, and setting the current focus again returns 1 without any code.
    EXPECT_EQ(0, FrSetFocus(hidden));
    EXPECT_EQ(0, FrSetFocus(underHidden));
    EXPECT_EQ(a, FrGetFocus());
    EXPECT_EQ(1, FrSetFocus(a));
    EXPECT_EQ("", Keys());
    EXPECT_EQ(1, FrSetFocus(b));
    // The losing frame is told before the gaining one, and kFrStateFocus moves from a's state to
    // b's.
    EXPECT_EQ("P31:0 Q31:1", Keys());
    EXPECT_EQ(0u, FrGetRecord(a)->state & kFrStateFocus);
    EXPECT_NE(0u, FrGetRecord(b)->state & kFrStateFocus);
    // The focus frame becoming hidden loses the focus.
    got.clear();
    // Hiding b through a state update drops the focus to none and tells only b.
    FrStateUpdate(FrGetRecord(b), kFrStateHidden, 0, 0);
    EXPECT_EQ(0u, FrGetFocus());
    EXPECT_EQ("Q31:0", Keys());
}

TEST_F(FrKey, AFrameThatGoesReleasesItsKeys) {
    HFrame a = Make(0, {100, 100, 300, 300});
    ASSERT_EQ(1, FrSetFocus(a));
    KeyDown(kKeyA, 0, kEvtModShift);
    got.clear();
    // Disabling a frame that holds a pressed key sends it a release at once, with modifiers 0
    // although Shift was held at the press.
    FrStateUpdate(FrGetRecord(a), kFrStateDisabled, 0, 0);
    EXPECT_EQ("P32", Keys());
    EXPECT_EQ(kKeyA, With(32)[0].key.code);
    EXPECT_EQ(0u, With(32)[0].key.modifiers);
    // The physical release is not delivered again: got was not cleared and still holds only the
    // synthesised release.
    KeyUp(kKeyA);
    EXPECT_EQ("P32", Keys());
    // Disabled, the focus frame takes no keys.
    KeyDown(kKeyB);
    KeyUp(kKeyB);
    EXPECT_EQ("P32", Keys());
    // The third argument clears the disabled bit, enabling a again.
    FrStateUpdate(FrGetRecord(a), 0, kFrStateDisabled, 0);
    KeyDown(kKeyB);
    got.clear();
    // Destroying a while B is held sends the release before the focus loss and leaves no focus, so
    // the final KeyUp reaches nobody.
    FrDestroy(a);
    EXPECT_EQ("P32 P31:0", Keys());
    EXPECT_EQ(0u, FrGetFocus());
    KeyUp(kKeyB);
}

TEST_F(FrKey, InputMethodEventsReachTheFocusFrame) {
    HFrame a = Make(0, {100, 100, 300, 300});
    uint8_t block[64];
    // Each byte holds its own offset, so a word's expected value shows where in the payload it was
    // read, e.g. word 7 spans bytes 28 to 31.
    for (uint32_t i = 0; i < sizeof block; ++i)
        block[i] = uint8_t(i);
    auto words = [&](std::initializer_list<uint32_t> w) {
        uint32_t i = 0;
        for (uint32_t v : w)
            memcpy(block + 4 * i++, &v, 4);
    };
    // A size of 0 sends a null payload.
    auto send = [&](uint32_t kind, uint32_t size) {
        EvtInfo info = {0, kind, size, nullptr, nullptr};
        FrOnInputEvent(&info, size ? block : nullptr);
    };
    // Without a focus frame nothing is sent.
    got.clear();
    send(kEvtImeCandidatesClosed, 0);
    EXPECT_EQ("", Seq());
    ASSERT_EQ(1, FrSetFocus(a));
    static const struct {
        uint32_t kind;
        uint32_t code;
    } kSimple[] = {{kEvtImeCandidatesClosed, 23}, {kEvtImeReadingClosed, 26}};
    for (const auto& c : kSimple) {
        SCOPED_TRACE(c.kind);
        got.clear();
        send(c.kind, 0);
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(c.code, got[0].code);
        EXPECT_EQ(0u, got[0].wparam);
    }
    // Candidate lists: eight words, then the strings.
    static const uint32_t kListKinds[][2] = {{kEvtImeCandidates, 22}, {kEvtImeCandidatesChanged, 24}};
    for (const auto& c : kListKinds) {
        SCOPED_TRACE(c[0]);
        // The list message's eight words are the payload's first 32 bytes and its rest points into
        // the payload itself at offset 32; the empty record pushed proves one delivery.
        s_behaviour[0].hook = [&, c](const FrMessage* m, uintptr_t w, uintptr_t) {
            if (m->code != c[1])
                return;
            auto* msg = reinterpret_cast<const FrImeListMsg*>(w);
            EXPECT_EQ(0x03020100u, msg->words[0]);
            EXPECT_EQ(0x1f1e1d1cu, msg->words[7]);
            EXPECT_EQ(block + 32, msg->rest);
            got.push_back({});
        };
        got.clear();
        send(c[0], 40);
        EXPECT_EQ(1u, got.size());
    }
    // Mode: words 1 and 2.
    words({9, 4, 3});
    // Each message's view of the words written for its case is checked, and every code is
    // recorded, so each case expects exactly one.
    s_behaviour[0].hook = [&](const FrMessage* m, uintptr_t w, uintptr_t) {
        if (m->code == kFrCodeImeModeEvent.code) {
            auto* msg = reinterpret_cast<const FrImeModeMsg*>(w);
            EXPECT_EQ(4u, msg->word1);
            EXPECT_EQ(3u, msg->mode);
        }
        if (m->code == kFrCodeImeState.code) {
            auto* msg = reinterpret_cast<const FrImeStateMsg*>(w);
            EXPECT_EQ(9u, msg->words[0]);
            EXPECT_EQ(3u, msg->words[2]);
        }
        if (m->code == kFrCodeImeReading.code) {
            auto* msg = reinterpret_cast<const FrImeReadingMsg*>(w);
            EXPECT_EQ(2u, msg->words[1]);
            EXPECT_EQ(block + 16, msg->rest);
        }
        if (m->code == kFrCodeImeComposition.code) {
            auto* msg = reinterpret_cast<const FrImeCompositionMsg*>(w);
            EXPECT_EQ(7u, msg->words[0]);
            EXPECT_EQ(reinterpret_cast<const uint16_t*>(block + 36), msg->text);
            EXPECT_EQ(3u, msg->length);
            EXPECT_EQ(block + 42, msg->second);
            EXPECT_EQ(1u, msg->clauseCount);
        }
        Got g = {};
        g.code = m->code;
        g.wparam = w;
        got.push_back(g);
    };
    // A reading whose four words are all zero arrives as code 26, like a closed reading; the
    // composition payload is nine words, then 6 text bytes as three 16-bit units at offset 36,
    // then clause data at 42.
    static const struct {
        uint32_t kind;
        std::vector<uint32_t> words;
        uint32_t size;
        uint32_t code;
    } kCases[] = {
        {kEvtImeMode, {9, 4, 3}, 12, 25},
        {kEvtImeState, {9, 4, 3}, 12, 28},
        {kEvtImeReading, {0, 2, 0, 8}, 24, 27},
        {kEvtImeReading, {0, 0, 0, 0}, 16, 26},
        // Lead, start, end, caret, active, flag, one clause, 6 text bytes, 8 clause bytes.
        {kEvtImeComposition, {7, 0, 3, 3, 1, 0, 1, 6, 8}, 36 + 6 + 8, 29},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.size);
        uint32_t i = 0;
        for (uint32_t v : c.words)
            memcpy(block + 4 * i++, &v, 4);
        got.clear();
        send(c.kind, c.size);
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(c.code, got[0].code);
    }
    // A composition whose counts run past its payload is refused.
    words({7, 0, 3, 3, 1, 0, 1, 60, 8});
    got.clear();
    // A text count of 60 bytes runs past the 14 bytes after the header, so nothing is delivered.
    send(kEvtImeComposition, 36 + 6 + 8);
    EXPECT_EQ(0u, got.size());
}

TEST(FrKeyDeathTest, BrokenInvariants) {
    uint32_t key = 0, position = 0;
    // A null position or key pointer ends the process with exit code 1 and a message naming
    // FrKey.cpp.
    EXPECT_EXIT(FrFindKeyAction(1, nullptr, &key), testing::ExitedWithCode(1), "FrKey.cpp");
    EXPECT_EXIT(FrFindKeyAction(1, &position, nullptr), testing::ExitedWithCode(1), "FrKey.cpp");
}

}  // namespace
