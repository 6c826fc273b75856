/*
 * Defines the settings record's virtual destructor outside the class.
 */
#include "KCVsVideoSettings.h"

KCVsVideoSettings::~KCVsVideoSettings() = default;
