// The registered card's property pages as a capture program opens them:
// OleCreatePropertyFrame over the pages the filter's and the capture pin's
// ISpecifyPropertyPages name, on a display of its own (Xvfb). The test finds
// the frame by its caption and the sliders by their window class, as a user
// finds them by eye: Brightness moved and applied reaches IAMVideoProcAmp and
// the next frame's pixels; moved again and cancelled, it stays.
#include "ComPtr.h"
#include "DeviceList.h"
#include "FramePixels.h"
#include "GrabbedFrames.h"
#include "MediaType.h"
#include "ProbeProcess.h"
#include "RegisteredServer.h"
#include "SimClasses.h"
#include "SimFormat.h"
#include "SimPictureControls.h"
#include "Snapshot.h"
#include "SystemObjects.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <dshow.h>
#include <olectl.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// A device name in another script, which the frame's caption must show whole.
const std::wstring kCaption = L"Simulated Tamaro Davuvuri: \u0442\u0435\u0441\u0442 \u30c6\u30b9\u30c8";

ComPtr<IBaseFilter> Device(const std::string& name)
{
    for (ListedDevice& device : ListDevices()) {
        if (device.name == name) {
            return std::move(device.filter);
        }
    }
    return {};
}

std::wstring TextOf(HWND window)
{
    wchar_t text[512] = L"";
    GetWindowTextW(window, text, static_cast<int>(std::size(text)));
    return text;
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[128] = L"";
    GetClassNameW(window, name, static_cast<int>(std::size(name)));
    return name;
}

struct Frame {
    std::wstring caption;
    HWND found = nullptr;
};

BOOL CALLBACK FrameOf(HWND window, LPARAM into)
{
    auto& frame = *reinterpret_cast<Frame*>(into);
    if (TextOf(window).find(frame.caption) != std::wstring::npos && IsWindowVisible(window)) {
        frame.found = window;
        return FALSE;
    }
    return TRUE;
}

// The frame's top-level window: its caption holds the one the program gave.
HWND FindFrame(const std::wstring& caption)
{
    for (int tries = 0; tries < 400; ++tries) {
        Frame frame{caption};
        EnumWindows(FrameOf, reinterpret_cast<LPARAM>(&frame));
        if (frame.found) {
            return frame.found;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

struct Search {
    std::wstring windowClass;
    std::vector<HWND> found;
};

BOOL CALLBACK Collect(HWND window, LPARAM into)
{
    auto& search = *reinterpret_cast<Search*>(into);
    if (ClassOf(window) == search.windowClass && IsWindowVisible(window)) {
        search.found.push_back(window);
    }
    return TRUE;
}

// The frame's descendants of the class, in the order the windows are made.
std::vector<HWND> ChildrenOf(HWND frame, const std::wstring& windowClass)
{
    Search search{windowClass, {}};
    EnumChildWindows(frame, Collect, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The button whose text, without its mnemonic, is the text.
HWND Button(HWND frame, const std::wstring& text)
{
    for (HWND button : ChildrenOf(frame, L"Button")) {
        std::wstring shown = TextOf(button);
        shown.erase(std::remove(shown.begin(), shown.end(), L'&'), shown.end());
        if (shown == text) {
            return button;
        }
    }
    return nullptr;
}

// As a user drags a slider and lets go: the position, and its parent told.
void Drag(HWND slider, long position)
{
    SendMessageW(slider, TBM_SETPOS, TRUE, position);
    SendMessageW(GetParent(slider), WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(slider));
}

// The window as the screen shows it, saved as a picture beside the tests,
// for docs/PROBE.md: what a user of a capture program sees of the card.
void Screenshot(HWND window, const std::string& path)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    GdiFlush();
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    std::vector<unsigned char> picture;
    for (int y = 0; y < height; ++y) {
        const auto* row = static_cast<const unsigned char*>(bits) + static_cast<std::size_t>(y) * stride;
        picture.insert(picture.end(), row, row + static_cast<std::size_t>(width) * 3);
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    SavePicture(path, PictureFile::Png, width, height, picture);
}

// A button that closes the frame, clicked as input comes: posted. The frame's
// modal loop looks for its end only when a message reaches its queue, so a
// click sent to it would close nothing until the next one came.
void Click(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

// The choice in a page's list, as a user makes it: the item, and the page
// told.
void Choose(HWND list, int item)
{
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
    SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
}

// The platform's property frame over the pages, as a capture program opens
// it: modal, on a thread of its own, as the program's own thread is blocked
// in it.
class PropertyFrame {
public:
    PropertyFrame(std::wstring caption, std::vector<IUnknown*> objects, std::vector<CLSID> pages)
        : caption_(std::move(caption)), objects_(std::move(objects)), pages_(std::move(pages)),
          answer_(closed_.get_future()), thread_([this] {
              CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
              closed_.set_value(OleCreatePropertyFrame(
                  nullptr, 0, 0, caption_.c_str(), static_cast<ULONG>(objects_.size()), objects_.data(),
                  static_cast<ULONG>(pages_.size()), pages_.data(), 0, 0, nullptr));
              CoUninitialize();
          })
    {
    }
    PropertyFrame(const PropertyFrame&) = delete;
    PropertyFrame& operator=(const PropertyFrame&) = delete;
    ~PropertyFrame()
    {
        if (thread_.joinable()) {
            Closed();
        }
    }

    // Its window, found by its caption; null where none came.
    HWND Window() const { return window_; }
    // What OleCreatePropertyFrame answered once the frame closed, or nothing
    // where it was still open after 20 s; that one is closed, so that the
    // thread ends either way.
    std::optional<HRESULT> Closed()
    {
        const bool closed = answer_.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        if (!closed && window_) {
            PostMessageW(window_, WM_CLOSE, 0, 0);
        }
        thread_.join();
        return closed ? std::optional<HRESULT>(answer_.get()) : std::nullopt;
    }

private:
    std::wstring caption_;
    std::vector<IUnknown*> objects_;
    std::vector<CLSID> pages_;
    std::promise<HRESULT> closed_;
    std::future<HRESULT> answer_;
    std::thread thread_;
    HWND window_ = FindFrame(caption_);
};

long Brightness(IBaseFilter* filter)
{
    const auto amp = ComPtr<IAMVideoProcAmp>::Query(filter);
    long value = -1000;
    long flags = 0;
    EXPECT_EQ(amp->Get(VideoProcAmp_Brightness, &value, &flags), S_OK);
    return value;
}

class PropertyPagesTest : public RegisteredServerTest {};

TEST_F(PropertyPagesTest, BrightnessMovedAndAppliedReachesTheCardAndCancelLeavesIt)
{
    const ComPtr<IBaseFilter> card = Device("Simulated Tamaro Davuvuri");
    ASSERT_TRUE(card);
    ComPtr<IPin> pin;
    ASSERT_EQ(card->FindPin(L"Capture", pin.Receive()), S_OK);
    CAUUID pages{};
    const auto specify = ComPtr<ISpecifyPropertyPages>::Query(card.Get());
    ASSERT_TRUE(specify);
    ASSERT_EQ(specify->GetPages(&pages), S_OK);
    ASSERT_EQ(pages.cElems, 2u) << "Video Proc Amp and Video Decoder";
    std::vector<CLSID> all(pages.pElems, pages.pElems + pages.cElems);
    CoTaskMemFree(pages.pElems);
    const auto pinPages = ComPtr<ISpecifyPropertyPages>::Query(pin.Get());
    ASSERT_TRUE(pinPages);
    ASSERT_EQ(pinPages->GetPages(&pages), S_OK);
    ASSERT_EQ(pages.cElems, 1u) << "Stream Format";
    all.push_back(pages.pElems[0]);
    CoTaskMemFree(pages.pElems);

    PropertyFrame frame(kCaption, {card.Get(), pin.Get()}, all);
    const HWND window = frame.Window();
    EXPECT_NE(window, nullptr) << "no frame with the caption, whole";
    if (window) {
        const std::vector<HWND> sliders = ChildrenOf(window, TRACKBAR_CLASSW);
        EXPECT_EQ(sliders.size(), 5u) << "one for each control";
        const HWND apply = Button(window, L"Apply");
        const HWND cancel = Button(window, L"Cancel");
        EXPECT_TRUE(apply && cancel);
        if (sliders.size() == 5 && apply && cancel) {
            // A moment, as a user takes, for the frame to settle.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            Drag(sliders[0], 40);
            EXPECT_EQ(Brightness(card.Get()), 0) << "nothing reaches the card before Apply";
            // Apply sent, so that the card is read once it has been applied.
            SendMessageW(apply, BM_CLICK, 0, 0);
            EXPECT_EQ(Brightness(card.Get()), 40);
            Drag(sliders[0], 90);
            Click(cancel);
        } else {
            PostMessageW(window, WM_CLOSE, 0, 0);
        }
    }
    const std::optional<HRESULT> closed = frame.Closed();
    ASSERT_TRUE(closed) << "Cancel did not close the frame";
    EXPECT_EQ(*closed, S_OK);
    EXPECT_EQ(Brightness(card.Get()), 40) << "Cancel leaves the card as it was";

    // The next frame the card delivers shows it.
    const auto graph = Make<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
    const auto grabber = Make<IBaseFilter>(CLSID_SampleGrabber, IID_IBaseFilter);
    ASSERT_TRUE(graph && grabber);
    ASSERT_EQ(graph->AddFilter(card.Get(), L"Card"), S_OK);
    ASSERT_EQ(graph->AddFilter(grabber.Get(), L"Grabber"), S_OK);
    ComPtr<IPin> grabberIn;
    ASSERT_EQ(grabber->FindPin(L"In", grabberIn.Receive()), S_OK);
    ASSERT_EQ(pin->Connect(grabberIn.Get(), nullptr), S_OK);
    auto* grabbed = new GrabbedFrames(true);
    const auto grabbing = ComPtr<ISampleGrabber>::Query(grabber.Get());
    ASSERT_EQ(grabbing->SetCallback(grabbed, 0), S_OK);
    const auto control = ComPtr<IMediaControl>::Query(graph.Get());
    ASSERT_EQ(control->Run(), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_EQ(control->Stop(), S_OK);
    grabbing->SetCallback(nullptr, 0);
    const std::vector<GrabbedFrames::Frame> frames = grabbed->Frames();
    grabbed->Release();
    ASSERT_FALSE(frames.empty());
    const SimFormat format{704, 480, SimSubtype::Rgb32, 29.97, 1, 10, 85};
    SimPictureControls brighter;
    ASSERT_TRUE(brighter.Set(SimControl::Brightness, 40));
    std::vector<unsigned char> expected(format.MaxSampleSize());
    const std::uint32_t number = StripNumber(format, frames[0].bytes.data());
    format.Fill(number, expected.data(), brighter, brighter);
    EXPECT_TRUE(frames[0].bytes == expected) << "frame " << number << " is not the picture at brightness 40";
    graph->RemoveFilter(grabber.Get());
    graph->RemoveFilter(card.Get());
}

// The probe opens a device's pages as a capture program does, waits for the
// user, and says what changed: Hue moved and OK pressed, in another process.
TEST_F(PropertyPagesTest, TheProbeOpensTheDevicesPagesAndSaysWhatChanged)
{
    ProbeProcess probe(L"--properties --device \"Simulated Tamaro\"");
    const HWND window = FindFrame(L"Simulated Tamaro");
    EXPECT_NE(window, nullptr);
    if (window) {
        const std::vector<HWND> sliders = ChildrenOf(window, TRACKBAR_CLASSW);
        const HWND ok = Button(window, L"OK");
        EXPECT_TRUE(sliders.size() == 5 && ok);
        if (sliders.size() == 5 && ok) {
            // The page as it opens, once drawn.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            Screenshot(window, "property-pages.png");
            Drag(sliders[2], 30);
            Click(ok);
        } else {
            PostMessageW(window, WM_CLOSE, 0, 0);
        }
    }
    EXPECT_TRUE(probe.Ends(30000)) << "the probe goes on after the frame closed";
    const ProgramRun run = probe.Finish();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "# The property pages of \"Simulated Tamaro\" were closed; changed:\nHue: 0 -> 30\n");
    EXPECT_EQ(run.err, "");
}

// The Video Decoder page while the graph runs: a new standard applied is
// refused, the reason shown on the page, and the card keeps its standard.
TEST_F(PropertyPagesTest, TheVideoStandardIsRefusedWhileTheGraphRunsWithTheReason)
{
    const ComPtr<IBaseFilter> card = Device("Simulated Tamaro");
    ASSERT_TRUE(card);
    const auto graph = Make<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
    const auto builder = Make<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2, IID_ICaptureGraphBuilder2);
    const auto renderer = Make<IBaseFilter>(CLSID_NullRenderer, IID_IBaseFilter);
    ASSERT_TRUE(graph && builder && renderer);
    ASSERT_EQ(builder->SetFiltergraph(graph.Get()), S_OK);
    ASSERT_EQ(graph->AddFilter(card.Get(), L"Card"), S_OK);
    ASSERT_EQ(graph->AddFilter(renderer.Get(), L"Renderer"), S_OK);
    ASSERT_EQ(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, card.Get(), nullptr, renderer.Get()),
              S_OK);
    const auto control = ComPtr<IMediaControl>::Query(graph.Get());
    // The platform graph's answer, its null renderer's: S_FALSE under Wine, which
    // waits for a first frame, S_OK where it does not.
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    const auto decoder = ComPtr<IAMAnalogVideoDecoder>::Query(card.Get());
    long before = 0;
    ASSERT_EQ(decoder->get_TVFormat(&before), S_OK);

    PropertyFrame frame(L"Simulated Tamaro decoder", {card.Get()}, {kSimDecoderPage});
    const HWND window = frame.Window();
    EXPECT_NE(window, nullptr);
    if (window) {
        const std::vector<HWND> lists = ChildrenOf(window, L"ComboBox");
        const HWND apply = Button(window, L"Apply");
        EXPECT_TRUE(lists.size() == 1 && apply);
        if (lists.size() == 1 && apply) {
            Choose(lists[0], SendMessageW(lists[0], CB_GETCURSEL, 0, 0) == 0 ? 1 : 0);
            SendMessageW(apply, BM_CLICK, 0, 0);
            std::wstring reasons;
            for (HWND text : ChildrenOf(window, L"Static")) {
                reasons += TextOf(text) + L"\n";
            }
            EXPECT_NE(reasons.find(L"The video standard cannot change while the graph runs: stop it, then apply."),
                      std::wstring::npos);
        }
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(frame.Closed(), std::optional<HRESULT>(S_OK));
    long after = 0;
    EXPECT_EQ(decoder->get_TVFormat(&after), S_OK);
    EXPECT_EQ(after, before);
    EXPECT_EQ(control->Stop(), S_OK);
    graph->RemoveFilter(renderer.Get());
    graph->RemoveFilter(card.Get());
}

// The Stream Format page on the capture pin: another of the pin's formats
// chosen and applied is the one the pin then carries.
TEST_F(PropertyPagesTest, AFormatChosenOnTheStreamFormatPageIsThePins)
{
    const ComPtr<IBaseFilter> card = Device("Simulated Tamaro");
    ASSERT_TRUE(card);
    ComPtr<IPin> pin;
    ASSERT_EQ(card->FindPin(L"Capture", pin.Receive()), S_OK);
    PropertyFrame frame(L"Simulated Tamaro format", {pin.Get()}, {kSimFormatPage});
    const HWND window = frame.Window();
    EXPECT_NE(window, nullptr);
    std::wstring chosen;
    if (window) {
        const std::vector<HWND> lists = ChildrenOf(window, L"ComboBox");
        const HWND ok = Button(window, L"OK");
        EXPECT_TRUE(lists.size() == 1 && ok);
        if (lists.size() == 1 && ok) {
            EXPECT_EQ(SendMessageW(lists[0], CB_GETCOUNT, 0, 0), 16) << "the Tamaro card's sixteen formats";
            EXPECT_EQ(SendMessageW(lists[0], CB_GETCURSEL, 0, 0), 0) << "the format it carries first";
            Choose(lists[0], 6);
            wchar_t text[128] = L"";
            SendMessageW(lists[0], CB_GETLBTEXT, 6, reinterpret_cast<LPARAM>(text));
            chosen = text;
            Click(ok);
        } else {
            PostMessageW(window, WM_CLOSE, 0, 0);
        }
    }
    EXPECT_EQ(frame.Closed(), std::optional<HRESULT>(S_OK));
    EXPECT_EQ(chosen, L"YUY2 704 x 240, 29.97 fps") << "the seventh: the second size's third layout";
    const auto config = ComPtr<IAMStreamConfig>::Query(pin.Get());
    AM_MEDIA_TYPE* type = nullptr;
    ASSERT_EQ(config->GetFormat(&type), S_OK);
    const OwnedMediaType carried(type);
    EXPECT_EQ(carried->subtype, MEDIASUBTYPE_YUY2);
    ASSERT_EQ(carried->formattype, FORMAT_VideoInfo);
    const auto* video = reinterpret_cast<const VIDEOINFOHEADER*>(carried->pbFormat);
    EXPECT_EQ(video->bmiHeader.biWidth, 704);
    EXPECT_EQ(video->bmiHeader.biHeight, 240);
}

} // namespace
