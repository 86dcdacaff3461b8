#include "UiCtlTip.h"
#include "FrCodes.h"
#include "VnGuildTestSupport.h"
#include "CtlEdit.h"
#include "DlgMsg.h"
#include "FrText.h"
#include "FrTip.h"
#include "ConstGuild.h"
#include "FrLocal.h"

// The guild registration, faction adjustment and guild hall service pages
// over a guild client as the server fills it, the gold and the statistics
// as the item and character clients give them.

namespace {

constexpr uint32_t kPrice = 100;

// The source text of a markup label, as its words.
Words Ml(HFrame label) {
    Array<wchar_t> text;
    CtlTextMlGetSource(label, &text);
    Words words;
    for (wchar_t c : text)
        if (c)
            words.push_back(uint16_t(c));
    text.Free();
    return words;
}
Words ErrorWords(HFrame dialog) {
    return Ml(CtlViewGetContent(FrGetChild(FrGetChild(dialog, 0), kDlgMsgChildText)));
}
Words TipWords(HFrame owner) {
    FrShowTip(owner);
    HFrame tip = FrGetChild(0, -1);
    Words words;
    if (tip)
        words = Ml(FrGetChild(tip, 0));
    FrShowTip(0);
    return words;
}
void TypeInto(HFrame edit, const wchar_t* text) {
    CtlEditSetText(edit, text);
    FrNotify(edit, kCtlEditNotifyChanged);
}

// ---- Registration -----------------------------------------------------------------

class VnRegister : public VnGuildTest {
protected:
    VnOpenRecord record = {kVnGuildRegister, 77, kPrice, 1};
    uint32_t View() const {
        uint32_t view = 9;
        FrSend(page, kVnRegisterGetView, {}, &view);
        return view;
    }
    HFrame Form() const { return CtlViewGetContent(Child(kVnRegisterChildForm)); }
    void Type(int32_t entry, const wchar_t* text) const {
        TypeInto(FrGetChild(FrGetChild(Form(), entry), kUiNameChildEdit), text);
    }
    HFrame RegisterButton() const { return Child(kVnRegisterChildRegister); }
};

}  // namespace

// Register waits until both entries hold valid text, and the gold.
TEST_F(VnRegister, RegisterWaitsForBothEntries) {
    Gold(kPrice);
    Open(&record);
    EXPECT_EQ(kVnRegisterViewForm, View());
    EXPECT_FALSE(Enabled(RegisterButton()));
    Type(kVnRegisterFormChildName, L"Wardens Of Dawn");
    EXPECT_FALSE(Enabled(RegisterButton())) << "no tag yet";
    Type(kVnRegisterFormChildTag, L"WD");
    EXPECT_TRUE(Enabled(RegisterButton()));
    Type(kVnRegisterFormChildName, L"");
    EXPECT_FALSE(Enabled(RegisterButton()));
    Type(kVnRegisterFormChildName, L"Wardens Of Dawn");
    Gold(kPrice - 1);
    EXPECT_FALSE(Enabled(RegisterButton()));
    Gold(kPrice);
    Press(RegisterButton());
    EXPECT_EQ((std::vector<VnRegisterSent>{{kPrice, L"Wardens Of Dawn", L"WD"}}), registrations);
    EXPECT_FALSE(Enabled(RegisterButton()));
}

// Error 14 names the guild the player typed; another failure its own text.
TEST_F(VnRegister, ErrorFourteenShowsTheEnteredName) {
    Gold(kPrice);
    Open(&record);
    Type(kVnRegisterFormChildName, L"Wardens Of Dawn");
    Type(kVnRegisterFormChildTag, L"WD");
    Press(RegisterButton());
    Result(kChCliEventServiceValue.code, kVnGuildTabard, 14);
    EXPECT_FALSE(Child(kVnRegisterChildError)) << "another kind's result";
    Result(kChCliEventServiceValue.code, kVnGuildRegister, 14);
    ASSERT_TRUE(Child(kVnRegisterChildError));
    EXPECT_EQ(Encoded(TextEncodeStringArgs(VnErrorTextId(kVnGuildRegister, 14), 7, L"Wardens Of Dawn", 0)),
              ErrorWords(Child(kVnRegisterChildError)));
    EXPECT_TRUE(Enabled(RegisterButton()));
    Press(RegisterButton());
    Result(kChCliEventServiceValue.code, kVnGuildRegister, 2);
    EXPECT_EQ(Encoded(TextEncodeString(1033)), ErrorWords(Child(kVnRegisterChildError)));
}

// A player who leaves the guild while told of it gets the form.
TEST_F(VnRegister, LeavingTheGuildReturnsTheForm) {
    GuildRecord(kGuildIndex, L"Wardens", {0, 0, 0, 0, 0, 0, 0});
    Join(kGuildIndex, 3);
    Open(&record);
    EXPECT_EQ(kVnRegisterViewHasGuild, View());
    Words shown = LabelWords(Child(kVnRegisterChildText));
    if (!shown.empty() && !shown.back())
        shown.pop_back();
    EXPECT_EQ(Encoded(TextEncodeStringArgs(1032, 7, L"Wardens", 0)), shown);
    EXPECT_FALSE(Child(kVnRegisterChildForm));
    Leave();
    EXPECT_EQ(kVnRegisterViewForm, View());
    EXPECT_FALSE(Child(kVnRegisterChildText));
    EXPECT_TRUE(Form());
    EXPECT_TRUE(WindowOpen());
}

// Founding closes the page on whichever comes first: the success of this
// kind or the guild's data.
TEST_F(VnRegister, FoundingClosesOnSuccessOrGuildData) {
    for (bool dataFirst : {false, true}) {
        SCOPED_TRACE(dataFirst);
        Gold(kPrice);
        Open(&record);
        Type(kVnRegisterFormChildName, L"Wardens Of Dawn");
        Type(kVnRegisterFormChildTag, L"WD");
        Press(RegisterButton());
        Result(kChCliEventServiceClose.code, kVnGuildAdjustFaction);
        Join(0, 0);
        EXPECT_TRUE(WindowOpen()) << "another kind's success, membership news of no guild";
        if (dataFirst) {
            GuildRecord(kGuildIndex, L"Wardens Of Dawn", {0, 0, 0, 0, 0, 0, 0});
            Join(kGuildIndex, 5);
        } else {
            Result(kChCliEventServiceClose.code, kVnGuildRegister);
        }
        EXPECT_FALSE(WindowOpen());
        Leave();
    }
}

// ---- Faction adjustment -------------------------------------------------------------

namespace {

class VnFaction : public VnGuildTest {
protected:
    VnWordsRecord record = {{kVnGuildAdjustFaction, 77, 0, 1}, {0, 0, 0}};

    void OpenSide(uint32_t side) {
        record.words[0] = side;
        Open(&record);
    }
    // The player's decoded name reaches the page as the text system hands
    // it over.
    void Decoded(const wchar_t* text) {
        const FrDecodedText decoded = {0, text};
        FrSendToFrame(FrGetRecord(page), kFrCodeTextDecoded.code, uintptr_t(&decoded), 0);
    }
    void Points(uint32_t side, int32_t points) {
        stats[VnFactionSideRow(side)[0]] = points;
        FrBroadcast(kChCliEventStat.code, VnFactionSideRow(side)[0], 0);
    }
    void Standing(uint32_t guildSide, uint32_t amount) {
        GuildRecord(kGuildIndex, L"Wardens", {0, 0, 0, 0, 0, 0, 0}, guildSide, amount);
        Join(kGuildIndex, 3);
    }
    HFrame Panel() const { return Child(kVnFactionChildPanel); }
    HFrame Edit() const { return FrGetChild(Panel(), kFactionPanelChildEdit); }
    HFrame Adjust() const { return Child(kVnFactionChildAdjust); }
};

}  // namespace

// The status text's choice, side by side: leaning, guild, standing, points.
TEST(VnFactionStatus, WordByState) {
    static const struct {
        uint32_t side, leaning;
        bool guild;
        uint32_t guildSide;
        int32_t points;
        uint32_t word;
    } kCases[] = {
        {0, 1, true, 0, 9000, 5},   {1, 0, true, 1, 9000, 5},  {0, 4, false, 4, 9000, 9},
        {0, 0, true, 1, 9000, 7},   {1, 4, true, 0, 9000, 7},  {0, 4, true, 0, 2499, 6},
        {0, 4, true, 0, 2500, 8},   {0, 0, true, 0, 4999, 8},  {0, 0, true, 0, 5000, 4},
        {1, 4, true, 1, 5000, 4},   {1, 1, true, 1, -3, 6},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "side " << c.side << " leaning " << c.leaning << " points " << c.points);
        EXPECT_EQ(c.word, VnFactionStatusWord(c.side, c.leaning, c.guild, c.guildSide, c.points));
    }
    EXPECT_EQ(1012u, VnFactionSideRow(0)[3]);
    EXPECT_EQ(31190u, VnFactionSideRow(1)[4]);
    EXPECT_EQ(VnFactionSideRow(1), VnFactionSideRow(7)) << "any other side is side 1";
}

// 5000 points offer the adjustment; 4999 say how near the player is.
TEST_F(VnFaction, FiveThousandPointsOfferTheAdjustment) {
    Standing(0, 1200);
    stats[1] = 4999;
    OpenSide(0);
    Decoded(L"Aren Vale");
    auto status = [&](uint32_t text, int32_t points) {
        return Encoded(TextEncodeStringArgs(text, 1, 1200, 2, uint32_t(points), 3, 5000, 7, L"Aren Vale", 8,
                                            L"Wardens", 0));
    };
    EXPECT_EQ(status(1016, 4999), MlWords(Child(kVnFactionChildStatus)));
    EXPECT_FALSE(Shown(Panel()));
    EXPECT_FALSE(Shown(Adjust()));
    EXPECT_TRUE(Shown(Child(kVnFactionChildTitle))) << "the guild stands with this side";
    Points(0, 5000);
    EXPECT_EQ(status(1011, 5000), MlWords(Child(kVnFactionChildStatus)));
    EXPECT_TRUE(Shown(Panel()));
    EXPECT_TRUE(Enabled(Panel()));
    EXPECT_TRUE(Shown(Adjust()));
    EXPECT_FALSE(Enabled(Adjust())) << "the name is not typed yet";
}

// A character leaning to neither side may adjust towards either; leaning
// to the other side blocks it.
TEST_F(VnFaction, NoLeaningMayGoEitherWay) {
    Standing(1, 0);
    stats[3] = 6000;
    leaning = 4;
    OpenSide(1);
    EXPECT_TRUE(Shown(Panel()));
    leaning = 0;
    Points(1, 6000);
    EXPECT_FALSE(Shown(Panel()));
    EXPECT_FALSE(Shown(Child(kVnFactionChildTitle)));
    EXPECT_EQ(Encoded(TextEncodeStringArgs(31191, 1, 0, 2, 6000, 3, 5000, 7, L"", 8, L"Wardens", 0)),
              MlWords(Child(kVnFactionChildStatus)));
}

// The typed name must match code unit by code unit (the box puts ASCII
// words in title case itself; an accented capital it leaves alone); Enter
// with the exact name presses Adjust, which sends the side and 5000 once.
TEST_F(VnFaction, TypedNameMustMatchExactly) {
    Standing(0, 0);
    stats[1] = 5000;
    OpenSide(0);
    Decoded(L"\u00C9lise Vale (Wardens)");
    TypeInto(Edit(), L"\u00E9lise vale");
    EXPECT_FALSE(Enabled(Adjust()));
    FrNotify(Edit(), kCtlEditNotifyEnter);
    EXPECT_TRUE(adjustments.empty());
    TypeInto(Edit(), L"\u00C9lise Vale");
    EXPECT_TRUE(Enabled(Adjust()));
    FrNotify(Edit(), kCtlEditNotifyEnter);
    EXPECT_EQ((std::vector<VnWordsSent>{{{0, 0, 5000}}}), adjustments);
    EXPECT_FALSE(Enabled(Adjust()));
    EXPECT_FALSE(Enabled(Panel()));
    FrNotify(Edit(), kCtlEditNotifyEnter);
    EXPECT_EQ(1u, adjustments.size()) << "one request at a time";
    Result(kChCliEventServiceClose.code, kVnGuildTabard);
    EXPECT_FALSE(Enabled(Adjust()));
    Result(kChCliEventServiceValue.code, kVnGuildAdjustFaction, 5);
    EXPECT_TRUE(Enabled(Adjust()));
    EXPECT_TRUE(Child(kVnFactionChildError));
}

// A trailing word in parentheses or square brackets is not part of the
// name the player types.
TEST_F(VnFaction, TrailingBracketWordIsDropped) {
    for (const wchar_t* decoded : {L"Aren Vale [Guest]", L"Aren Vale (Wardens)", L"Aren Vale"}) {
        SCOPED_TRACE(testing::Message() << std::string(decoded, decoded + wcslen(decoded)));
        Standing(0, 0);
        stats[1] = 5000;
        OpenSide(0);
        Decoded(decoded);
        TypeInto(Edit(), L"Aren Vale");
        EXPECT_TRUE(Enabled(Adjust()));
        TypeInto(Edit(), decoded);
        EXPECT_EQ(!wcscmp(decoded, L"Aren Vale"), Enabled(Adjust()));
        FrDestroy(window);
    }
}

// ---- Guild hall services ---------------------------------------------------------------

namespace {

class VnHallServices : public VnGuildTest {
protected:
    VnWordsRecord record = {{kVnGuildAddService, 77, 0, 1}, {0, 0, 0}};

    void OpenServices(uint32_t offered, uint32_t owned) {
        record.words[0] = offered;
        record.words[1] = owned;
        Open(&record);
    }
    HFrame List() const { return CtlViewGetContent(Child(kVnServicesChildList)); }
    HFrame Entry(uint32_t s) const { return CtlFrameListGetItem(List(), int32_t(s)); }
    HFrame BuyButton() const { return Child(kVnServicesChildBuy); }
    static uint32_t Get(HFrame entry, FrCode<FrNone, uint32_t*> code) {
        uint32_t v = 99;
        FrSend(entry, code, {}, &v);
        return v;
    }
    std::vector<int32_t> Listed() const {
        std::vector<int32_t> ids;
        for (HFrame c = FrGetChildByOrder(List(), kFrFirstChild, 0); c; c = FrGetChildByOrder(List(), kFrNextChild, c))
            ids.push_back(FrGetChildId(c));
        return ids;
    }
    void Select(uint32_t s) const { FrNotifyParent(Entry(s), kFrNotifyClicked.code, 0, 0); }
    static Words Named(uint32_t text, uint32_t service) {
        return Encoded(TextEncodeStringArgs(text, 10, TextEncodeString(VnServiceNameText(service)), 0));
    }
};

}  // namespace

// The service table: texts, pictures and the price table's gold; ids
// outside 1 to 14 have none.
TEST(VnServiceRows, TextsPicturesAndPrices) {
    static const struct {
        uint32_t service, name, desc, picture, price;
    } kCases[] = {{1, 986, 987, 0, 10000},   {2, 988, 989, 1, 100000},     {6, 996, 997, 5, 25000},
                  {11, 1006, 1007, 10, 10000}, {12, 79112, 79113, 13, 10000}, {14, 79116, 79117, 12, 10000},
                  {0, 100298, 100298, 14, 0},  {15, 100298, 100298, 14, 0},   {20, 100298, 100298, 14, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.service);
        EXPECT_EQ(c.name, VnServiceNameText(c.service));
        EXPECT_EQ(c.desc, VnServiceDescText(c.service));
        EXPECT_EQ(c.picture, VnServicePicture(c.service));
        EXPECT_EQ(c.price, VnServicePrice(c.service));
    }
}

// The services' scroll view carries the frame border.
TEST_F(VnHallServices, TheServicesViewIsBordered) {
    OpenServices(1u << 3, 0);
    EXPECT_TRUE(FrHasHandler(Child(kVnServicesChildList), UiFrameBorderProc));
}

// No services: an empty list and Buy off without a tooltip.
TEST_F(VnHallServices, NoServicesShowsAnEmptyList) {
    Gold(500000);
    OpenServices(0, 0);
    EXPECT_TRUE(Listed().empty());
    EXPECT_FALSE(Enabled(BuyButton()));
    EXPECT_EQ(0, FrHasTip(BuyButton()));
}

// The masks come from the server: a bit above 14 (and bit 0) has no row
// and is left out.
TEST_F(VnHallServices, BitsOutsideTheTableAreLeftOut) {
    Gold(500000);
    OpenServices(1u << 20 | 1u << 9 | 1u << 3 | 1u, 1u << 20 | 1u << 3);
    EXPECT_EQ((std::vector<int32_t>{3, 9}), Listed());
    uint32_t owned = 0;
    FrSend(page, kVnServicesGetOwned, {}, &owned);
    EXPECT_EQ(1u << 3, owned);
    EXPECT_EQ(1u, Get(Entry(3), kServiceEntryGetOwned));
    EXPECT_EQ(0u, Get(Entry(9), kServiceEntryGetOwned));
}

// A purchase marks its entry and the detail owned in place and tells the
// chat; the entry frame stays the same.
TEST_F(VnHallServices, PurchaseMarksOwnedWithoutRebuild) {
    Gold(500000);
    OpenServices(1u << 1 | 1u << 6, 0);
    EXPECT_EQ((std::vector<int32_t>{1, 6}), Listed());
    HFrame entry = Entry(6);
    Select(6);
    HFrame detail = Child(kVnServicesChildDetail);
    EXPECT_EQ(6u, Get(detail, kServiceEntryGetService));
    EXPECT_TRUE(Enabled(BuyButton()));
    Press(BuyButton());
    EXPECT_EQ((std::vector<VnWordsSent>{{{6, 25000, 0}}}), services);
    EXPECT_FALSE(Enabled(BuyButton()));
    Result(kChCliEventServiceClose.code, kVnGuildAddService);
    EXPECT_EQ(entry, Entry(6));
    EXPECT_EQ(1u, Get(entry, kServiceEntryGetOwned));
    EXPECT_EQ(1u, Get(detail, kServiceEntryGetOwned));
    EXPECT_EQ(0u, Get(Entry(1), kServiceEntryGetOwned));
    EXPECT_EQ((std::vector<std::pair<uint32_t, Words>>{{10, Named(1834, 6)}}), chat);
    EXPECT_FALSE(Enabled(BuyButton()));
    EXPECT_EQ(Named(984, 6), TipWords(BuyButton()));
    Result(kChCliEventServiceClose.code, kVnGuildAddService);
    EXPECT_EQ(1u, chat.size()) << "nothing pending";
}

// Gold coming and going updates the shortfall in Buy's tooltip.
TEST_F(VnHallServices, GoldChangesUpdateTheShortfall) {
    Gold(60000);
    OpenServices(1u << 2, 0);
    EXPECT_FALSE(Enabled(BuyButton()));
    auto shortfall = [](uint32_t missing) {
        return Encoded(TextEncodeStringArgs(983, 10, TextEncodeString(VnServiceNameText(2)), 11,
                                            ItCliFormatGold(missing, 0), 0));
    };
    EXPECT_EQ(shortfall(40000), TipWords(BuyButton()));
    Gold(99000);
    EXPECT_EQ(shortfall(1000), TipWords(BuyButton()));
    Gold(100000);
    EXPECT_TRUE(Enabled(BuyButton()));
    EXPECT_EQ(0, FrHasTip(BuyButton()));
}

// A double click presses Buy: an owned service is not bought, another is.
TEST_F(VnHallServices, DoubleClickOnOwnedDoesNotBuy) {
    Gold(500000);
    OpenServices(1u << 4 | 1u << 5, 1u << 4);
    Select(4);
    FrNotifyParent(Entry(4), kFrNotifyDoubleClicked.code, 0, 0);
    EXPECT_TRUE(services.empty());
    Select(5);
    FrNotifyParent(Entry(5), kFrNotifyDoubleClicked.code, 0, 0);
    EXPECT_EQ((std::vector<VnWordsSent>{{{5, 100000, 0}}}), services);
    Result(kChCliEventServiceValue.code, kVnGuildAddService, 3);
    EXPECT_TRUE(Child(kVnServicesChildError));
    EXPECT_EQ(0u, Get(Entry(5), kServiceEntryGetOwned));
    EXPECT_TRUE(Enabled(BuyButton()));
}
