/*
 * Exercises the account client's template store against a temporary data folder: saving skill and
 * equipment templates as code text files, cleaning names and keeping them inside the type folder,
 * listing, loading, renaming, deleting and walking folders, and the events each step broadcasts.
 * The fixture points the store at the test folder before it starts an AcctCliScope, then stops the
 * scope before clearing the folder and the heard events, so each test begins with no templates. A
 * swapped skill table decides which skills a template may keep. Expected file contents come from
 * the client's own encoders, so they follow the code format without hand-written text.
 */
#include "AcctCliTestSupport.h"
#include "ConstLogSupport.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include "ExeBackEnd.h"
#include "FailingWrites.h"
#include "Str.h"
#include "TempFolderTest.h"
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// Skills of the tests' own: 1 and 2 may stand in templates (kind 1), 3 may
// not; all are common to every profession.
std::vector<ConstSkill::CSkill> TestSkills() {
    // Four rows, so a skill id indexes its own row directly; row 0 keeps its default values.
    std::vector<ConstSkill::CSkill> rows(4);
    for (uint32_t i = 1; i < 4; ++i) {
        rows[i].id = i;
        rows[i].kind = i == 3 ? 0 : 1;
    }
    return rows;
}

// A skill template with primary 1, first in slot 0 and second in slot 5; every other field starts
// zeroed, so Same can compare the whole struct.
AcctSkillTemplate Skill(uint32_t first, uint32_t second = 0) {
    AcctSkillTemplate t{};
    t.primary = 1;
    t.skills[0] = first;
    t.skills[5] = second;
    return t;
}

AcctEquipTemplate Equipment(uint32_t code) {
    AcctEquipTemplate t{};
    t.itemCount = 1;
    t.items[0].slot = 2;
    t.items[0].code = code;
    return t;
}

// A bytewise comparison, so both templates must have been zero-filled before their fields were
// set.
bool Same(const AcctSkillTemplate& a, const AcctSkillTemplate& b) {
    return !memcmp(&a, &b, sizeof(a));
}

// The code text of a template, as the files hold it.
std::string Code(const AcctSkillTemplate& t) {
    Array<wchar_t> code;
    AcctCliSkillsToCode(&t, &code);
    // end() - 1 leaves out the terminating zero that the encoder appends; each wide unit is
    // narrowed to a char.
    return std::string(code.begin(), code.end() - 1);
}

std::string Code(const AcctEquipTemplate& t) {
    Array<wchar_t> code;
    AcctCliEquipmentToCode(&t, &code);
    return std::string(code.begin(), code.end() - 1);
}

}  // namespace

// A data folder of the test's own and an account client that starts empty.
class AcctCliTemplateTest : public TempFolderTest {
protected:
    AcctCliTemplateTest() : TempFolderTest(L"AcctCliTemplateTest") {}
    void SetUp() override {
        TempFolderTest::SetUp();
        // The data folder must be set before Start so that the scope's store uses the test folder;
        // TearDown undoes these steps in reverse order.
        AcctCliTestSetDataFolder(dir.c_str());
        m_scope.Start();
    }
    void TearDown() override {
        m_scope.Stop();
        AcctCliTestSetDataFolder(nullptr);
        AcctCliHeardList().clear();
        TempFolderTest::TearDown();
    }
    // A file below the skill templates' folder.
    void MakeSkillFile(const std::wstring& name, const std::string& bytes) {
        // Each level is created on its own, because CreateDirectoryW makes no parent folders; a
        // call on a folder that already exists simply fails.
        CreateDirectoryW(Path(L"Templates").c_str(), nullptr);
        CreateDirectoryW(Path(L"Templates\\Skills").c_str(), nullptr);
        Make((L"Templates\\Skills\\" + name).c_str(), bytes);
    }
    std::string SkillFile(const std::wstring& name) { return Read((L"Templates\\Skills\\" + name).c_str()); }
    bool SkillFileExists(const std::wstring& name) {
        return GetFileAttributesW(Path((L"Templates\\Skills\\" + name).c_str()).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    // The id of a template of the type by its name, 0 when none.
    static uint32_t IdOf(uint32_t type, const wchar_t* name) {
        // Returns null when no template of that type has the name.
        AcctCliTemplate::CEntry* entry = AcctCliTemplateFind(name, 0, type);
        return entry ? entry->id : 0;
    }
    uint32_t SaveSkill(const wchar_t* name, const AcctSkillTemplate& t, uint32_t* result = nullptr) {
        return AcctCliTemplateSaveSkill(0, name, &t, result);
    }

    // Declared before m_scope, so the test skill table is in place before the scope starts and
    // stays until after it ends.
    ConstTableSwap<ConstSkill::CSkill> m_skills{ConstSkillTable(), TestSkills()};

private:
    AcctCliScope m_scope;
};

TEST_F(AcctCliTemplateTest, NameCleaning) {
    static const struct {
        const wchar_t* name;
        const wchar_t* clean;  // null: nothing is left
    } kCases[] = {
        {L"  ..Build", L"Build"},
        {L"\t. .Build", L" Build"},  // a space after the leading full stops stays
        {L"a*b:c/d<e>f|g\"h?i.j", L"abcdefghij"},
        {L"Build \t ", L"Build"},
        {L"\x01No\x1fne", L"None"},
        {L"sub\\Build", L"sub\\Build"},
        {L"Mid dle", L"Mid dle"},
        {L" . . ", nullptr},
        {L"*?:/", nullptr},
        {L"", nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.name).c_str());
        wchar_t out[kAcctCliTemplateNameMax];
        EXPECT_EQ(c.clean != nullptr, AcctCliTemplateCleanName(out, c.name, kAcctCliTemplateNameMax));
        // A refused name must still leave out as an empty string.
        EXPECT_STREQ(c.clean ? c.clean : L"", out);
    }
    wchar_t small[4];
    // A capacity of 4 keeps three units and the terminator: "ab.cdef" cleans to "abcdef" and is
    // cut to "abc".
    EXPECT_TRUE(AcctCliTemplateCleanName(small, L"ab.cdef", 4));
    EXPECT_STREQ(L"abc", small);
}

TEST_F(AcctCliTemplateTest, SavingWritesTheCodeUnderTheCleanedName) {
    AcctSkillTemplate skill = Skill(1, 2);
    uint32_t result = 0;
    // The leading spaces and full stops, the '*' and '?' and the trailing space all go, leaving
    // "MyBuild", which is saved as MyBuild.txt.
    EXPECT_EQ(1u, SaveSkill(L"  ..My*Build? ", skill, &result));
    EXPECT_EQ(kAcctCliResultOk, result);
    EXPECT_EQ(Code(skill), SkillFile(L"MyBuild.txt"));
    uint32_t id = IdOf(kAcctCliTemplateSkill, L"MyBuild");
    ASSERT_NE(0u, id);
    EXPECT_STREQ(L"MyBuild", AcctCliTemplateGetDisplayName(id));
    EXPECT_EQ(kAcctCliTemplateSkill, AcctCliTemplateGetType(id));
    EXPECT_EQ(0u, AcctCliTemplateGetKind(id));
    AcctEquipTemplate equip = Equipment(7);
    EXPECT_EQ(1u, AcctCliTemplateSaveEquipment(0, L"Gear", &equip, nullptr));
    EXPECT_EQ(Code(equip), Read(L"Templates\\Equipment\\Gear.txt"));
    EXPECT_EQ(kAcctCliTemplateEquipment, AcctCliTemplateGetType(IdOf(kAcctCliTemplateEquipment, L"Gear")));
    // Saved templates are there at once and load from what was saved.
    AcctSkillTemplate loaded;
    EXPECT_EQ(1u, AcctCliTemplateLoadSkill(id, &loaded, &result));
    EXPECT_TRUE(Same(skill, loaded));
}

TEST_F(AcctCliTemplateTest, ANameOfNothingButWhatCleaningRemovesWritesNothing) {
    // Each name cleans to nothing or to an empty name; the result is BadName, and neither the
    // Templates folder nor any event appears.
    for (const wchar_t* name : {L"   ", L" ..", L"*?<>", L"..\t.", L"\\"}) {
        SCOPED_TRACE(testing::Message() << std::wstring(name).c_str());
        uint32_t result = 0;
        EXPECT_EQ(0u, SaveSkill(name, Skill(1), &result));
        EXPECT_EQ(kAcctCliResultBadName, result);
    }
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(Path(L"Templates").c_str()));
    EXPECT_TRUE(AcctCliHeardList().empty());
}

TEST_F(AcctCliTemplateTest, SavingTwiceOverwritesAndBroadcastsAddedThenSaved) {
    SaveSkill(L"Build", Skill(1));
    uint32_t id = IdOf(kAcctCliTemplateSkill, L"Build");
    // Names that differ only in case are one template.
    SaveSkill(L"BUILD", Skill(2));
    EXPECT_EQ(Code(Skill(2)), SkillFile(L"Build.txt"));
    ASSERT_EQ(2u, AcctCliHeardList().size());
    EXPECT_EQ(kAcctCliEventTemplateAdded.code, AcctCliHeardList()[0].code);
    EXPECT_EQ(id, AcctCliHeardList()[0].value);
    EXPECT_EQ(kAcctCliEventTemplateSaved.code, AcctCliHeardList()[1].code);
    EXPECT_EQ(id, AcctCliHeardList()[1].value);
    AcctSkillTemplate loaded;
    AcctCliTemplateLoadSkill(id, &loaded, nullptr);
    EXPECT_TRUE(Same(Skill(2), loaded));
    // Lookups by name are case-insensitive too.
    EXPECT_EQ(id, IdOf(kAcctCliTemplateSkill, L"build"));
}

TEST_F(AcctCliTemplateTest, RenamingOntoAnExistingFileFailsAndKeepsTheTemplate) {
    SaveSkill(L"Old", Skill(1));
    MakeSkillFile(L"Taken.txt", "keep me");
    uint32_t id = IdOf(kAcctCliTemplateSkill, L"Old");
    uint32_t result = 0;
    // The target file already exists, so the rename fails with the File result; both files and the
    // old name stay, and no "Taken" template appears.
    EXPECT_EQ(0u, AcctCliTemplateRename(id, L"Taken", &result));
    EXPECT_EQ(kAcctCliResultFile, result);
    EXPECT_EQ(Code(Skill(1)), SkillFile(L"Old.txt"));
    EXPECT_EQ("keep me", SkillFile(L"Taken.txt"));
    EXPECT_STREQ(L"Old", AcctCliTemplateGetDisplayName(id));
    EXPECT_EQ(0u, IdOf(kAcctCliTemplateSkill, L"Taken"));
}

// Renaming reads the template first: a listed template whose file was never
// read still has an all-zero cache, which must not replace it.
TEST_F(AcctCliTemplateTest, RenameMovesATemplateThatWasNeverRead) {
    // The file is made before listing, so the store knows the template only from the listing and
    // has not read its contents.
    MakeSkillFile(L"Listed.txt", Code(Skill(2, 1)));
    AcctCliTemplateListType(kAcctCliTemplateSkill);
    uint32_t id = IdOf(kAcctCliTemplateSkill, L"Listed");
    ASSERT_NE(0u, id);
    AcctCliHeardList().clear();
    uint32_t result = 0;
    // The leading backslash is dropped, and the file moves into the Moved subfolder.
    EXPECT_EQ(1u, AcctCliTemplateRename(id, L"\\Moved\\Here", &result));
    EXPECT_EQ(kAcctCliResultOk, result);
    EXPECT_EQ(Code(Skill(2, 1)), SkillFile(L"Moved\\Here.txt"));
    EXPECT_FALSE(SkillFileExists(L"Listed.txt"));
    uint32_t moved = IdOf(kAcctCliTemplateSkill, L"Moved\\Here");
    ASSERT_NE(0u, moved);
    // The moved template gets a new id: Added for the new id is heard before Removed for the old
    // one.
    EXPECT_EQ((std::vector<uint32_t>{kAcctCliEventTemplateAdded.code, kAcctCliEventTemplateRemoved.code}),
              AcctCliHeardCodes());
    EXPECT_EQ(moved, AcctCliHeardList()[0].value);
    EXPECT_EQ(id, AcctCliHeardList()[1].value);
    // An unreadable template cannot be renamed, and stays.
    MakeSkillFile(L"Bad.txt", "!!");
    // A reset followed by a new listing is needed to pick up Bad.txt, since an already listed type
    // does not read the disk again.
    AcctCliTemplateResetType(kAcctCliTemplateSkill);
    AcctCliTemplateListType(kAcctCliTemplateSkill);
    uint32_t bad = IdOf(kAcctCliTemplateSkill, L"Bad");
    EXPECT_EQ(0u, AcctCliTemplateRename(bad, L"Other", &result));
    EXPECT_EQ(kAcctCliResultInvalid, result);
    EXPECT_EQ("!!", SkillFile(L"Bad.txt"));
    EXPECT_FALSE(SkillFileExists(L"Other.txt"));
}

TEST_F(AcctCliTemplateTest, LoadingDropsSkillsThatTemplatesCannotHold) {
    // Saved from a bar holding skill 3, which templates may not keep.
    SaveSkill(L"Bar", Skill(3, 2));
    uint32_t id = IdOf(kAcctCliTemplateSkill, L"Bar");
    AcctSkillTemplate loaded;
    uint32_t result = 0;
    EXPECT_EQ(1u, AcctCliTemplateLoadSkill(id, &loaded, &result));
    EXPECT_EQ(kAcctCliResultOk, result);
    EXPECT_TRUE(Same(Skill(0, 2), loaded));
    // The cache holds the replacement: with skill 3 allowed now, a load
    // still gives it as replaced.
    std::vector<ConstSkill::CSkill> rows = TestSkills();
    rows[3].kind = 1;
    // The swap lasts until the end of the test; the unchanged result shows that the load gave the
    // cached replacement, not the file's skill 3.
    ConstTableSwap<ConstSkill::CSkill> allowed(ConstSkillTable(), rows);
    EXPECT_EQ(1u, AcctCliTemplateLoadSkill(id, &loaded, &result));
    EXPECT_TRUE(Same(Skill(0, 2), loaded));
}

TEST_F(AcctCliTemplateTest, LoadResults) {
    // The text after the line break is ignored, so the template still loads as Skill(1).
    MakeSkillFile(L"Good.txt", Code(Skill(1)) + "\r\nnot part of the code");
    MakeSkillFile(L"Garbage.txt", "*** not a code ***");
    MakeSkillFile(L"Gone.txt", Code(Skill(1)));
    MakeSkillFile(L"Gear.txt", Code(Equipment(3)));  // an equipment code where skills belong
    AcctCliTemplateListType(kAcctCliTemplateSkill);
    // Deleted after listing: the entry exists, but reading it fails, which gives the File result
    // and the log line checked below.
    ASSERT_TRUE(DeleteFileW(Path(L"Templates\\Skills\\Gone.txt").c_str()));
    ConstLogCapture log;
    static const struct {
        const wchar_t* name;
        uint32_t loaded, result;
    } kCases[] = {
        {L"Good", 1, kAcctCliResultOk},
        {L"Garbage", 0, kAcctCliResultInvalid},
        {L"Gone", 0, kAcctCliResultFile},
        {L"Gear", 0, kAcctCliResultInvalid},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.name).c_str());
        uint32_t id = IdOf(kAcctCliTemplateSkill, c.name);
        ASSERT_NE(0u, id);  // every file lists, whatever it holds
        AcctSkillTemplate loaded;
        // The 0xcd fill and the 99 show that a failed load zeroes the output and that the result
        // is written in every case.
        memset(&loaded, 0xcd, sizeof(loaded));
        uint32_t result = 99;
        EXPECT_EQ(c.loaded, AcctCliTemplateLoadSkill(id, &loaded, &result));
        EXPECT_EQ(c.result, result);
        EXPECT_TRUE(Same(c.loaded ? Skill(1) : AcctSkillTemplate{}, loaded));
    }
    EXPECT_TRUE(log.Has(L"AcctCliTemplateLoadSkill(): cannot read \"Gone.txt\""));
}

TEST_F(AcctCliTemplateTest, ListingReadsTheDiskOnceUntilReset) {
    MakeSkillFile(L"One.txt", Code(Skill(1)));
    MakeSkillFile(L"Hidden.txt", Code(Skill(1)));
    // Hidden files and files with other extensions are not listed.
    SetFileAttributesW(Path(L"Templates\\Skills\\Hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
    MakeSkillFile(L"Notes.text", "other files are no templates");
    EXPECT_EQ(0u, AcctCliTemplateIsTypeListed(kAcctCliTemplateSkill));
    AcctCliTemplateListType(kAcctCliTemplateSkill);
    EXPECT_EQ(1u, AcctCliTemplateIsTypeListed(kAcctCliTemplateSkill));
    EXPECT_EQ(0u, AcctCliTemplateIsTypeListed(kAcctCliTemplateEquipment));
    uint32_t one = IdOf(kAcctCliTemplateSkill, L"One");
    EXPECT_NE(0u, one);
    EXPECT_EQ(0u, IdOf(kAcctCliTemplateSkill, L"Hidden"));
    EXPECT_EQ(0u, IdOf(kAcctCliTemplateSkill, L"Notes"));
    EXPECT_EQ((std::vector<uint32_t>{kAcctCliEventTypeListed.code}), AcctCliHeardCodes());
    // The TypeListed event carries the type itself as its value.
    EXPECT_EQ(uintptr_t(kAcctCliTemplateSkill), AcctCliHeardList()[0].value);
    // Listed: a file that appears now is not seen, and nothing is broadcast.
    MakeSkillFile(L"Two.txt", Code(Skill(2)));
    AcctCliHeardList().clear();
    AcctCliTemplateListType(kAcctCliTemplateSkill);
    EXPECT_EQ(0u, IdOf(kAcctCliTemplateSkill, L"Two"));
    EXPECT_TRUE(AcctCliHeardList().empty());
    // A reset removes the type's templates with their events; the next
    // listing reads the disk again.
    AcctCliTemplateResetType(kAcctCliTemplateSkill);
    EXPECT_EQ(0u, AcctCliTemplateIsTypeListed(kAcctCliTemplateSkill));
    EXPECT_EQ((std::vector<uint32_t>{kAcctCliEventTemplateRemoved.code}), AcctCliHeardCodes());
    EXPECT_EQ(one, AcctCliHeardList()[0].value);
    AcctCliTemplateListType(kAcctCliTemplateSkill);
    EXPECT_NE(0u, IdOf(kAcctCliTemplateSkill, L"One"));
    EXPECT_NE(0u, IdOf(kAcctCliTemplateSkill, L"Two"));
}

TEST_F(AcctCliTemplateTest, FreedIdsAreReusedMostRecentFirst) {
    // Four saves give ascending ids; after C and then B are deleted, E takes b (freed last), F
    // takes c, and G takes the next new id, d + 1.
    for (const wchar_t* name : {L"A", L"B", L"C", L"D"})
        SaveSkill(name, Skill(1));
    uint32_t b = IdOf(kAcctCliTemplateSkill, L"B"), c = IdOf(kAcctCliTemplateSkill, L"C");
    uint32_t d = IdOf(kAcctCliTemplateSkill, L"D");
    EXPECT_EQ(1u, AcctCliTemplateDelete(c, nullptr));
    EXPECT_EQ(1u, AcctCliTemplateDelete(b, nullptr));
    EXPECT_FALSE(SkillFileExists(L"B.txt"));
    SaveSkill(L"E", Skill(1));
    SaveSkill(L"F", Skill(1));
    SaveSkill(L"G", Skill(1));
    EXPECT_EQ(b, IdOf(kAcctCliTemplateSkill, L"E"));
    EXPECT_EQ(c, IdOf(kAcctCliTemplateSkill, L"F"));
    EXPECT_EQ(d + 1, IdOf(kAcctCliTemplateSkill, L"G"));
}

// A full stop before ".txt" is cleaned out of the name, but the template
// is still its file: it loads, is saved over, renamed and deleted there.
TEST_F(AcctCliTemplateTest, AFileWhoseNameCleaningChangesStaysItsFile) {
    MakeSkillFile(L"v1.2.txt", Code(Skill(1)));
    AcctCliTemplateListType(kAcctCliTemplateSkill);
    // "v1.2" cleans to "v12", but the template keeps v1.2.txt as its file.
    uint32_t id = IdOf(kAcctCliTemplateSkill, L"v12");
    ASSERT_NE(0u, id);
    AcctSkillTemplate loaded;
    uint32_t result = 0;
    EXPECT_EQ(1u, AcctCliTemplateLoadSkill(id, &loaded, &result));
    EXPECT_TRUE(Same(Skill(1), loaded));
    // Saving under the cleaned name writes the existing file and does not make v12.txt.
    EXPECT_EQ(1u, SaveSkill(L"v12", Skill(2), &result));
    EXPECT_EQ(Code(Skill(2)), SkillFile(L"v1.2.txt"));
    EXPECT_FALSE(SkillFileExists(L"v12.txt"));
    EXPECT_EQ(1u, AcctCliTemplateRename(id, L"Next", &result));
    EXPECT_FALSE(SkillFileExists(L"v1.2.txt"));
    EXPECT_EQ(Code(Skill(2)), SkillFile(L"Next.txt"));
    MakeSkillFile(L"x.y.txt", Code(Skill(1)));
    AcctCliTemplateResetType(kAcctCliTemplateSkill);
    AcctCliTemplateListType(kAcctCliTemplateSkill);
    // The delete removes the recorded file x.y.txt, even though the template's name is "xy".
    EXPECT_EQ(1u, AcctCliTemplateDelete(IdOf(kAcctCliTemplateSkill, L"xy"), &result));
    EXPECT_FALSE(SkillFileExists(L"x.y.txt"));
}

// Names from the template windows stay below their type's folder; the
// windows pass every name as "\folder\name".
TEST_F(AcctCliTemplateTest, NamesStayBelowTheTypeFolder) {
    static const struct {
        const wchar_t* name;
        const wchar_t* file;  // null: refused
        const wchar_t* log;
    } kCases[] = {
        {L"\\Folder\\Name", L"Folder\\Name.txt", nullptr},
        {L"Sub\\Deeper\\Name", L"Sub\\Deeper\\Name.txt", nullptr},
        {L"\\Top", L"Top.txt", nullptr},
        {L"COM0", L"COM0.txt", nullptr},
        {L"Console", L"Console.txt", nullptr},
        {L"\\\\Server\\Share", nullptr, L"has an empty folder or name"},
        {L"Sub\\\\Name", nullptr, L"has an empty folder or name"},
        {L"Sub\\", nullptr, L"has an empty folder or name"},
        {L"Sub\\ \\Name", nullptr, L"has an empty folder or name"},
        {L"CON", nullptr, L"names a device"},
        {L"\\nul ", nullptr, L"names a device"},
        {L"Sub\\lpt3\\Name", nullptr, L"names a device"},
        {L"Aux \\Name", nullptr, L"names a device"},
        {L"Com9", nullptr, L"names a device"},
        {L"..\\..\\Escape", nullptr, L"has an empty folder or name"},  // the full stops go, the backslashes stay
    };
    // COM0 and Console pass, while CON, nul, lpt3, Aux and Com9 are refused as devices, even with
    // trailing spaces or inside folders; doubled, trailing or blank path parts are refused as
    // empty.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.name).c_str());
        ConstLogCapture log;
        uint32_t result = 0;
        EXPECT_EQ(c.file ? 1u : 0u, SaveSkill(c.name, Skill(1), &result));
        EXPECT_EQ(c.file ? kAcctCliResultOk : kAcctCliResultBadName, result);
        if (c.file)
            EXPECT_EQ(Code(Skill(1)), SkillFile(c.file));
        else
            EXPECT_TRUE(log.Has((std::wstring(L"AcctCliTemplateSaveSkill(): ") + L"\"").c_str()) &&
                        log.Has(c.log));
    }
    // Nothing was written outside the type folder.
    WIN32_FIND_DATAW data;
    // Lists only the top of the data folder, skipping the "." and ".." entries; Templates must be
    // the only thing there.
    HANDLE find = FindFirstFileW(Path(L"*").c_str(), &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    std::vector<std::wstring> top;
    do
        if (wcscmp(data.cFileName, L".") && wcscmp(data.cFileName, L".."))
            top.push_back(data.cFileName);
    while (FindNextFileW(find, &data));
    FindClose(find);
    EXPECT_EQ(std::vector<std::wstring>{L"Templates"}, top);
    // Renames are held to the same rule.
    uint32_t id = IdOf(kAcctCliTemplateSkill, L"Top");
    uint32_t result = 0;
    // A rename to a name with an empty part is refused with BadName, and Top.txt stays.
    EXPECT_EQ(0u, AcctCliTemplateRename(id, L"Sub\\\\Name", &result));
    EXPECT_EQ(kAcctCliResultBadName, result);
    EXPECT_TRUE(SkillFileExists(L"Top.txt"));
}

TEST_F(AcctCliTemplateTest, FoldersAndWalks) {
    MakeSkillFile(L"Root.txt", Code(Skill(1)));
    CreateDirectoryW(Path(L"Templates\\Skills\\Sub").c_str(), nullptr);
    CreateDirectoryW(Path(L"Templates\\Skills\\Sub\\Deep").c_str(), nullptr);
    CreateDirectoryW(Path(L"Templates\\Skills\\Empty").c_str(), nullptr);
    MakeSkillFile(L"Sub\\Mid.txt", Code(Skill(1)));
    MakeSkillFile(L"Sub\\Deep\\Low.txt", Code(Skill(1)));
    // A folder whose name ends in another's is not inside it.
    CreateDirectoryW(Path(L"Templates\\Skills\\XSub").c_str(), nullptr);
    CreateDirectoryW(Path(L"Templates\\Skills\\XSub\\Deep").c_str(), nullptr);
    MakeSkillFile(L"XSub\\Other.txt", Code(Skill(1)));
    AcctCliTemplateListType(kAcctCliTemplateSkill);
    // NextInFolder advances id until it returns 0, and id must then be back at 0.
    auto templates = [](const wchar_t* folder) {
        std::vector<std::wstring> names;
        uint32_t id = 0;
        while (AcctCliTemplateNextInFolder(kAcctCliTemplateSkill, folder, &id))
            names.push_back(AcctCliTemplateGetDisplayName(id));
        EXPECT_EQ(0u, id);
        return names;
    };
    auto folders = [](const wchar_t* parent) {
        std::vector<std::wstring> names;
        uint32_t id = 0;
        while (AcctCliTemplateNextFolder(kAcctCliTemplateSkill, parent, &id))
            names.push_back(AcctCliTemplateGetFolderName(id));
        return names;
    };
    EXPECT_EQ(std::vector<std::wstring>{L"Root"}, templates(L""));
    EXPECT_EQ(std::vector<std::wstring>{L"Mid"}, templates(L"Sub\\"));
    // Folder names match case-insensitively.
    EXPECT_EQ(std::vector<std::wstring>{L"Low"}, templates(L"sub\\deep\\"));
    // Empty holds no templates, yet it is still listed as a folder below.
    EXPECT_TRUE(templates(L"Empty\\").empty());
    std::vector<std::wstring> top = folders(L"");
    // The order of the folders is not fixed, so they are sorted before the comparison.
    std::sort(top.begin(), top.end());
    EXPECT_EQ((std::vector<std::wstring>{L"Empty", L"Sub", L"XSub"}), top);
    // Child folders are named by their full path from the type folder.
    EXPECT_EQ(std::vector<std::wstring>{L"Sub\\Deep"}, folders(L"Sub\\"));
    // The other type has none of them.
    uint32_t id = 0;
    EXPECT_EQ(0u, AcctCliTemplateNextInFolder(kAcctCliTemplateEquipment, L"", &id));
    wchar_t path[kAcctCliTemplateNameMax];
    AcctCliTemplateGetFolderPath(kAcctCliTemplateEquipment, path);
    // The equipment path is given even though that type was never listed.
    EXPECT_EQ(dir + L"Templates\\Equipment", path);
}

TEST_F(AcctCliTemplateTest, FileErrorsComeBackAsResultTwo) {
    ConstLogCapture log;
    uint32_t result = 0;
    // The write fails on the disk after the open: only the wait shows it.
    {
        // The scope limits the failing writes to this one save.
        FailingWrites failing;
        EXPECT_EQ(0u, SaveSkill(L"Lost", Skill(1), &result));
    }
    EXPECT_EQ(kAcctCliResultFile, result);
    EXPECT_TRUE(log.Has(L"AcctCliTemplateSaveSkill(): writing"));
    EXPECT_EQ(0u, IdOf(kAcctCliTemplateSkill, L"Lost"));
    // The equipment folder cannot be made where a file stands.
    Make(L"Templates\\Equipment", "a file");
    AcctEquipTemplate equip = Equipment(1);
    EXPECT_EQ(0u, AcctCliTemplateSaveEquipment(0, L"Gear", &equip, &result));
    EXPECT_EQ(kAcctCliResultFile, result);
    // A file deleted behind the store's back cannot be deleted again.
    SaveSkill(L"Twice", Skill(1));
    uint32_t id = IdOf(kAcctCliTemplateSkill, L"Twice");
    // The file is removed outside the store, so the delete fails with the File result, the
    // template keeps its name, and no event is broadcast.
    ASSERT_TRUE(DeleteFileW(Path(L"Templates\\Skills\\Twice.txt").c_str()));
    AcctCliHeardList().clear();
    EXPECT_EQ(0u, AcctCliTemplateDelete(id, &result));
    EXPECT_EQ(kAcctCliResultFile, result);
    EXPECT_STREQ(L"Twice", AcctCliTemplateGetDisplayName(id));
    EXPECT_TRUE(AcctCliHeardList().empty());
}

TEST_F(AcctCliTemplateTest, CodeTypes) {
    auto wide = [](const std::string& code) { return std::wstring(code.begin(), code.end()); };
    EXPECT_EQ(kAcctTemplateSkill, AcctCliTemplateCodeType(wide(Code(Skill(1))).c_str()));
    EXPECT_EQ(kAcctTemplateEquip, AcctCliTemplateCodeType(wide(Code(Equipment(5))).c_str()));
    // Unreadable text and empty text are both classed as invalid.
    EXPECT_EQ(kAcctTemplateInvalid, AcctCliTemplateCodeType(L"!!"));
    EXPECT_EQ(kAcctTemplateInvalid, AcctCliTemplateCodeType(L""));
    // The forwards keep the template rules' results.
    AcctSkillTemplate skill{};
    uint32_t result = 0;
    EXPECT_EQ(1u, AcctCliCodeToSkills(wide(Code(Skill(2))).c_str(), &skill, &result));
    EXPECT_EQ(kAcctCliResultOk, result);
    EXPECT_TRUE(Same(Skill(2), skill));
    // A null result pointer is accepted.
    EXPECT_EQ(0u, AcctCliCodeToSkills(L"!!", &skill, nullptr));
    AcctEquipTemplate gear;
    EXPECT_EQ(0u, AcctCliCodeToEquipment(L"!!", &gear, &result));
    EXPECT_EQ(kAcctCliResultInvalid, result);
}

// The context's end removes every template, each with its event.
TEST_F(AcctCliTemplateTest, DestroyingTheContextRemovesEveryTemplate) {
    AcctCliScope other;
    other.Start();
    SaveSkill(L"A", Skill(1));
    AcctEquipTemplate equip = Equipment(1);
    AcctCliTemplateSaveEquipment(0, L"B", &equip, nullptr);
    AcctCliHeardList().clear();
    // The two Removed events carry ids 1 and 2, the two saves made in this scope, in that order.
    other.Stop(true);
    EXPECT_EQ((std::vector<uint32_t>{kAcctCliEventTemplateRemoved.code, kAcctCliEventTemplateRemoved.code}),
              AcctCliHeardCodes());
    EXPECT_EQ(1u, AcctCliHeardList()[0].value);
    EXPECT_EQ(2u, AcctCliHeardList()[1].value);
    // The files stay.
    EXPECT_EQ(Code(Skill(1)), SkillFile(L"A.txt"));
}

// ---- misuse

using AcctCliTemplateDeathTest = AcctCliFixture;

TEST_F(AcctCliTemplateDeathTest, AnIdThatIsNotLive) {
    // No template with id 1 exists here, so the check ends the process with code 1 and a message
    // that names the source file.
    EXPECT_EXIT(AcctCliTemplateGetType(1), testing::ExitedWithCode(1), "AcctCliTemplate\\.cpp");
}

TEST_F(AcctCliTemplateDeathTest, ATypeOtherThanSkillOrEquipment) {
    // Type 2 is neither the skill type nor the equipment type.
    EXPECT_EXIT(AcctCliTemplateListType(2), testing::ExitedWithCode(1), "AcctCliTemplate\\.cpp");
}

TEST_F(AcctCliTemplateDeathTest, LoadingWithTheOtherTypesFunction) {
    // A skill entry added by hand and then loaded as equipment; the type check ends the process.
    EXPECT_EXIT(
        {
            AcctCliTemplate::CEntry* entry = new AcctCliTemplate::CSkillEntry;
            entry->name = StrDupW(L"x");
            entry->fileName = StrDupW(L"x.txt");
            AcctEquipTemplate equip;
            AcctCliTemplateLoadEquipment(AcctCliTemplateAdd(entry), &equip, nullptr);
        },
        testing::ExitedWithCode(1), "AcctCliTemplateFile\\.cpp");
}
