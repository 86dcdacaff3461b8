/*
 * Tests banner labels against service doubles driven by file-level variables, which SetUp resets
 * before installing the doubles. Show and MapName record every label they make; TearDown destroys
 * any still valid, fades all and clears the services. Run advances frame timers and content in
 * quarter-second steps. The tests cover the subtitle font, rounding and clamping of the display
 * time, fading between banners, and which maps get a name banner with which subtitle. They also
 * check alliance-holder and guild-hall subtitles, including the logged fallback.
 */
#include "GmSocialTestSupport.h"
#include "FrContent.h"
#include "FrLocal.h"
#include "FrText.h"
#include "GmLabel.h"
#include "LogLines.h"
#include <vector>

// Banners over a map and a guild of the test's own; time is the test's.
namespace {

using namespace GmSocialTest;

// Read by the doubles below; each test sets the ones it needs, and SetUp returns them to these
// values.
uint32_t s_map = 1, s_type = 2, s_mission = 1, s_guild = 0, s_alliance = 0;
bool s_held = false;

// The lambdas are in the positional order of GmLabelServices. Maps below 877 name string 40000 +
// map, others 0.
const GmLabelServices kDoubles = {
    [] { return s_map; },
    [](uint32_t) { return s_type; },
    [] { return s_mission; },
    [](uint32_t map) { return map < 877 ? 40000 + map : 0u; },
    [] { return s_guild; },
    [](uint32_t) -> const wchar_t* { return L"Stone Wardens"; },
    [](uint32_t) -> const wchar_t* { return L"SW"; },
    [](uint32_t) { return s_alliance; },
    [](uint32_t, const wchar_t** name, const wchar_t** tag) {
        *name = L"Iron Pact", *tag = L"IP";
        // Name and tag are filled even when s_held is false; only the return says whether the map
        // is held.
        return s_held;
    },
};

class GmLabel : public GmTextControls {
protected:
    // Labels fade and destroy themselves, so TearDown checks each is still valid before destroying
    // it.
    std::vector<HFrame> made;

    void SetUp() override {
        GmTextControls::SetUp();
        s_map = 1, s_type = 2, s_mission = 1, s_guild = 0, s_alliance = 0, s_held = false;
        GmLabelSetServices(&kDoubles);
    }
    void TearDown() override {
        for (HFrame f : made)
            if (FrIsValid(f))
                FrDestroy(f);
        GmLabelFadeAll();
        GmLabelSetServices(nullptr);
        GmTextControls::TearDown();
    }
    HFrame Show(const uint16_t* subtitle, uint32_t small, float display, int32_t id = 5) {
        // The title is always string 8 with "Title" as its argument; small, display and subtitle
        // vary per test.
        GmLabelRequest r = {TextEncodeStringArgs(8, 7, L"Title", 0), subtitle, small, display, {1, 2, 3, 255}};
        HFrame label = GmLabelShow(parent, id, &r);
        made.push_back(label);
        return label;
    }
    HFrame MapName() {
        // A zero return means no banner for this map, and only real labels are recorded.
        HFrame label = GmLabelShowMapName(parent);
        if (label)
            made.push_back(label);
        return label;
    }
    static void Run(float seconds) {
        // Steps of 0.25 s, exact in float, so Run(0.5f) is two steps and Run(0.75f) three.
        for (float t = 0; t < seconds; t += 0.25f) {
            FrTimerRun(0.25f);
            FrContentUpdate(0.25f);
        }
    }
};

TEST_F(GmLabel, SubtitleFont) {
    static const struct {
        const char* what;
        const wchar_t* subtitle;
        uint32_t small, font;
    } kCases[] = {
        {"no subtitle, small asked", nullptr, 1, 9},
        {"empty subtitle, small asked", L"", 1, 9},
        {"a subtitle, small asked", L"Sub", 1, 8},
        {"a subtitle, large", L"Sub", 0, 9},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        static const uint16_t kEmpty[] = {0};
        // An empty subtitle is a lone terminator, not an encoded string, to tell it apart from a
        // null one.
        const uint16_t* subtitle = !c.subtitle ? nullptr : c.subtitle[0] ? TextEncodeStringArgs(8, 7, c.subtitle, 0)
                                                                         : kEmpty;
        HFrame label = Show(subtitle, c.small, 3);
        EXPECT_EQ(c.font, FrGetFont(FrGetChild(label, 1)));
        EXPECT_EQ(10u, FrGetFont(FrGetChild(label, 0)));
    }
}

// Display and fade in whole seconds, the display 4 s unless asked, never
// past what the label can hold.
TEST_F(GmLabel, DisplayAndFadeSeconds) {
    static const struct {
        float display;
        uint32_t whole;
    } kCases[] = {{0, 4}, {-3, 4}, {2.4f, 2}, {2.6f, 3}, {70000, 65535}, {5e6f, 65535}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.display);
        HFrame label = Show(nullptr, 0, c.display);
        uint32_t display = 0, fade = 0;
        GmLabelGetSeconds(label, &display, &fade);
        EXPECT_EQ(c.whole, display);
        EXPECT_EQ(2u, fade);
    }
}

// The title fades in at once, the subtitle a second later; a new banner
// starts the old one's fade-out at once, even during its fade-in.
TEST_F(GmLabel, NewBannerFadesTheOldOne) {
    HFrame first = Show(nullptr, 0, 4);
    Run(0.5f);
    EXPECT_GT(FrGetAlpha(FrGetChild(first, 0)), 0.0f);
    EXPECT_EQ(0.0f, FrGetAlpha(FrGetChild(first, 1)));
    EXPECT_EQ(1.0f, FrGetAlpha(first));
    HFrame second = Show(nullptr, 0, 4);
    Run(0.5f);
    ASSERT_TRUE(FrIsValid(first));
    // Half a second into its fade-out, the whole first label is partly transparent.
    EXPECT_GT(FrGetAlpha(first), 0.0f);
    EXPECT_LT(FrGetAlpha(first), 1.0f);
    // A fade-out of a whole label ends it.
    Run(0.75f);
    EXPECT_FALSE(FrIsValid(first));
    // By now 1.25 s after it appeared, the second banner is fully shown and its subtitle, due
    // after one second, has begun.
    EXPECT_EQ(1.0f, FrGetAlpha(second));
    EXPECT_GT(FrGetAlpha(FrGetChild(second, 1)), 0.0f);
}

TEST_F(GmLabel, MapNameBannerRules) {
    static const struct {
        const char* what;
        uint32_t map, type, mission;
        bool shown;
        uint32_t subtitle;  // 0: none
    } kCases[] = {
        {"a mission map of type 2", 5, 2, 1, true, 23681},
        {"an explorable of type 14", 5, 14, 1, true, 23681},
        {"type 18", 5, 18, 1, true, 71287},
        {"a town of type 0", 5, 0, 0, true, 819},
        {"a mission instance of type 0", 5, 0, 1, false, 0},
        {"an instance of type 7", 5, 7, 2, false, 0},
        {"type 3 has no subtitle", 5, 3, 0, true, 0},
        {"map 646 never", 646, 2, 0, false, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        s_map = c.map, s_type = c.type, s_mission = c.mission;
        HFrame label = MapName();
        EXPECT_EQ(c.shown, label != 0);
        if (!label)
            continue;
        // The title is the map's name string, 40000 + map by the double.
        EXPECT_EQ(WordsOf(TextEncodeString(40000 + c.map)), SourceOf(FrGetChild(label, 0), 70));
        Words subtitle = SourceOf(FrGetChild(label, 1), 70);
        if (c.subtitle)
            EXPECT_EQ(WordsOf(TextEncodeString(c.subtitle)), subtitle);
        else
            EXPECT_TRUE(subtitle.size() <= 1);
    }
}

// A map an alliance can hold names its holder beside the map's kind, once
// the holder is known.
TEST_F(GmLabel, AllianceMapNamesItsHolder) {
    static const struct {
        uint32_t alliance;
        bool held;
        uint32_t type;
        bool named;
    } kCases[] = {{0, true, 2, false}, {7, false, 2, false}, {7, true, 2, true}, {7, true, 3, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.alliance << " " << c.held << " type " << c.type);
        s_alliance = c.alliance, s_held = c.held, s_type = c.type, s_mission = 0;
        HFrame label = MapName();
        ASSERT_TRUE(label);
        HFrame subtitle = FrGetChild(label, 1);
        // The holder line is string 510 with the alliance's name and tag as arguments 7 and 8.
        const uint16_t* line = TextEncodeStringArgs(510, 7, L"Iron Pact", 8, L"IP", 0);
        if (!c.named) {
            EXPECT_EQ(WordsOf(TextEncodeString(23681)), SourceOf(subtitle, 70));
            EXPECT_EQ(9u, FrGetFont(subtitle));
        } else if (c.type == 2) {
            // String 33061 joins the kind, argument 10, and the holder line, argument 11, in the
            // smaller font 8.
            EXPECT_EQ(WordsOf(TextEncodeStringArgs(33061, 10, TextEncodeString(23681), 11, line, 0)), SourceOf(subtitle, 70));
            EXPECT_EQ(8u, FrGetFont(subtitle));
        } else {
            EXPECT_EQ(WordsOf(TextEncodeStringArgs(33061, 11, line, 0)), SourceOf(subtitle, 70));
        }
    }
}

// A guild hall names its guild; without the guild (server data not yet
// there) the banner shows the map's name alone and says so in the log.
TEST_F(GmLabel, GuildHallNamesItsGuild) {
    s_type = 4, s_mission = 0, s_guild = 3;
    HFrame label = MapName();
    ASSERT_TRUE(label);
    // The guild line uses string 510 with the guild's name and tag, like an alliance holder.
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(510, 7, L"Stone Wardens", 8, L"SW", 0)),
              SourceOf(FrGetChild(label, 1), 70));
    EXPECT_EQ(8u, FrGetFont(FrGetChild(label, 1)));
    // Created before the second call, so only that call's log lines are counted.
    LogLines log;
    s_guild = 0;
    label = MapName();
    ASSERT_TRUE(label);
    EXPECT_TRUE(SourceOf(FrGetChild(label, 1), 70).size() <= 1);
    EXPECT_EQ(1, log.Count(L"GmLabelShowMapName(): guild hall map 1 without its guild", 2));
}

}  // namespace
