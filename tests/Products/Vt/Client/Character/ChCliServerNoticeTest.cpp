/*
 * Tests the character client's server-notice relays. Each notice becomes one UI event, whose
 * payload the local Decode prints field by field after the event code. The tests also check the
 * single values, lists and bit sets the client keeps in its context for the UI, and the checks
 * that refuse bad texts, out-of-range numbers and oversized lists. A refusal means one log line, a
 * false return and no event. The fixture starts the store recorders and subscribes the decoder to
 * every event these relays can raise, and stops both in reverse order. Case tables compare the
 * exact heard lines per relay.
 */
#include "ChCliNoticeTestSupport.h"
#include "ChCliQuery.h"
#include "ChCliStoreTestSupport.h"
#include "TextApi.h"
#include <functional>

// The server's notices (one UI event each) and the single values, lists and
// bit sets the character client keeps for the UI.

namespace {

using Lines = std::vector<std::string>;
using Notices = ChCliNotices;

// Prefixes a space to the narrowed text. In the expected lines below, an empty alert text shows as
// "(null)".
std::string Text(const wchar_t* text) { return " " + ChCliHeard::Narrow(text); }
// Formats a plain number with its leading space, matching how Notices::Words separates words.
std::string Num(uint32_t v) { return " " + std::to_string(v); }
// What agents say is an encoded string: a string id of the tables.
const wchar_t* Said() {
    static const std::wstring said = reinterpret_cast<const wchar_t*>(TextEncodeString(1643));
    return said.c_str();
}
// Copies the bits of a 32-bit payload word into a float with memcpy, which avoids reading the word
// through a float pointer, then prints it the way Notices::Float prints floats.
std::string FloatOf(uint32_t bits) {
    float f;
    memcpy(&f, &bits, sizeof f);
    return " " + Notices::Float(f);
}

// Maps each subscribed code to its payload layout. Some payloads are a bare text pointer. Others
// are a struct printed field by field. Some are an array of two or three words. Shake-at-point and
// tint arrays mix in float bits. Events without a payload print "" and show " ?" if one appears.
// The three stylist codes are consecutive, so they are matched as code, code + 1 and code + 2. Any
// other code prints " ?".
std::string Decode(uint32_t code, uintptr_t payload) {
    auto words = reinterpret_cast<const uint32_t*>(payload);
    switch (code) {
    case kChCliEventAccountNotice.code:
        return Text(reinterpret_cast<const wchar_t*>(payload));
    case kChCliEventBanner.code: {
        auto* e = reinterpret_cast<const ChCliBannerEvent*>(payload);
        return Text(e->title) + Text(e->subtitle) + Num(e->subtitleShown) + " " + Notices::Float(e->seconds) + Num(e->value);
    }
    case kChCliEventCameraShake.code:
    case kChCliEventValuePair.code:
    case kChCliEventTaggedValue.code:
    case kChCliEventFeatBoard.code:
        return Notices::Words(words, 2);
    case kAvEventShake.code:
    case kChCliEventUnreadNotice.code:
    case kChCliEventAccountStorage.code:
        return Notices::Words(words, 3);
    case kChCliEventShakeAtPoint.code:
        return Notices::Words(words, 2) + FloatOf(words[2]) + FloatOf(words[3]) + Num(words[4]) + Num(words[5]);
    case kChCliEventTint.code:
        return Num(words[0]) + FloatOf(words[1]) + Num(words[2]) + Num(words[3]);
    case kChCliEventAgentReward.code:
    case kChCliEventEffectBit.code: {
        // The item-notice layout prints zero, count, then four item words. With everything zero,
        // the expected line shows "null" in place of the four words.
        auto* n = reinterpret_cast<const ChCliItemNotice*>(payload);
        return Num(n->zero) + Num(n->count) + Notices::Words(n->item, 4);
    }
    case kChCliEventHint.code: {
        auto* e = reinterpret_cast<const ChCliHintEvent*>(payload);
        return " " + ChCliHeard::Hex(e->id) + Text(reinterpret_cast<const wchar_t*>(e->text)) + Num(e->texture) + Num(e->ms) + Num(e->kind);
    }
    case kChCliEventHintGone.code:
    case kChCliEventAutoTourn.code:
    case kChCliEventPartyValue.code:
    case kSkillEventBarChanged.code:
        return Notices::Words(words, 1);
    case kChCliEventNpcNotice.code: {
        auto* f = reinterpret_cast<const ChCliNpcNoticeFields*>(payload);
        return Num(f->value8) + Text(f->text) + Num(f->a) + Num(f->b);
    }
    case kChCliEventSpeech.code: {
        auto* e = reinterpret_cast<const ChCliSpeechEvent*>(payload);
        return Num(e->agent) + Text(e->name) + Text(e->text) + Num(e->zero) + Num(e->value8);
    }
    case kChCliEventAgentText.code: {
        auto* e = reinterpret_cast<const ChCliAgentTextEvent*>(payload);
        return Num(e->agent) + Text(e->text) + Num(e->zero[0]) + Num(e->zero[1]);
    }
    case kChCliEventScoreSummary.code: {
        auto* e = reinterpret_cast<const ChCliScoreSummaryEvent*>(payload);
        return Num(e->a) + Text(e->t1) + Num(e->b) + Text(e->t2) + Num(e->c);
    }
    case kChCliEventVote.code: {
        auto* e = reinterpret_cast<const ChCliVoteEvent*>(payload);
        return Num(e->value8) + Text(e->text);
    }
    case kChCliEventWeaponSet.code: {
        auto* e = reinterpret_cast<const ChCliWeaponSetEvent*>(payload);
        return Text(e->name) + Num(e->value);
    }
    case kChCliEventPrefsChanged.code:
        // This event's payload is a number itself, not a pointer, so it is printed directly.
        return Num(uint32_t(payload));
    case kChCliEventStylist.code:
    case kChCliEventStylist.code + 1:
    case kChCliEventStylist.code + 2:
    case kChCliEventCaptureEnded.code:
    case kChCliEventWeaponSetsCleared.code:
        return payload ? " ?" : "";
    }
    return " ?";
}

class ChCliServerNoticeTest : public ChCliTest {
protected:
    // Subscribes the decoder to exactly the events these relays raise. The order of the list has
    // no effect on the lines heard.
    void SetUp() override {
        ChCliTest::SetUp();
        ChCliStores::Start();
        Notices::Start({kChCliEventAccountNotice.code, kChCliEventBanner.code, kChCliEventCameraShake.code, kAvEventShake.code,
                        kChCliEventShakeAtPoint.code, kChCliEventTint.code, kChCliEventAgentReward.code, kChCliEventHint.code,
                        kChCliEventHintGone.code, kChCliEventNpcNotice.code, kChCliEventAccountStorage.code,
                        kChCliEventAutoTourn.code, kChCliEventFeatBoard.code, kChCliEventStylist.code,
                        kChCliEventStylist.code + 1, kChCliEventStylist.code + 2, kChCliEventSpeech.code,
                        kChCliEventAgentText.code, kChCliEventUnreadNotice.code, kChCliEventScoreSummary.code, kChCliEventCaptureEnded.code,
                        kChCliEventVote.code, kChCliEventPartyValue.code, kChCliEventValuePair.code, kChCliEventPrefsChanged.code,
                        kSkillEventBarChanged.code, kChCliEventWeaponSet.code, kChCliEventWeaponSetsCleared.code,
                        kChCliEventTaggedValue.code, kChCliEventEffectBit.code},
                       Decode);
    }
    // Reverse of SetUp: the decoder stops before the stores go away.
    void TearDown() override {
        Notices::Stop();
        ChCliStores::Stop();
        ChCliTest::TearDown();
    }
    // Same "key=value " rendering as in the relay tests, in the stored order of Context()->tagged.
    static std::string Tagged() {
        std::string out;
        for (const ChCli::CTagged& t : Context()->tagged)
            out += std::to_string(t.key) + "=" + std::to_string(t.value) + " ";
        return out;
    }
};

// Each relay must return true and raise exactly the listed lines. Kind 6 of 0x83 returns true but
// raises no event. Kinds 0 to 5 each pick their own event code, and kind 0 also derives two values
// from the flags (7 gives "1 2", 4 gives "0 0").
TEST_F(ChCliServerNoticeTest, NoticesAsPayloads) {
    static const struct {
        const char* what;
        std::function<bool()> run;
        Lines heard;
    } kCases[] = {
        {"0x34", [] { return ChCliRecvAccountNotice(L"hi"); }, {"event 10000028 hi"}},
        {"0x3d both texts empty", [] { return ChCliRecvAlert(L"", L"", 3, 9); },
         {"event 10000029 (null) (null) 3 -1 9"}},
        {"0x3d with texts", [] { return ChCliRecvAlert(Said(), Said(), 0, 1); },
         {"event 10000029" + Text(Said()) + Text(Said()) + " 0 -1 1"}},
        {"0x3d with a title alone", [] { return ChCliRecvAlert(Said(), L"", 2, 3); },
         {"event 10000029" + Text(Said()) + " (null) 2 -1 3"}},
        {"0x45", [] { return ChCliRecvNotice70(4, 5); }, {"event 10000070 4 5"}},
        {"0x46", [] { return ChCliRecvNotice72(4, 5, 6); }, {"event 10000072 4 5 6"}},
        {"0x47", [] { return ChCliRecvNotice73(4, 5, 1.5f, -2.0f, 3); }, {"event 10000073 4 5 1.5 -2 3 0"}},
        {"0x6b", [] { return ChCliRecvNotice34(3, 7); }, {"event 10000034 7 0.6 3 0"}},
        {"0x6c all zero", [] { return ChCliRecvNotice151(0, 0, 0); }, {"event 10000151 0 0 null"}},
        {"0x6c with an item", [] { return ChCliRecvNotice151(9, 1, 2); }, {"event 10000151 0 1 4 9 2 1"}},
        {"0x6c agent alone", [] { return ChCliRecvNotice151(9, 0, 0); }, {"event 10000151 0 1 4 9 0 0"}},
        {"0x7a", [] { return ChCliRecvNoticeDF(0x21, L"tx", 2, 3, 4); }, {"event 100000df 21 tx 3 2500 4"}},
        {"0x7b", [] { return ChCliRecvNoticeE0(8); }, {"event 100000e0 8"}},
        {"0x7e", [] { return ChCliRecvNpcNotice(2, L"npc", 3, 4); }, {"event 100000a1 2 npc 3 4"}},
        {"0x83 kind 0", [] { return ChCliRecvAgentNotice(5, 0, 7); }, {"event 10000040 5 1 2"}},
        {"0x83 kind 0, no flags", [] { return ChCliRecvAgentNotice(5, 0, 4); }, {"event 10000040 5 0 0"}},
        {"0x83 kind 1", [] { return ChCliRecvAgentNotice(5, 1, 7); }, {"event 10000041 5"}},
        {"0x83 kind 2", [] { return ChCliRecvAgentNotice(5, 2, 7); }, {"event 10000042 5 7"}},
        {"0x83 kind 3", [] { return ChCliRecvAgentNotice(5, 3, 7); }, {"event 10000043"}},
        {"0x83 kind 4", [] { return ChCliRecvAgentNotice(5, 4, 7); }, {"event 10000044"}},
        {"0x83 kind 5", [] { return ChCliRecvAgentNotice(5, 5, 7); }, {"event 10000045"}},
        {"0x83 kind 6", [] { return ChCliRecvAgentNotice(5, 6, 7); }, {}},
        {"0x9f", [] { return ChCliRecvSpeech(5, L"Bo", 2, Said()); }, {"event 1000000c 5 Bo" + Text(Said()) + " 0 2"}},
        {"0xa6", [] { return ChCliRecvAgentText(5, Said()); }, {"event 10000017 5" + Text(Said()) + " 0 0"}},
        {"0xb9", [] { return ChCliRecvNotice146(); }, {"event 10000146 0 0 1"}},
        {"0xc1", [] { return ChCliRecvNotice158(1, 2, 3, L"one", L"two"); }, {"event 10000158 1 one 2 two 3"}},
        {"0xd6", [] { return ChCliRecvNotice53(); }, {"event 10000053"}},
        {"0xfe", [] { return ChCliRecvNotice6D(L"six", 4); }, {"event 1000006d 4 six"}},
    };
    // The heard lines are compared whole, so the field order, any constant field and the absence
    // of extra events are all checked.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.run());
        EXPECT_EQ(c.heard, ChCliHeard::Take());
    }
}

// 0x10000001 has bit 28 (0x10000000) set, so the notice is refused with one line and no event.
TEST_F(ChCliServerNoticeTest, NoticeWithBit28IsDropped) {
    LogWatch log;
    EXPECT_FALSE(ChCliRecvNoticeDF(0x10000001, L"tx", 2, 3, 4));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliRecvNoticeDF(): flags 0x10000001 have bit 28 set"));
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
}

// Only the party value and the value pair raise events. 0x7c, 0x7d, 0xf3 and the guild text are
// kept silently, and all of them are read back from the context.
TEST_F(ChCliServerNoticeTest, SingleValuesAreKept) {
    EXPECT_TRUE(ChCliRecvPartyValue(3));
    EXPECT_TRUE(ChCliRecvValue7C(4));
    EXPECT_TRUE(ChCliRecvValue7D(5));
    EXPECT_TRUE(ChCliRecvValueF3(6));
    EXPECT_TRUE(ChCliRecvValuePair(7, 8));
    const std::wstring name = reinterpret_cast<const wchar_t*>(TextEncodeString(1643));
    EXPECT_TRUE(ChCliRecvGuildText(name.c_str()));
    EXPECT_EQ((Lines{"event 10000035 3", "event 1000006c 7 8"}), ChCliHeard::Take());
    const ChCliContext* c = Context();
    EXPECT_EQ(3u, c->partyValue);
    EXPECT_EQ(4u, c->value7c);
    EXPECT_EQ(5u, c->value7d);
    EXPECT_EQ(6u, c->valueF3);
    EXPECT_EQ(7u, ChCliGetEventValueA());
    EXPECT_EQ(8u, ChCliGetEventValueB());
    EXPECT_EQ(ChCliHeard::Narrow(name.c_str()), ChCliHeard::Narrow(c->guildText));
}

// A line an agent speaks (0x9f) and an agent's text (0xa6) go into a
// balloon over the agent, decoded as encoded strings: an empty or plain
// text is refused with a line, telling no window.
TEST_F(ChCliServerNoticeTest, AgentLinesThatAreNoEncodedStringsAreRefused) {
    const wchar_t broken[] = {0xFFFF, 0};
    for (const wchar_t* bad : {L"", L"yo", broken}) {
        SCOPED_TRACE(ChCliHeard::Narrow(bad));
        LogWatch log;
        EXPECT_FALSE(ChCliRecvSpeech(5, L"Bo", 2, bad));
        EXPECT_FALSE(ChCliRecvAgentText(6, bad));
        EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliRecvSpeech(): agent 5 speaks a line that is not a valid encoded string"));
        EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliRecvAgentText(): agent 6 text is not a valid encoded string"));
        EXPECT_EQ(Lines{}, ChCliHeard::Take());
    }
}

// The balloon of a line (0x9f, 0xa6) is numbered by its agent among the
// game view's children: an agent number past the agents' table is refused
// with a line, telling no window; the last number in the table still speaks.
TEST_F(ChCliServerNoticeTest, AgentLinesOfAgentsPastTheTableAreRefused) {
    // kChCliAgentMax itself is already past the table, and so are the two larger numbers. The
    // bound text is built once and shared by both relays' expected lines.
    for (const uint32_t agent : {uint32_t(kChCliAgentMax), 0x1000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(agent);
        LogWatch log;
        EXPECT_FALSE(ChCliRecvSpeech(agent, L"Bo", 2, Said()));
        EXPECT_FALSE(ChCliRecvAgentText(agent, Said()));
        const std::wstring bound = L"agent number " + std::to_wstring(agent) + L" beyond the table's bound " +
                                   std::to_wstring(kChCliAgentMax);
        EXPECT_EQ(1, log.Count((L"ChCliApi: ChCliRecvSpeech(): " + bound).c_str()));
        EXPECT_EQ(1, log.Count((L"ChCliApi: ChCliRecvAgentText(): " + bound).c_str()));
        EXPECT_EQ(Lines{}, ChCliHeard::Take());
    }
    // kChCliAgentMax - 1 is the last number that still speaks, and it raises one line.
    EXPECT_TRUE(ChCliRecvAgentText(kChCliAgentMax - 1, Said()));
    EXPECT_EQ(1u, ChCliHeard::Take().size());
}

// The alert's title and text (0x3d) go into the banner as encoded strings,
// and the vote's name (0xfe) into the vote window as a plain text argument:
// a text the window could not show is refused with a line, telling no window.
TEST_F(ChCliServerNoticeTest, TextsTheWindowsCannotShowAreRefused) {
    // The alert needs encoded strings, so a plain or broken title or text is refused. The vote
    // name is a plain text but may hold no character below U+000A, so U+0001 and U+0003 are
    // refused.
    const wchar_t broken[] = {0xFFFF, 0};
    // Static so the capture-less lambdas can use them. The local broken array, by contrast, is
    // captured by reference in its case.
    static const wchar_t kStopped[] = {L'A', 0x0001, L'z', 0};
    static const wchar_t kSegment[] = {0x0003, 0};
    const struct {
        const char* what;
        std::function<bool()> run;
        const wchar_t* line;
    } kCases[] = {
        {"0x3d plain title", [] { return ChCliRecvAlert(L"T", Said(), 0, 1); },
         L"ChCliApi: ChCliRecvAlert(): the title is not a valid encoded string"},
        {"0x3d plain text", [] { return ChCliRecvAlert(Said(), L"body", 0, 1); },
         L"ChCliApi: ChCliRecvAlert(): the text is not a valid encoded string"},
        {"0x3d broken title, no text", [&] { return ChCliRecvAlert(broken, L"", 0, 1); },
         L"ChCliApi: ChCliRecvAlert(): the title is not a valid encoded string"},
        {"0xfe name with U+0001", [] { return ChCliRecvNotice6D(kStopped, 4); },
         L"ChCliApi: ChCliRecvNotice6D(): the name holds a character below U+000A"},
        {"0xfe name with U+0003", [] { return ChCliRecvNotice6D(kSegment, 4); },
         L"ChCliApi: ChCliRecvNotice6D(): the name holds a character below U+000A"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        LogWatch log;
        EXPECT_FALSE(c.run());
        EXPECT_EQ(1, log.Count(c.line));
        EXPECT_EQ(Lines{}, ChCliHeard::Take());
    }
}

// The own display name (0xb0) is shown as an encoded string: an empty or
// plain text is refused with a line and the name held stays.
TEST_F(ChCliServerNoticeTest, DisplayNamesThatAreNoEncodedStringsAreRefused) {
    // A valid name is held first, so each refusal can be checked against it staying in place.
    const std::wstring name = reinterpret_cast<const wchar_t*>(TextEncodeString(1643));
    ASSERT_TRUE(ChCliRecvGuildText(name.c_str()));
    const wchar_t broken[] = {0xFFFF, 0};
    for (const wchar_t* bad : {L"", L"Guild", broken}) {
        SCOPED_TRACE(ChCliHeard::Narrow(bad));
        LogWatch log;
        EXPECT_FALSE(ChCliRecvGuildText(bad));
        EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliRecvGuildText(): the display name is not a valid encoded string"));
        EXPECT_STREQ(name.c_str(), ChCliGetOwnDisplayName());
    }
}

// The second request for 500 asks the file store nothing. The kept list is read back as {20, 500},
// in ascending order rather than arrival order.
TEST_F(ChCliServerNoticeTest, FileRequestedOncePerId) {
    EXPECT_TRUE(ChCliRecvFileRequest(500));
    EXPECT_TRUE(ChCliRecvFileRequest(500));
    EXPECT_TRUE(ChCliRecvFileRequest(20));
    EXPECT_EQ((Lines{"files 500 flags 14", "files 20 flags 14"}), ChCliHeard::Take());
    const Array<uint32_t>& files = Context()->requestedFiles;
    EXPECT_EQ((std::vector<uint32_t>{20, 500}), std::vector<uint32_t>(files.begin(), files.end()));
}

// Each message raises its own event with its own value. The second value for key 5 still updates
// both entries for 5 to 2.
TEST_F(ChCliServerNoticeTest, TaggedValuesShareTheLastValueOfTheirKey) {
    EXPECT_TRUE(ChCliRecvTaggedValue(5, 1));
    EXPECT_TRUE(ChCliRecvTaggedValue(6, 9));
    EXPECT_TRUE(ChCliRecvTaggedValue(5, 2));
    EXPECT_EQ((Lines{"event 10000046 5 1", "event 10000046 6 9", "event 10000046 5 2"}), ChCliHeard::Take());
    EXPECT_EQ("5=2 6=9 5=2 ", Tagged());
}

// Preference numbers and flags are set first. After them come the event with the second argument,
// 12, and last the event with the first argument, 3.
TEST_F(ChCliServerNoticeTest, PreferenceMessageSetsPreferencesThenTellsTheUi) {
    EXPECT_TRUE(ChCliRecvNotice5E(3, 12));
    EXPECT_EQ((Lines{"number 34 12", "number 35 20", "flag 73 1", "flag 74 1", "flag 75 1", "flag 76 1",
                     "flag 77 1", "event 10000061 12", "event 1000005e 3"}),
              ChCliHeard::Take());
}

// Bytes go to the preference store as given, and zero bytes with no data are taken as an empty
// set.
TEST_F(ChCliServerNoticeTest, ServerPreferencesGoToThePreferenceStore) {
    const uint8_t bytes[3] = {1, 200, 3};
    EXPECT_TRUE(ChCliRecvServerPrefs(3, bytes));
    EXPECT_TRUE(ChCliRecvServerPrefs(0, nullptr));
    EXPECT_EQ((Lines{"prefs 1 200 3", "prefs"}), ChCliHeard::Take());

    // 257 bytes exceed the 256-byte bound, and a non-zero size with no data is refused. Neither
    // reaches the store.
    static const struct {
        uint32_t size;
        bool data;
        const wchar_t* log;
    } kBad[] = {
        {kChCliServerPrefsMax + 1, true, L"ChCliApi: ChCliRecvServerPrefs(): 257 bytes, more than 256"},
        {4, false, L"ChCliApi: ChCliRecvServerPrefs(): 4 bytes without data"},
    };
    uint8_t big[kChCliServerPrefsMax + 1] = {};
    for (const auto& b : kBad) {
        SCOPED_TRACE(b.size);
        LogWatch log;
        EXPECT_FALSE(ChCliRecvServerPrefs(b.size, b.data ? big : nullptr));
        EXPECT_EQ(1, log.Count(b.log));
        EXPECT_EQ(Lines{}, ChCliHeard::Take());
    }
}

// Sets are kept in arrival order. Once the index cursor runs past the last set, the name is reset
// to null and the value to 0.
TEST_F(ChCliServerNoticeTest, WeaponSetsAppendAndClear) {
    EXPECT_TRUE(ChCliRecvWeaponSet(L"Bow", 2));
    EXPECT_TRUE(ChCliRecvWeaponSet(L"Axe", 5));
    EXPECT_EQ((Lines{"event 10000147 Bow 2", "event 10000147 Axe 5"}), ChCliHeard::Take());
    std::string seen;
    uint32_t index = 0, value = 0;
    const wchar_t* name = nullptr;
    while (ChCliNextWeaponSet(&index, &name, &value))
        seen += ChCliHeard::Narrow(name) + "=" + std::to_string(value) + " ";
    EXPECT_EQ("Bow=2 Axe=5 ", seen);
    EXPECT_EQ(nullptr, name);
    EXPECT_EQ(0u, value);

    // Clearing raises its own event and leaves nothing for the cursor to return.
    EXPECT_TRUE(ChCliRecvWeaponSetsClear());
    EXPECT_EQ((Lines{"event 10000148"}), ChCliHeard::Take());
    index = 0;
    EXPECT_EQ(0u, ChCliNextWeaponSet(&index, &name, &value));
}

// Index 3 grows the notes to 4 entries. The entries in between stay with a null text.
TEST_F(ChCliServerNoticeTest, NotesGrowToTheirIndexWithinTheBound) {
    EXPECT_TRUE(ChCliRecvNote(3, 7, 8, Said()));
    const Array<ChCli::CNote>& notes = Context()->notes;
    ASSERT_EQ(4u, notes.count);
    EXPECT_EQ(nullptr, notes.data[1].text);
    EXPECT_EQ(7u, notes.data[3].words[0]);
    EXPECT_EQ(8u, notes.data[3].words[1]);
    EXPECT_STREQ(Said(), notes.data[3].text);

    // kChCliNoteMax, 1024, is one past the last index, so the note is refused and the count stays
    // 4.
    LogWatch log;
    EXPECT_FALSE(ChCliRecvNote(kChCliNoteMax, 1, 2, Said()));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliRecvNote(): note number 1024 beyond the table's bound 1024"));
    EXPECT_EQ(4u, Context()->notes.count);
}

// A note's text (0xf4) is a track's name that the titles show as an
// encoded string: a text that is not one is refused with a line; the note
// held keeps its words and text, and a new index does not grow the notes.
// An empty text names nothing and is taken.
TEST_F(ChCliServerNoticeTest, NoteTextsThatAreNoEncodedStringsAreRefused) {
    ASSERT_TRUE(ChCliRecvNote(3, 7, 8, Said()));
    const Array<ChCli::CNote>& notes = Context()->notes;
    const wchar_t broken[] = {0xFFFF, 0};
    const wchar_t cut[] = {0x0101, 0x0001, 0};
    for (const wchar_t* bad : {L"Rank", broken, cut}) {
        for (const uint32_t index : {3u, 9u}) {
            SCOPED_TRACE(index);
            LogWatch log;
            EXPECT_FALSE(ChCliRecvNote(index, 1, 2, bad));
            EXPECT_EQ(1, log.Count((L"ChCliApi: ChCliRecvNote(): note " + std::to_wstring(index) +
                                    L": the text is not a valid encoded string")
                                       .c_str()));
            ASSERT_EQ(4u, notes.count);
            EXPECT_EQ(7u, notes.data[3].words[0]);
            EXPECT_EQ(8u, notes.data[3].words[1]);
            EXPECT_STREQ(Said(), notes.data[3].text);
        }
    }
    // An empty text is taken and replaces both the words and the text of note 3.
    EXPECT_TRUE(ChCliRecvNote(3, 1, 2, L""));
    EXPECT_EQ(1u, notes.data[3].words[0]);
    EXPECT_STREQ(L"", notes.data[3].text);
}

// Two words are set whole. Bit 100 then falls in word 100 / 32 = 3 at position 100 % 32 = 4, so
// the words grow to four with word 2 zero and word 3 equal to 0x10.
TEST_F(ChCliServerNoticeTest, EffectBits) {
    const uint32_t words[2] = {0x1, 0x80000000};
    EXPECT_TRUE(ChCliRecvEffectBits(2, words));
    EXPECT_TRUE(ChCliRecvEffectBit(100, 6, 7));  // word 3, beyond the two
    EXPECT_EQ((Lines{"event 10000154 0 1 4 6 0 7"}), ChCliHeard::Take());
    const Array<uint32_t>& bits = Context()->effectBits;
    EXPECT_EQ((std::vector<uint32_t>{0x1, 0x80000000, 0, 0x10}), std::vector<uint32_t>(bits.begin(), bits.end()));

    static const struct {
        std::function<bool()> run;
        const wchar_t* log;
    } kBad[] = {
        {[] { return ChCliRecvEffectBit(0x10000, 0, 0); }, L"ChCliApi: ChCliRecvEffectBit(): bit 65536 is not a u16"},
        {[] {
             // One word past the 32-word bound, so the 33-word list is refused. It is static so
             // the capture-less lambda can hand it over.
             static const uint32_t many[kChCliEffectBitWordsMax + 1] = {};
             return ChCliRecvEffectBits(kChCliEffectBitWordsMax + 1, many);
         },
         L"ChCliApi: ChCliRecvEffectBits(): 33 words, more than 32"},
    };
    // After each refusal the bits must still read as the two set words plus word 3, and nothing
    // must be raised.
    for (const auto& b : kBad) {
        SCOPED_TRACE(ChCliHeard::Narrow(b.log));
        LogWatch log;
        EXPECT_FALSE(b.run());
        EXPECT_EQ(1, log.Count(b.log));
        EXPECT_EQ(Lines{}, ChCliHeard::Take());
        EXPECT_EQ((std::vector<uint32_t>{0x1, 0x80000000, 0, 0x10}), std::vector<uint32_t>(bits.begin(), bits.end()));
    }
}

}  // namespace
