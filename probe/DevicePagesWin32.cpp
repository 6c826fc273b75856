/*
 * Shows the property pages of a device's filter and capture pin in one system frame, and gives the
 * pin's current format as text. The page identifiers of both objects are gathered into one list
 * first, then the frame is opened over that list with both objects behind it.
 */
#include "DevicePages.h"

#include "CapturePin.h"
#include "ProbeError.h"
#include "TextEncoding.h"

#include <olectl.h>

#include <algorithm>
#include <vector>

namespace {

// The pages the object names, after those already found, each once.
void AddPages(IUnknown* object, std::vector<CLSID>& pages)
{
    // An object without the interface, or one that fails to name its pages, adds nothing and is no
    // error here; the caller judges the joint list.
    const auto specify = ComPtr<ISpecifyPropertyPages>::Query(object);
    CAUUID named{};
    if (!specify || FAILED(specify->GetPages(&named))) {
        return;
    }
    for (ULONG i = 0; i < named.cElems; ++i) {
        if (std::find(pages.begin(), pages.end(), named.pElems[i]) == pages.end()) {
            pages.push_back(named.pElems[i]);
        }
    }
    // GetPages allocates the array and leaves it to the caller to free.
    CoTaskMemFree(named.pElems);
}

} // namespace

std::optional<std::string> PinFormatText(const ListedDevice& device)
{
    // Nothing comes back in three cases: no filter, no such pin, or no current format on it.
    const ComPtr<IPin> pin = device.filter ? FindPin(device.filter.Get(), PINDIR_OUTPUT, true) : ComPtr<IPin>();
    const std::optional<CurrentFormat> current = pin ? CurrentFormatOf(pin.Get()) : std::nullopt;
    return current ? std::optional<std::string>(current->format.Text()) : std::nullopt;
}

void OpenPages(const ListedDevice& device)
{
    if (!device.filter) {
        throw ProbeError("--properties: " + device.problem);
    }
    const ComPtr<IPin> pin = FindPin(device.filter.Get(), PINDIR_OUTPUT, true);
    // Plain pointers without references of their own: the device and the local pin keep the
    // objects alive until the frame has closed. The filter goes first, so its pages come before
    // the pin's.
    std::vector<IUnknown*> objects = {device.filter.Get()};
    if (pin) {
        objects.push_back(pin.Get());
    }
    std::vector<CLSID> pages;
    for (IUnknown* object : objects) {
        AddPages(object, pages);
    }
    if (pages.empty()) {
        throw ProbeError("--properties: the device names no property page (ISpecifyPropertyPages)");
    }
    const std::wstring caption = TextEncoding::Wide(device.name);
    // The call is modal and returns once the user has closed the frame.
    const HRESULT shown =
        OleCreatePropertyFrame(nullptr, 0, 0, caption.c_str(), static_cast<ULONG>(objects.size()), objects.data(),
                               static_cast<ULONG>(pages.size()), pages.data(), GetUserDefaultLCID(), 0, nullptr);
    ThrowIfFailed(shown, "--properties: OleCreatePropertyFrame failed");
}
