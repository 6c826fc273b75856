#include "KCTamaTamaroConfiguration.h"

#include <uuids.h>

#include <charconv>
#include <iterator>
#include <limits>
#include <locale>
#include <sstream>

KCTamaTamaroConfiguration::KCTamaTamaroConfiguration(IBaseFilter* filter)
    : KCVsSourceConfiguration(filter),
      control(ComPtr<ICaptureCardControl>::Query(this->filter, IID_ICaptureCardControl))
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
    int values[3] = {0, 0, 0};
    control->GetParam1(&values[0]);
    control->GetParam2(&values[1]);
    control->GetParam3(&values[2]);

    // "-2147483648 -2147483648 -2147483648" at the longest.
    char text[3 * (std::numeric_limits<int>::digits10 + 2) + 2];
    char* end = text;
    for (int value : values) {
        if (end != text) {
            *end++ = ' ';
        }
        end = std::to_chars(end, std::end(text), value).ptr;
    }
    result.deviceString.assign(text, end);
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
    if (s.standard == 1) {
        control->SetStandard(0, 0);
    } else if (s.standard == 2) {
        control->SetStandard(1, 0);
    }
    ApplyFrameSize();
    SetDeviceString(s.deviceString);
}

void KCTamaTamaroConfiguration::SetDeviceString(const std::string& text)
{
    if (text.empty() || !control) {
        return;
    }
    // Formatted extraction reads each value as far as it goes; once one fails,
    // the rest stay 0. A number outside the 32-bit range saturates to the
    // nearest bound and ends the reading there, so the values after it stay 0.
    // The classic locale keeps a host's global locale from adding digit
    // grouping.
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    int values[3] = {0, 0, 0};
    in >> values[0] >> values[1] >> values[2];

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
    control->GetRate(&rate);
    return settings.standard == 2 ? 29.97 : rate;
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
    control->SetFrameSize(FrameSizeMode(settings.frameSize), 0, 0);
    return control->ApplyFormat(0, 0);
}
