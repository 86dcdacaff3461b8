#pragma once
#include "ImgFmt.h"
#include "ImgMem.h"
#include <cstdint>

// Every service of another module that screenshots call, as one table of
// the real functions; tests put doubles in its place (a data folder of
// their own, a back buffer without a device, a failing writer).
struct UiScreenshotServices {
    void (*dataFolder)(wchar_t* out, uint32_t capacity);
    uint32_t (*bmpSwitch)();

    void (*frShowUi)(int show);
    void (*frShowCursor)(int show);
    void (*avHideBegin)();
    void (*avHideEnd)();
    void (*modelPushFixedLod)(uint32_t on);

    uint32_t (*mapGetPreference)(uint32_t type);
    void (*mapSetPreference)(uint32_t type, uint32_t value);
    void (*mapApply)();
    uint32_t (*shadowGetQuality)();
    void (*shadowSetQuality)(uint32_t quality);

    uint32_t (*deviceGetMode)();
    uint32_t (*deviceGetCurrentSetting)(uint32_t setting);
    void (*deviceSetSetting)(uint32_t mode, uint32_t setting, uint32_t value);
    void (*deviceApply)();
    // The back buffer in format into one level of that size; 1 read.
    uint32_t (*deviceCapture)(ImgFormat format, ImgSize size, void* pixels);
    // One level into a file, the writer picked by the extension; 1 written.
    int (*imageWrite)(const wchar_t* path, ImgBuffer image, ImgFormat format, ImgSize size);

    void (*showMessage)(uint32_t channel, const uint16_t* text);
};

UiScreenshotServices* UiScreenshotGetServices();
const UiScreenshotServices& UiScreenshotRealServices();
// No shot pending, nothing saved (tests).
void UiScreenshotReset();
