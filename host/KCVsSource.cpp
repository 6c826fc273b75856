/*
 * Defines the virtual destructor through which owners destroy derived sources.
 */
#include "KCVsSource.h"

KCVsSource::~KCVsSource() = default;
