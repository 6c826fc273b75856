/*
 * Turns a settings record into calls on the capture card and reads the card's state back. The
 * constructor queries the control interface once, and the methods test that pointer before using
 * it. SetVideoSettings stores the record before anything else, because the virtual steps it calls
 * take no arguments and look in the stored copy; GetVideoSettings and GetFrameRate start from that
 * copy too.
 */
#include "KCTamaTamaroConfiguration.h"

#include "KCTamaDeviceString.h"
#include "KCTamaFrameSizes.h"

#include <uuids.h>

KCTamaTamaroConfiguration::KCTamaTamaroConfiguration(IBaseFilter* filter)
    : KCVsSourceConfiguration(filter), control(ComPtr<ICaptureCardControl>::Query(this->filter))
{
}

// The control interface goes back with the member.
KCTamaTamaroConfiguration::~KCTamaTamaroConfiguration() = default;

bool KCTamaTamaroConfiguration::IsDeviceOk() { return control && control->GetStatus() == S_OK; }

KCVsVideoSettings KCTamaTamaroConfiguration::GetVideoSettings()
{
    KCVsVideoSettings result = settings;
    if (!control) {
        return result;
    }
    KCTamaDeviceString::Values values = {0, 0, 0};
    control->GetParam1(&values[0]);
    control->GetParam2(&values[1]);
    control->GetParam3(&values[2]);
    KCTamaDeviceString::Write(values, result.deviceString);
    return result;
}

void KCTamaTamaroConfiguration::SetVideoSettings(const KCVsVideoSettings& s)
{
    settings = s;
    if (!control) {
        return;
    }
    control->SetStandard(0, 0);
    ApplyMediaSubtype();
    // A standard other than 1 or 2 sends no second call, so the card stays at the 0 set before the
    // subtype.
    if (s.standard == 1) {
        control->SetStandard(0, 0);
    } else if (s.standard == 2) {
        control->SetStandard(1, 0);
    }
    ApplyFrameSize();
    // Last step: the record's text is parsed and sent, while an empty one leaves the card's
    // parameters as they are.
    SetDeviceString(s.deviceString);
}

void KCTamaTamaroConfiguration::SetDeviceString(const std::string& text)
{
    if (text.empty() || !control) {
        return;
    }
    // Read as formatted extraction reads it, without a stream or a locale: a
    // host's global locale cannot add digit grouping, and a number outside the
    // 32-bit range saturates and ends the reading.
    KCTamaDeviceString::Values values;
    KCTamaDeviceString::Read(text, values);
    control->SetParam1(values[0]);
    control->SetParam2(values[1]);
    control->SetParam3(values[2]);
}

double KCTamaTamaroConfiguration::GetFrameRate()
{
    double rate = -1.0;
    if (!control) {
        return rate;
    }
    // The result is not checked: if the card writes nothing, rate is still -1.0.
    control->GetRate(&rate);
    return settings.standard == 2 ? KCTamaFrameSizes::kStandard2Rate : rate;
}

bool KCTamaTamaroConfiguration::ApplyMediaSubtype()
{
    return control && SUCCEEDED(control->SetSubtype(MEDIASUBTYPE_RGB32));
}

HRESULT KCTamaTamaroConfiguration::ApplyFrameSize()
{
    if (!control) {
        return E_POINTER;
    }
    control->SetFrameSize(KCTamaFrameSizes::Mode(settings.frameSize), 0, 0);
    return control->ApplyFormat(0, 0);
}
