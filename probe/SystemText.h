// The system's own text for a result code (Windows only).
#pragma once

#include <windows.h>

#include <string>

// On one line, in UTF-8, or nothing where the system has none.
std::string SystemText(HRESULT result);
