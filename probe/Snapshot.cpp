#include "Snapshot.h"

#include "ComPtr.h"
#include "ProbeError.h"
#include "ResultNames.h"
#include "SystemText.h"
#include "TextEncoding.h"
#include "WineSession.h"

#include <wincodec.h>

namespace {

// A failure names the file, what failed, the system's code and text, and
// what else may be why.
void Check(HRESULT result, const std::string& path, const char* what, const std::string& why = {})
{
    if (FAILED(result)) {
        const std::string text = SystemText(result);
        throw ProbeError("cannot save " + TextEncoding::QuotedPath(path) + ": " + what + " (" +
                         ResultNames::Named(result) + (text.empty() ? "" : ", " + text) + ")" +
                         (why.empty() ? "" : "; " + why));
    }
}

const GUID& ContainerOf(PictureFile kind)
{
    switch (kind) {
    case PictureFile::Bmp:
        return GUID_ContainerFormatBmp;
    case PictureFile::Jpeg:
        return GUID_ContainerFormatJpeg;
    case PictureFile::Tiff:
        return GUID_ContainerFormatTiff;
    case PictureFile::Png:
        // Png leaves the switch for the final return, so the function returns a container on every
        // path.
        break;
    }
    return GUID_ContainerFormatPng;
}

} // namespace

void SavePicture(const std::string& path, PictureFile kind, int width, int height,
                 const std::vector<unsigned char>& picture)
{
    const auto stride = static_cast<std::size_t>(width) * 3;
    const std::size_t size = stride * static_cast<std::size_t>(height);
    if (width <= 0 || height <= 0 || picture.size() < size) {
        throw ProbeError("cannot save " + TextEncoding::QuotedPath(path) +
                         ": the picture holds fewer bytes than its size needs");
    }
    // WIC reads the pixels and does not change them.
    auto* pixels = const_cast<BYTE*>(picture.data());
    ComPtr<IWICImagingFactory> factory;
    Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                           factory.ReceiveVoid()),
          path, "the platform has no imaging component");
    ComPtr<IWICBitmap> bitmap;
    Check(factory->CreateBitmapFromMemory(static_cast<UINT>(width), static_cast<UINT>(height),
                                          GUID_WICPixelFormat24bppBGR, static_cast<UINT>(stride),
                                          static_cast<UINT>(size), pixels, bitmap.Receive()),
          path, "the frame is no bitmap");
    ComPtr<IWICStream> stream;
    Check(factory->CreateStream(stream.Receive()), path, "no stream");
    Check(stream->InitializeFromFilename(TextEncoding::Wide(path).c_str(), GENERIC_WRITE), path,
          "the file cannot be made", WineSession::WhyNamesAreLost());
    ComPtr<IWICBitmapEncoder> encoder;
    Check(factory->CreateEncoder(ContainerOf(kind), nullptr, encoder.Receive()), path,
          "the platform has no encoder for the kind of picture its name says");
    Check(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache), path, "the encoder does not start");
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> properties;
    Check(encoder->CreateNewFrame(frame.Receive(), properties.Receive()), path, "no frame to encode");
    Check(frame->Initialize(properties.Get()), path, "the frame does not start");
    Check(frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height)), path, "the size is refused");
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    Check(frame->SetPixelFormat(&format), path, "no pixel format");
    Check(frame->WriteSource(bitmap.Get(), nullptr), path, "the pixels are not written");
    Check(frame->Commit(), path, "the frame is not written");
    Check(encoder->Commit(), path, "the file is not written");
}
