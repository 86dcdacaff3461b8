#include "ActAccountTestSupport.h"
#include "ActEdit.h"
#include "ConstAccountContent.h"
#include "ConstTableSwap.h"
#include "GcApi.h"

namespace {

using namespace ActAcct;
using ConstAccountContent::CExtra;
using ConstAccountContent::CRow;

TEST(ActEdit, StartPage) {
    static const struct {
        uint32_t style, type;
        int32_t page, next;
    } kCases[] = {
        {0, 0, 15, -1},     {0, 7, 15, -1},       {0, 4, 19, -1},       {0, 13, 19, -1},    {0, 8, 21, -1},
        {0, 9, 18, -1},     {0, 10, 16, -1},      {0, 12, 16, -1},      {0x4000, 4, 23, 6}, {0x4000, 13, 23, 6},
        {0x4000, 9, 23, 7}, {0x4000, 10, 23, 4},  {0x4000, 12, 23, 4},  {0x4000, 0, 23, -1}, {0x2000, 8, 13, -1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " type " << c.type);
        int32_t page = -9, next = -9;
        ActEditStartPage(c.style, c.type, &page, &next);
        EXPECT_EQ(c.page, page);
        EXPECT_EQ(c.next, next);
    }
}

TEST(ActEdit, TypeChoices) {
    static const struct {
        int32_t button, page, next;
    } kCases[] = {
        {kActEditChildTypeAccountName, 17, 5}, {kActEditChildTypeAccountName, 15, 11},
        {kActEditChildTypePassword, 16, 4},    {kActEditChildTypePassword, 18, 7},
        {kActEditChildTypePassword, 19, 6},    {kActEditChildTypePassword, 20, 9},
        {kActEditChildTypePassword, 15, 3},    {kActEditChildTypeAddress, 16, 4},
        {kActEditChildTypeAddress, 18, 7},     {kActEditChildTypeAddress, 19, 6},
        {kActEditChildTypeAddress, 20, 8},     {kActEditChildTypeAddress, 21, 10},
        {kActEditChildTypeAddress, 15, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "button " << c.button << " on page " << c.page);
        EXPECT_EQ(c.next, ActEditTypeChoice(c.button, c.page));
    }
}

class ActEditor : public ActAccountFixture {
protected:
    HFrame editor = 0;
    void Open(uint32_t style = 0) {
        editor = FrCreate(parent, style, 2, ActEditProc, 0, nullptr);
        FrSetRect(editor, {0, 0}, {800, 600});
        FrLayoutAll();
    }
    HFrame Child(int32_t id) const { return FrGetChild(editor, id); }
    void Click(int32_t id) { FrNotify(Child(id), kCtlBtnNotifyClicked); }
    std::pair<int32_t, int32_t> Page() const {
        int32_t page = -9, next = -9;
        EXPECT_TRUE(ActEditGetPage(editor, &page, &next));
        return {page, next};
    }
    std::vector<uint32_t> Lines(int32_t list) const {
        uint32_t ids[64];
        const uint32_t n = ActEdContentGetLines(Child(kActEditChildContent), list, ids, 64);
        return std::vector<uint32_t>(ids, ids + (n < 64 ? n : 64));
    }
};

TEST_F(ActEditor, OrdinaryAccountSendsPasswordChangesToTheWebPage) {
    s_type = 0;
    Open();
    EXPECT_EQ(std::make_pair(15, -1), Page());
    for (int32_t id : {kActEditChildTypeAccountName, kActEditChildTypePassword, kActEditChildTypeAddress})
        EXPECT_TRUE(Child(id) && FrIsShown(Child(id))) << id;
    EXPECT_FALSE(FrIsEnabled(Child(kActEditChildNext)));
    Click(kActEditChildTypePassword);
    EXPECT_EQ(std::make_pair(15, 3), Page());
    EXPECT_TRUE(FrIsEnabled(Child(kActEditChildNext)));
    Click(kActEditChildNext);
    EXPECT_TRUE(Called("UiOpenUrl 17"));
    EXPECT_EQ(std::make_pair(15, 3), Page());
    EXPECT_EQ(0, FrGetChild(editor, kActEditChildPassword));
}

TEST_F(ActEditor, PublisherAccountExplainsWithALink) {
    s_type = 8;
    Open();
    EXPECT_EQ(21, Page().first);
    ASSERT_TRUE(Child(kActEditChildPlayOrvExplain));
    EXPECT_TRUE(FrIsShown(Child(kActEditChildPlayOrvExplain)));
    EXPECT_EQ(0, FrGetChild(editor, kActEditChildTypeAccountName));
    FrNotify(Child(kActEditChildPlayOrvExplain), kCtlTextMlNotifyLink, 1);
    EXPECT_TRUE(Called("UiOpenUrl 34"));
    Click(kActEditChildTypeAddress);
    EXPECT_EQ(std::make_pair(21, 10), Page());
}

TEST_F(ActEditor, ContentPageListsAPlaceholderInEachList) {
    static const struct {
        const char* name;
        uint32_t type;
        std::map<uint16_t, uint16_t> table;
        uint32_t accountLine;
    } kCases[] = {
        {"type 10", 10, {}, 59770},
        {"type 12", 12, {{68, 1}}, 59770},
        {"key 68", 3, {{68, 1}, {70, 1}}, 82857},
        {"key 70", 3, {{70, 2}}, 91381},
        {"nothing", 3, {}, 123},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_type = c.type;
        s_table = c.table;
        Open(0x4000);
        EXPECT_EQ(23, Page().first);
        ASSERT_TRUE(Child(kActEditChildContent));
        EXPECT_EQ(std::vector<uint32_t>{c.accountLine}, Lines(kActEdContentListMajor));
        EXPECT_EQ(std::vector<uint32_t>{124}, Lines(kActEdContentListMinor));
        FrDestroy(editor);
    }
}

TEST_F(ActEditor, TypeTenStartsOnTheContentPage) {
    s_type = 10;
    Open();
    EXPECT_EQ(std::make_pair(16, -1), Page());
    EXPECT_TRUE(FrIsShown(Child(kActEditChildContent)));
    // No next page is set there, so "BtnNext" stays disabled.
    EXPECT_FALSE(FrIsEnabled(Child(kActEditChildNext)));
    EXPECT_EQ(0, FrGetChild(editor, kActEditChildTypePassword));
}

TEST_F(ActEditor, ContentRowsApplyByTerritoryTypeAndBits) {
    // Table 1 feeds the major list, tables 0 and 3 the minor one.
    std::vector<CRow> major = {
        {0, 0, 0, 0, 0, 2001},                             // everybody
        {1u << 3, 0, 0, 0, 0, 2002},                       // territory 3 only
        {0, 0, 0x4000000000000000ull, 0, 0, 2004},         // only bit 62: never listed
        {0, 0, 0x4000000000000001ull, 0, 0, 2005},         // bit 62 or bit 0
        {0, 0, 0, 0x10, 0, 2006},                          // feature 4
    };
    std::vector<CRow> minor0 = {{0, 0, 0x2, 0, 0, 3001},      {0, 0, 0x1, 0, 0, 3002},
                                {0, 1u << 5, 0, 0, 0, 3004},  // type 5 only
                                {0, 1u << 0, 0, 0, 0, 3005}}; // type 0 only
    std::vector<CRow> minor3 = {{0, 0, 0, 0, 0, 3003}};
    std::vector<CExtra> extras(3);
    extras[1] = {40, 4001, 0};
    extras[2] = {41, 4002, 1};
    ConstTableSwap<CRow> t1(ConstAccountContentTable(1), major);
    ConstTableSwap<CRow> t0(ConstAccountContentTable(0), minor0);
    ConstTableSwap<CRow> t3(ConstAccountContentTable(3), minor3);
    ConstTableSwap<CExtra> ex(ConstAccountExtraTable(), extras);
    s_territory = 3;
    s_type = 0;
    s_content = 0x1;
    s_features = 0x10;
    s_table = {{40, 1}, {41, 5}};
    Open(0x4000);
    EXPECT_EQ((std::vector<uint32_t>{2001, 2002, 2005, 2006}), Lines(kActEdContentListMajor));
    EXPECT_EQ((std::vector<uint32_t>{3002, 3005, 3003, 4001, 120}), Lines(kActEdContentListMinor));
}

TEST_F(ActEditor, PasswordResetPageAndCancel) {
    Open(0x2000);
    EXPECT_EQ(13, Page().first);
    int32_t asked = -1;
    ASSERT_TRUE(ActEditWebGetPage(Child(kActEditChildPasswordReset), &asked));
    EXPECT_EQ(13, asked);
    notes.clear();
    Click(kActEditChildCancel);
    bool done = false;
    for (const CtlTest::Note& n : notes)
        done |= n.frame == editor && n.code == 6;
    EXPECT_TRUE(done);
}

TEST_F(ActEditor, AddressStoredOnlyWhileItsWaitIsOpen) {
    Open();
    PostWord(kGcEvtSetAccountDetails, 0);
    EXPECT_EQ(0, FrGetChild(editor, kActEditChildInfo));
    FrCreate(editor, 0, kActEditChildFirstWait + 9, PlainFrame, 0, nullptr);
    PostWord(kGcEvtSetAccountDetails, 0);
    EXPECT_TRUE(FrGetChild(editor, kActEditChildInfo));
    // A refusal shows the event's error.
    FrCreate(editor, 0, kActEditChildFirstWait + 9, PlainFrame, 0, nullptr);
    PostWord(kGcEvtSetAccountDetails, 44);
    EXPECT_TRUE(Called("Error 28 23 44"));
}

}  // namespace
