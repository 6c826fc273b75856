// One frame saved as a picture, through the platform's imaging component
// (WIC), as people look at what a card delivers.
#pragma once

#include <string>
#include <vector>

// Writes a picture, its rows top first, three bytes a pixel (blue, green,
// red; FramePicture.h), to the file as a PNG. Throws ProbeError with the
// platform's reason.
void SavePng(const std::string& path, int width, int height, const std::vector<unsigned char>& picture);
