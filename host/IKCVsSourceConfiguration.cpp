/*
 * Defines the interface's destructor, virtual so deletion through the interface reaches the
 * derived class.
 */
#include "IKCVsSourceConfiguration.h"

IKCVsSourceConfiguration::~IKCVsSourceConfiguration() = default;
