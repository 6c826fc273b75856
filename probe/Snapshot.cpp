#include "Snapshot.h"

#include "ComPtr.h"
#include "ProbeError.h"
#include "TraceText.h"

#include <wincodec.h>

#include <cstring>

namespace {

void Check(HRESULT result, const std::string& path, const char* what)
{
    if (FAILED(result)) {
        throw ProbeError("cannot save " + TraceText::Quoted(path, TraceText::kShownBytes) + ": " + what + " (" +
                         TraceText::Named(result) + ")");
    }
}

} // namespace

void SavePng(const std::string& path, int width, int height, const std::vector<unsigned char>& frame)
{
    const auto stride = static_cast<std::size_t>(width) * 4;
    const std::size_t size = stride * static_cast<std::size_t>(height);
    if (width <= 0 || height <= 0 || frame.size() < size) {
        throw ProbeError("cannot save " + TraceText::Quoted(path, TraceText::kShownBytes) +
                         ": the frame holds fewer bytes than its size needs");
    }
    // A picture's first row is the top one; a DIB's is the bottom.
    std::vector<BYTE> rows(size);
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        std::memcpy(rows.data() + y * stride, frame.data() + (static_cast<std::size_t>(height) - 1 - y) * stride,
                    stride);
    }
    ComPtr<IWICImagingFactory> factory;
    Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                           reinterpret_cast<void**>(factory.Receive())),
          path, "the platform has no imaging component");
    ComPtr<IWICBitmap> bitmap;
    Check(factory->CreateBitmapFromMemory(static_cast<UINT>(width), static_cast<UINT>(height),
                                          GUID_WICPixelFormat32bppBGR, static_cast<UINT>(stride),
                                          static_cast<UINT>(size), rows.data(), bitmap.Receive()),
          path, "the frame is no bitmap");
    ComPtr<IWICStream> stream;
    Check(factory->CreateStream(stream.Receive()), path, "no stream");
    Check(stream->InitializeFromFilename(TraceText::Wide(path).c_str(), GENERIC_WRITE), path,
          "the file cannot be made");
    ComPtr<IWICBitmapEncoder> encoder;
    Check(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Receive()), path, "no PNG encoder");
    Check(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache), path, "the encoder does not start");
    ComPtr<IWICBitmapFrameEncode> picture;
    ComPtr<IPropertyBag2> properties;
    Check(encoder->CreateNewFrame(picture.Receive(), properties.Receive()), path, "no frame to encode");
    Check(picture->Initialize(properties.Get()), path, "the frame does not start");
    Check(picture->SetSize(static_cast<UINT>(width), static_cast<UINT>(height)), path, "the size is refused");
    // Colour without the unused fourth byte; the encoder converts to it.
    WICPixelFormatGUID pixels = GUID_WICPixelFormat24bppBGR;
    Check(picture->SetPixelFormat(&pixels), path, "no pixel format");
    Check(picture->WriteSource(bitmap.Get(), nullptr), path, "the pixels are not written");
    Check(picture->Commit(), path, "the frame is not written");
    Check(encoder->Commit(), path, "the file is not written");
}
