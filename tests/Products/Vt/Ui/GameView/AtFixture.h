#pragma once
#include "AtTestSupport.h"
#include "UiAllStrings.h"
#include "CtlText.h"
#include "FrRect.h"
#include "TextApi.h"

// Labels under a 1280 x 800 stand-in game view, with the label resources
// made for each test and released at its end, after every label frame.
class AtLabels : public UiTest::UiAllTexts {
protected:
    void SetUp() override {
        texts.insert({{4, L"%num1%"}, {8, L"%str1%"}});
        UiAllTexts::SetUp();
        AtTest::ResetWorld();
        AtTest::s_heard.clear();
        AtSetServices(&AtTest::kFakeServices);
        AtInit();
    }
    void TearDown() override {
        FrDestroyChildren(parent);
        AtShutdown();
        AtSetServices(nullptr);
        UiAllTexts::TearDown();
    }
    HFrame Make(FrProc proc, uint32_t base, uint32_t key, const void* record, uint32_t style = 0) {
        return FrCreate(parent, style, int32_t(base + key), proc, uintptr_t(record), nullptr);
    }
    template <class T>
    static T* Label(HFrame frame) {
        return static_cast<T*>(AtGetLabel(frame));
    }
    static const uint16_t* Literal(const wchar_t* text) { return TextEncodeStringArgs(8, 7, text, 0); }
    // Hands out the decoded texts that are waiting.
    static void Decode() { TextCacheTick(32); }
};
