#pragma once

#include "KCVsExport.h"

// What the factory's creators build; the owner destroys it through this base.
class KCVS_API KCVsSource {
public:
    virtual ~KCVsSource();

protected:
    KCVsSource() = default;
    KCVsSource(const KCVsSource&) = default;
    KCVsSource& operator=(const KCVsSource&) = default;
};
