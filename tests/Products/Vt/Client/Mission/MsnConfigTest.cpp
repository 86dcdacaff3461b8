/*
 * Tests a store of named integer settings. A lookup returns the caller's default until its name is
 * set, then the stored value. Names must match exactly. Many names can be held at once, and names
 * of kMsnConfigNameMax characters or more are refused. The map client's wide-name calls read and
 * write the same entries.
 */
#include "MsCli.h"
#include "MsnConfig.h"
#include "MsnTestSupport.h"

using MsnConfigTest = MsnTest;

TEST_F(MsnConfigTest, DefaultsUntilSet) {
    EXPECT_EQ(16, MsnConfigGet("MsgQueueFlushMs", 16));
    EXPECT_EQ(1, MsnConfigGet("CostumeRefreshFix", 1));
    EXPECT_TRUE(MsnConfigSet("CostumeRefreshFix", 0));
    EXPECT_EQ(0, MsnConfigGet("CostumeRefreshFix", 1));
    EXPECT_EQ(16, MsnConfigGet("MsgQueueFlushMs", 16));
    // Negative values are stored as given, and setting a name again replaces its earlier value.
    EXPECT_TRUE(MsnConfigSet("CostumeRefreshFix", -5));
    EXPECT_EQ(-5, MsnConfigGet("CostumeRefreshFix", 1));
}

TEST_F(MsnConfigTest, NamesCompareExactly) {
    ASSERT_TRUE(MsnConfigSet("MsgQueueFlushMs", 40));
    // Matching is case-sensitive, and neither a prefix nor a longer name reaches the stored 40.
    EXPECT_EQ(16, MsnConfigGet("msgqueueflushms", 16));
    EXPECT_EQ(16, MsnConfigGet("MsgQueueFlushM", 16));
    EXPECT_EQ(16, MsnConfigGet("MsgQueueFlushMsX", 16));
    EXPECT_EQ(40, MsnConfigGet("MsgQueueFlushMs", 16));
}

TEST_F(MsnConfigTest, ManySettingsKeepTheirValues) {
    char name[16];
    // "Setting199" is 10 characters plus the terminator, so every name fits the 16-byte buffer.
    for (int i = 0; i < 200; ++i) {
        snprintf(name, sizeof name, "Setting%d", i);
        ASSERT_TRUE(MsnConfigSet(name, i * 3));
    }
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        snprintf(name, sizeof name, "Setting%d", i);
        EXPECT_EQ(i * 3, MsnConfigGet(name, -1));
    }
}

TEST_F(MsnConfigTest, OverlongNameRefused) {
    // A name of exactly kMsnConfigNameMax characters is refused, but one character fewer is
    // accepted.
    std::string name(kMsnConfigNameMax, 'a');
    EXPECT_FALSE(MsnConfigSet(name.c_str(), 3));
    ExpectOneLine(L"MsnConfigSet()");
    // The refused name was never stored, so the lookup still returns the default 7.
    EXPECT_EQ(7, MsnConfigGet(name.c_str(), 7));
    name.pop_back();
    EXPECT_TRUE(MsnConfigSet(name.c_str(), 3));
    EXPECT_EQ(3, MsnConfigGet(name.c_str(), 7));
}

// The wide names of the map client reach the same settings.
TEST_F(MsnConfigTest, WideNamesShareTheSettings) {
    ASSERT_TRUE(MsCliSetNamedValue(L"MsgQueueFlushMs", 33));
    EXPECT_EQ(33, MsnConfigGet("MsgQueueFlushMs", 16));
    ASSERT_TRUE(MsnConfigSet("CostumeRefreshFix", 0));
    EXPECT_EQ(0, MsCliGetNamedValue(L"CostumeRefreshFix", 1));
    // Other names go through the ANSI code page.
    EXPECT_EQ(4, MsCliGetNamedValue(L"Costume\x00e9", 4));
    EXPECT_TRUE(MsCliSetNamedValue(L"Costume\x00e9", 5));
    EXPECT_EQ(5, MsCliGetNamedValue(L"Costume\x00e9", 4));
    EXPECT_EQ(5, MsnConfigGet("Costume\xe9", 4));
    EXPECT_EQ(4, MsCliGetNamedValue(L"Costume", 4));
}
