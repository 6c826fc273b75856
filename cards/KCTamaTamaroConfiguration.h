#pragma once

#include "ComPtr.h"
#include "ICaptureCardControl.h"
#include "KCVsSourceConfiguration.h"
#include "KCVsVideoSettings.h"

#include <string>

// Drives the Tamaro card through its control interface. Holds one reference to
// that interface for its whole life, or none when the filter does not offer
// it; without it the configuration answers from what it was last given and
// makes no call.
class KCTamaTamaroConfiguration : public KCVsSourceConfiguration {
public:
    explicit KCTamaTamaroConfiguration(IBaseFilter* filter);

    // True exactly when the card reports S_OK.
    bool IsDeviceOk() override;
    // The last applied record, its device string read back from the card.
    KCVsVideoSettings GetVideoSettings() override;
    // Keeps the record, then sets standard, media subtype, frame size and
    // device parameters in the card's fixed order. Reports nothing.
    void SetVideoSettings(const KCVsVideoSettings& settings) override;
    // Sends the three device parameters read from the text; an empty text
    // sends nothing.
    void SetDeviceString(const std::string& text) override;
    // What the card reports, -1.0 when it reports nothing; 29.97 under
    // standard 2, whatever the card says.
    double GetFrameRate() override;
    ~KCTamaTamaroConfiguration() override;

    // Steps of SetVideoSettings that a card with an encoder does differently.
    virtual bool ApplyMediaSubtype();
    virtual HRESULT ApplyFrameSize();

protected:
    ComPtr<ICaptureCardControl> control;
    KCVsVideoSettings settings;
};
