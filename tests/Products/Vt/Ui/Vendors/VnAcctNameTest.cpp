#include "VnGuildTestSupport.h"
#include "CtlEdit.h"
#include <cstring>

// The account name page: the account's character names as the login gave
// them, the name in use from the character client, the confirmation that
// wants the chosen name typed again, and the request with its replies.

namespace {

GcApi::CCharacter Char(const wchar_t* name, uint32_t state = 0) {
    GcApi::CCharacter c{};
    c.state = state;
    wcsncpy(c.name, name, 20);
    return c;
}

class VnAcctName : public VnGuildTest {
protected:
    VnOpenRecord record = {kVnAcctNameSet, 77, 0, 1};

    HFrame List() const { return CtlViewGetContent(Child(kVnAcctNameChildList)); }
    HFrame SetButton() const { return Child(kVnAcctNameChildSet); }
    HFrame Dialog() const { return Child(kVnAcctNameChildConfirm); }
    static std::wstring NameOf(HFrame item) {
        Array<wchar_t> text;
        FrSend(item, kAcctNameItemGetName, {}, &text);
        std::wstring name = text.Data();
        text.Free();
        return name;
    }
    // The names in the list's order, with the in-use mark as a "*".
    std::vector<std::wstring> Names() const {
        std::vector<std::wstring> names;
        for (HFrame c = FrGetChildByOrder(List(), kFrFirstChild, 0); c; c = FrGetChildByOrder(List(), kFrNextChild, c))
            names.push_back(NameOf(c) + (FrGetChild(c, kAcctNameItemChildCurrent) ? L"*" : L""));
        return names;
    }
    HFrame Item(const wchar_t* name) const {
        for (HFrame c = FrGetChildByOrder(List(), kFrFirstChild, 0); c; c = FrGetChildByOrder(List(), kFrNextChild, c))
            if (NameOf(c) == name)
                return c;
        return 0;
    }
    void Select(const wchar_t* name) const { FrNotifyParent(Item(name), kFrNotifyClicked.code, 0, 0); }
    void Type(const wchar_t* text) const {
        HFrame edit = FrGetChild(Dialog(), kAcctNameConfirmChildEdit);
        CtlEditSetText(edit, text);
        FrNotify(edit, kCtlEditNotifyChanged);
    }
    HFrame Confirm() const { return FrGetChild(Dialog(), kAcctNameConfirmChildConfirm); }
    void ConfirmName(const wchar_t* name) {
        Press(SetButton());
        ASSERT_TRUE(Dialog());
        Type(name);
        Press(Confirm());
    }
};

}  // namespace

// Set is off for the name in use, while the dialog is open and while the
// request is on its way.
TEST_F(VnAcctName, SetStaysOffForInUseOpenOrPending) {
    characters = {Char(L"Mira Holt"), Char(L"Aren Vale"), Char(L"Gone Away", 1)};
    accountName = L"Aren Vale";
    characterName = L"Aren Vale";
    Open(&record);
    EXPECT_EQ((std::vector<std::wstring>{L"Aren Vale*", L"Mira Holt"}), Names());
    EXPECT_FALSE(Enabled(SetButton())) << "the first, selected, is the name in use";
    Select(L"Mira Holt");
    EXPECT_TRUE(Enabled(SetButton()));
    Press(SetButton());
    EXPECT_TRUE(Dialog());
    EXPECT_FALSE(Enabled(SetButton()));
    Press(FrGetChild(Dialog(), kAcctNameConfirmChildCancel));
    EXPECT_FALSE(Dialog());
    EXPECT_TRUE(Enabled(SetButton()));
    ConfirmName(L"Mira Holt");
    EXPECT_FALSE(Dialog());
    EXPECT_EQ((std::vector<VnNameSent>{{0, L"Mira Holt"}}), names);
    EXPECT_FALSE(Enabled(SetButton()));
    Result(kChCliEventServiceValue.code, kVnAcctNameSet, 2);
    EXPECT_TRUE(Enabled(SetButton()));
    ASSERT_TRUE(Child(kVnAcctNameChildError));
}

// The confirm button needs the exact name, code unit by code unit. The
// edit box puts ASCII words in title case itself; a letter it does not fold
// shows that another case does not count.
TEST_F(VnAcctName, ConfirmNeedsTheExactName) {
    characters = {Char(L"\u00C9lise Vale")};
    Open(&record);
    Press(SetButton());
    ASSERT_TRUE(Dialog());
    EXPECT_FALSE(Enabled(Confirm()));
    for (const auto& [typed, on] : std::vector<std::pair<const wchar_t*, bool>>{
             {L"\u00E9lise vale", false}, {L"\u00C9lise Val", false}, {L"\u00C9lise Vale", true}, {L"Elise Vale", false}}) {
        SCOPED_TRACE(testing::Message() << int(typed[0]) << " " << wcslen(typed));
        Type(typed);
        EXPECT_EQ(on, Enabled(Confirm()));
    }
}

// The player's own character is listed even when the account's list
// lacks it, without the suffix its display carries.
TEST_F(VnAcctName, OwnCharacterIsListedWhenMissing) {
    characters = {Char(L"Aren Vale")};
    characterName = L"Mira Holt (Guest)";
    accountName = L"Mira Holt";
    Open(&record);
    EXPECT_EQ((std::vector<std::wstring>{L"Aren Vale", L"Mira Holt*"}), Names());
    EXPECT_EQ(1, FrGetChildId(Item(L"Mira Holt")));
}

// Replies of another kind, or with nothing pending, change nothing; the
// page's own success tells the chat and closes the window.
TEST_F(VnAcctName, OtherRepliesChangeNothing) {
    characters = {Char(L"Aren Vale"), Char(L"Mira Holt")};
    characterName = L"Aren Vale";
    Open(&record);
    Result(kChCliEventServiceClose.code, kVnAcctNameSet);
    Result(kChCliEventServiceValue.code, kVnAcctNameSet, 3);
    EXPECT_TRUE(WindowOpen());
    EXPECT_FALSE(Child(kVnAcctNameChildError));
    EXPECT_TRUE(chat.empty());
    ConfirmName(L"Aren Vale");
    Result(kChCliEventServiceClose.code, kVnGuildRegister);
    Result(kChCliEventServiceValue.code, kVnBuy, 3);
    EXPECT_TRUE(WindowOpen());
    EXPECT_FALSE(Enabled(SetButton()));
    EXPECT_FALSE(Child(kVnAcctNameChildError));
    Result(kChCliEventServiceClose.code, kVnAcctNameSet);
    EXPECT_EQ((std::vector<std::pair<uint32_t, Words>>{{10, Encoded(TextEncodeStringArgs(58769, 7, L"Aren Vale", 0))}}),
              chat);
    EXPECT_FALSE(WindowOpen());
}
