// One frame saved as a picture, through the platform's imaging component
// (WIC), as people look at what a card delivers.
#pragma once

#include <string>
#include <vector>

// Writes an RGB32 frame, bottom-up as a DIB holds it, to the file as a PNG.
// Throws ProbeError with the platform's reason.
void SavePng(const std::string& path, int width, int height, const std::vector<unsigned char>& frame);
