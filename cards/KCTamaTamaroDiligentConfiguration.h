#pragma once

#include "ICaptureCardEncoder.h"
#include "KCTamaTamaroConfiguration.h"

// Drives the Tamaro Davuvuri card: the Tamaro card's configuration, with MPEG-4
// output through the board's encoder, explicit frame sizes under standard 2
// and a doubled frame rate for frame size code 3. Holds one reference to the
// encoder interface for its whole life, or none when the filter lacks it.
class KCTamaTamaroDiligentConfiguration : public KCTamaTamaroConfiguration {
public:
    explicit KCTamaTamaroDiligentConfiguration(IBaseFilter* filter);
    ~KCTamaTamaroDiligentConfiguration() override;

    // With compressed output: MP4S, then the encoder programmed with the GOP
    // length and quality read from the registry at every call. False at the
    // first failing call.
    bool ApplyMediaSubtype() override;
    HRESULT ApplyFrameSize() override;

protected:
    ComPtr<ICaptureCardEncoder> encoder;
};
