// A filter the probe puts in the host's lookup under a device's name, which
// the lookup then finds first: a picked device, or the recorder's stand-in for
// one. When it goes, the lookup is as it was.
#pragma once

#include "ComPtr.h"
#include "KCVsCaptureDevices.h"

#include <strmif.h>

#include <algorithm>
#include <string>
#include <vector>

class InProcessDevice {
public:
    InProcessDevice(const std::string& name, IBaseFilter* filter) : name_(name)
    {
        const std::vector<std::string> registered = KCVsCaptureDevices::Registered();
        if (std::find(registered.begin(), registered.end(), name) != registered.end()) {
            before_ = KCVsCaptureDevices::Find(name);
        }
        KCVsCaptureDevices::Register(name, filter);
    }
    ~InProcessDevice()
    {
        KCVsCaptureDevices::Unregister(name_);
        if (before_) {
            KCVsCaptureDevices::Register(name_, before_.Get());
        }
    }
    InProcessDevice(const InProcessDevice&) = delete;
    InProcessDevice& operator=(const InProcessDevice&) = delete;

private:
    std::string name_;
    ComPtr<IBaseFilter> before_;
};
