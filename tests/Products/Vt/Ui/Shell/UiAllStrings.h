#pragma once
#include "UiCtlTestLook.h"
#include "StringFileWriter.h"
#include "TextMemoryFile.h"
#include <map>
#include <string>

// Product dialogs on the control fixture with a text context whose one
// string file holds every string id the product's texts use (0 to
// 100,351): the ones a test names read as given, string 1 "%str1%" as in
// the control fixtures, every other one empty.
namespace UiTest {

constexpr uint32_t kAllStrings = 100352;
constexpr uint32_t kAllStringsFileId = 7102;

class UiAllTexts : public CtlControls {
protected:
    // Texts by string id; set before SetUp runs.
    std::map<uint32_t, std::wstring> texts;

    void SetUp() override {
        CtlControls::SetUp();
        PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
        StringFileWriter writer;
        for (uint32_t id = 0; id < kAllStrings; ++id) {
            auto it = texts.find(id);
            if (id == 1)
                writer.Packed(L"%str1%");
            else if (it != texts.end())
                writer.Packed(it->second);
            else
                writer.Empty();
        }
        TestTextFile::s_file = {writer.Bytes(), true};
        TestTextFile::ServeOneFile(kAllStringsFileId, kAllStrings);
        TextCacheTick(32);
        PrResetForTest();
        PrStoreGet()->loaded = 1;
        FrFlushTextureCache();
    }
    void TearDown() override {
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        CtlControls::TearDown();
        TextCacheSetFileOps(nullptr);
        PrResetForTest();
    }
};

}  // namespace UiTest
