// A frame a card delivered as the picture it shows, for saving: the layouts
// capture cards deliver uncompressed, read as DirectShow defines them.
#pragma once

#include "VideoFormat.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The picture files the probe writes, known by their extension.
enum class PictureFile { Png, Bmp, Jpeg, Tiff };
// Where a file name's extension begins, at the last dot of its last part, or
// its end where it has none.
std::size_t ExtensionAt(const std::string& path);
// The kind a file name's extension names, in any case; nothing for another.
std::optional<PictureFile> PictureFileOf(const std::string& path);
// ".png, .bmp, .jpg, .jpeg, .tif or .tiff"
std::string PictureFileNames();

// Whether a layout can be pictured: RGB32, RGB24, YUY2, UYVY.
bool Pictured(const GUID& subtype);

// The picture's rows, the top one first, three bytes a pixel (blue, green,
// red). RGB32 and RGB24 as a DIB holds them: bottom-up unless the format is
// top-down, each row a whole number of 32-bit words. YUY2 and UYVY top-down,
// in BT.601 studio range. Nothing for another layout, or for a frame shorter
// than its size needs.
std::optional<std::vector<unsigned char>> PictureOf(const VideoFormat& format, const std::vector<unsigned char>& frame);
