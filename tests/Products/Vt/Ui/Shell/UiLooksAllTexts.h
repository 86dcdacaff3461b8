#pragma once
#include "UiCtlTestLook.h"
#include "StringFileWriter.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include <string>

namespace UiTest {

// The product looks' fixture with a text file that reaches the product's
// text ids, far past the control library's few strings: every string is
// empty but string 1, which shows its argument.
class UiLooksAllTexts : public CtlControls {
protected:
    static constexpr uint32_t kStrings = 100000;
    static constexpr uint32_t kFileId = 7102;

    void SetUp() override {
        CtlControls::SetUp();
        static const std::string kFile = [] {
            StringFileWriter writer;
            for (uint32_t id = 0; id < kStrings; ++id) {
                if (id == 1)
                    writer.Packed(L"%str1%");
                else
                    writer.Empty();
            }
            return writer.Bytes();
        }();
        PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
        TestTextFile::s_file = {kFile, true};
        TestTextFile::ServeOneFile(kFileId, kStrings);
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
    static wchar_t* Encoded(const wchar_t* text) {
        return reinterpret_cast<wchar_t*>(const_cast<uint16_t*>(TextEncodeStringArgs(1, 7, text, 0)));
    }
    static void Arrive() { TextCacheTick(32); }
};

}  // namespace UiTest
