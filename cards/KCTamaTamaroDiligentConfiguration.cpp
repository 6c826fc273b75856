#include "KCTamaTamaroDiligentConfiguration.h"

#include "KCGenRegistry.h"
#include "KCTamaEncoderRegistry.h"
#include "KCTamaFrameSizes.h"
#include "MediaSubtypes.h"

#include <cmath>
#include <string>

KCTamaTamaroDiligentConfiguration::KCTamaTamaroDiligentConfiguration(IBaseFilter* filter)
    : KCTamaTamaroConfiguration(filter), encoder(ComPtr<ICaptureCardEncoder>::Query(this->filter))
{
}

// The encoder goes back with this class's member, before the base's control.
KCTamaTamaroDiligentConfiguration::~KCTamaTamaroDiligentConfiguration() = default;

bool KCTamaTamaroDiligentConfiguration::ApplyMediaSubtype()
{
    if (!settings.compressed) {
        return KCTamaTamaroConfiguration::ApplyMediaSubtype();
    }
    if (!control) {
        return false;
    }
    const HRESULT subtype = control->SetSubtype(MEDIASUBTYPE_MP4S);
    if (!encoder || FAILED(subtype)) {
        return SUCCEEDED(subtype);
    }
    if (FAILED(encoder->SetEncoding(1))) {
        return false;
    }
    // Read at every application, so a changed value takes effect at once. The
    // values are DWORDs; unsigned long is wider only off Windows.
    using Registry = KCTamaEncoderRegistry;
    const std::string key = Registry::Key();
    const auto gopSize = static_cast<DWORD>(
        KCGenRegistry::GetDWORD(HKEY_LOCAL_MACHINE, key, Registry::kGopSize, Registry::kGopSizeDefault));
    if (FAILED(encoder->SetGopSize(gopSize))) {
        return false;
    }
    const auto quality = static_cast<DWORD>(
        KCGenRegistry::GetDWORD(HKEY_LOCAL_MACHINE, key, Registry::kQuality, Registry::kQualityDefault));
    return SUCCEEDED(encoder->SetQuality(quality));
}

HRESULT KCTamaTamaroDiligentConfiguration::ApplyFrameSize()
{
    if (!control) {
        return E_POINTER;
    }
    const KCTamaFrameSize size = KCTamaFrameSizes::Davuvuri(settings.standard, settings.compressed, settings.frameSize);
    control->SetFrameSize(size.mode, size.width, size.height);

    if (KCTamaFrameSizes::DoublesRate(settings.frameSize)) {
        // Only a rate the card actually reported is doubled: a card that fails
        // or writes nothing must not be set to 0 or to a nonsense rate.
        double rate = 0.0;
        const HRESULT read = control->GetRate(&rate);
        const double doubled = rate * 2.0;
        if (SUCCEEDED(read) && doubled > 0.0 && std::isfinite(doubled)) {
            control->SetRate(doubled);
        }
    }

    const HRESULT format = control->ApplyFormat(0, 0);
    if (KCTamaFrameSizes::ExplicitPath(settings.standard, settings.compressed) && settings.frameSize == 0) {
        // After 704 x 480 the card also needs its aspect ratio; a failed format
        // stays the result even when the ratio call succeeds.
        const HRESULT ratio = control->SetFullSizeRatio(1000, 984);
        return FAILED(format) ? format : ratio;
    }
    return format;
}
