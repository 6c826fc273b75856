// One frame saved as a picture, through the platform's imaging component
// (WIC) and its encoders, as people look at what a card delivers.
#pragma once

#include "FramePicture.h"

#include <string>
#include <vector>

// Writes a picture, its rows top first, three bytes a pixel (blue, green,
// red; FramePicture.h), to the file in the kind of file its name says.
// Throws ProbeError with the platform's reason, its code and its text.
void SavePicture(const std::string& path, PictureFile kind, int width, int height,
                 const std::vector<unsigned char>& picture);
