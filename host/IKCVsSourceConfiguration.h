#pragma once

#include "KCVsExport.h"
#include "KCVsVideoSettings.h"

#include <windows.h>

#include <cstdint>
#include <string>

// What the host asks of a source's configuration. The slot order is the
// framework's and binds every plug-in.
class KCVS_API IKCVsSourceConfiguration {
public:
    virtual bool IsDeviceOk() = 0;
    virtual bool HasPropertyPages() = 0;
    virtual void ShowPropertyPages(HWND parent) = 0;
    virtual KCVsVideoSettings GetVideoSettings() = 0;
    virtual void SetVideoSettings(const KCVsVideoSettings& settings) = 0;
    virtual void SetDeviceString(const std::string& text) = 0;
    virtual double GetFrameRate() = 0;
    virtual std::int64_t GetMicrosPerFrame() = 0;
    virtual ~IKCVsSourceConfiguration();

protected:
    IKCVsSourceConfiguration() = default;
    IKCVsSourceConfiguration(const IKCVsSourceConfiguration&) = delete;
    IKCVsSourceConfiguration& operator=(const IKCVsSourceConfiguration&) = delete;
};
