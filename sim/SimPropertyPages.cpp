/*
 * Defines the three pages, one of sliders and two that share a list, and makes the one a class
 * identifier asks for. Each page reads its object in Take, shows that state in Build, and notes
 * the user's changes in its own fields without touching the object. What the object has is kept
 * beside what the user chose, and the difference between the two decides whether Changed reports
 * something waiting. Send then passes the choice on and, on success, records it as what the object
 * has.
 */
#include "SimPropertyPages.h"

#include "MediaType.h"
#include "ResultNames.h"
#include "SimPropertyPage.h"
#include "TextEncoding.h"

#include <commctrl.h>
#include <dshow.h>

#include <string>
#include <vector>

namespace {

constexpr SIZE kPageSize = {380, 250};
// The controls' identifiers in a page's window.
constexpr int kListId = 100;
constexpr int kReasonId = 101;
constexpr int kDefaultId = 102;
// A slider's identifier is this plus its row, so the third row has 202. Scroll finds the row by
// window handle instead.
constexpr int kFirstSliderId = 200;

std::wstring Number(long value) { return std::to_wstring(value); }

// "Video Proc Amp": each control the filter's IAMVideoProcAmp has, a slider,
// its value and its default, and a button that puts every one back to its
// default.
class ProcAmpPage final : public SimPropertyPage {
public:
    explicit ProcAmpPage(void (*gone)()) : SimPropertyPage(L"Video Proc Amp", kPageSize, gone) {}

private:
    // A row waits for Apply while value and sent differ. The window handles stay null until Build
    // makes the controls.
    struct Row {
        long property;
        long least, most, step, byDefault;
        long value; // as the slider has it
        long sent;  // as the card has it
        HWND slider = nullptr;
        HWND shown = nullptr;
    };

    bool Take(IUnknown* object) override
    {
        amp_ = ComPtr<IAMVideoProcAmp>::Query(object);
        if (!amp_) {
            return false;
        }
        // The property number doubles as the index into kNames, so the loop tries 0 to 9. A
        // property for which GetRange or Get answers anything but S_OK gets no row, and the object
        // is taken even if no row results.
        for (long property = 0; property < static_cast<long>(std::size(kNames)); ++property) {
            Row row{property, 0, 0, 0, 0, 0, 0};
            long flags = 0;
            if (amp_->GetRange(property, &row.least, &row.most, &row.step, &row.byDefault, &flags) == S_OK &&
                amp_->Get(property, &row.sent, &flags) == S_OK) {
                row.value = row.sent;
                rows_.push_back(row);
            }
        }
        return true;
    }
    void LetGo() override
    {
        // Take appends to rows_, so rows left here would show up again beside the next object's.
        rows_.clear();
        amp_.Reset();
    }
    void Build(HWND) override
    {
        // Rows are 34 pixels apart. With five of them the first is at 10 and the last at 146, y
        // ends at 180, and the button runs from 184 to 210, within the page's height of 250.
        int y = 10;
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            Row& row = rows_[i];
            Child(L"STATIC", kNames[row.property], SS_LEFT, 10, y + 6, 80, 18, 0);
            row.slider = Child(TRACKBAR_CLASSW, L"", WS_TABSTOP | TBS_HORZ, 92, y, 170, 28,
                               kFirstSliderId + static_cast<int>(i));
            SendMessageW(row.slider, TBM_SETRANGEMIN, FALSE, row.least);
            SendMessageW(row.slider, TBM_SETRANGEMAX, FALSE, row.most);
            SendMessageW(row.slider, TBM_SETLINESIZE, 0, row.step);
            // Moved away and back: a trackbar may keep its thumb where its
            // first range drew it until its position changes (Wine's does).
            SendMessageW(row.slider, TBM_SETPOS, FALSE, row.value == row.most ? row.least : row.most);
            SendMessageW(row.slider, TBM_SETPOS, TRUE, row.value);
            row.shown = Child(L"STATIC", Number(row.value), SS_RIGHT, 266, y + 6, 36, 18, 0);
            Child(L"STATIC", L"default " + Number(row.byDefault), SS_LEFT, 310, y + 6, 66, 18, 0);
            y += 34;
        }
        Child(L"BUTTON", L"Default", WS_TABSTOP | BS_PUSHBUTTON, 10, y + 4, 90, 26, kDefaultId);
    }
    void Scroll(HWND control) override
    {
        for (Row& row : rows_) {
            if (row.slider == control) {
                const long position = static_cast<long>(SendMessageW(control, TBM_GETPOS, 0, 0));
                // Rounds down to a whole number of steps from the least value, not from zero. With
                // least -10 and step 4, position 1 is 11 above the least, which makes two steps,
                // so the value is -2.
                Show(row, row.least + (position - row.least) / row.step * row.step);
            }
        }
        // Compared afresh each time, so a slider dragged back to the value the card has leaves
        // nothing waiting.
        Changed(Waiting());
    }
    void Command(WORD id, WORD code) override
    {
        if (id == kDefaultId && code == BN_CLICKED) {
            for (Row& row : rows_) {
                // A position set by message sends no WM_HSCROLL, so Show has to update the value
                // and its text here. The card is not touched until Apply.
                SendMessageW(row.slider, TBM_SETPOS, TRUE, row.byDefault);
                Show(row, row.byDefault);
            }
            Changed(Waiting());
        }
    }
    HRESULT Send() override
    {
        // Sends only the rows that changed and stops at the first refusal. If Brightness goes
        // through and Contrast is refused, Brightness is already marked as sent, so the next Apply
        // starts with Contrast.
        for (Row& row : rows_) {
            if (row.value != row.sent) {
                const HRESULT set = amp_->Set(row.property, row.value, VideoProcAmp_Flags_Manual);
                if (FAILED(set)) {
                    return set;
                }
                row.sent = row.value;
            }
        }
        return S_OK;
    }

    // Keeps the row's value and the number beside the slider in step; it does not move the slider.
    void Show(Row& row, long value)
    {
        row.value = value;
        SetWindowTextW(row.shown, Number(value).c_str());
    }
    bool Waiting() const
    {
        for (const Row& row : rows_) {
            if (row.value != row.sent) {
                return true;
            }
        }
        return false;
    }

    // IAMVideoProcAmp's properties, by their numbers, as the page names them.
    static constexpr const wchar_t* kNames[] = {L"Brightness", L"Contrast", L"Hue",    L"Saturation",
                                                L"Sharpness",  L"Gamma",    L"Colour", L"White balance",
                                                L"Backlight",  L"Gain"};
    ComPtr<IAMVideoProcAmp> amp_;
    std::vector<Row> rows_;
};

// A page of one list to choose from, and the reason a choice was refused:
// the TV formats of the filter's analog video decoder, or the capture pin's
// formats.
class ChoicePage : public SimPropertyPage {
public:
    using SimPropertyPage::SimPropertyPage;

protected:
    // The list's items, the one the object has now, and sending one.
    std::vector<std::wstring> items;
    // An index into items, or -1 when the object's present setting is not among them. A derived
    // page fills both in Take and keeps its own vector in the same order, so one index serves for
    // both.
    int sent = -1;
    virtual HRESULT SendItem(int item) = 0;
    // The object gone, with the page's list: the page's own of it.
    virtual void LetGoOfObject() = 0;
    // Why the object refused the item.
    virtual std::wstring Refused(HRESULT result) const = 0;
    virtual const wchar_t* Label() const = 0;

private:
    // Final, so that a derived page clears only its own part in LetGoOfObject. An index left in
    // sent would point into the next object's list.
    void LetGo() final
    {
        items.clear();
        sent = -1;
        LetGoOfObject();
    }
    void Build(HWND) override
    {
        Child(L"STATIC", Label(), SS_LEFT, 10, 14, 120, 18, 0);
        // The list is not sorted, so a position in it is also the index into items. The height of
        // 240 includes the part that drops down.
        list_ = Child(L"COMBOBOX", L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 132, 10, 238, 240, kListId);
        for (const std::wstring& item : items) {
            SendMessageW(list_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
        }
        // The choice starts as what the object has, so nothing waits on a newly built page. An
        // index of -1 leaves the list with no selection.
        SendMessageW(list_, CB_SETCURSEL, static_cast<WPARAM>(chosen_ = sent), 0);
        reason_ = Child(L"STATIC", L"", SS_LEFT, 10, 48, 360, 60, kReasonId);
    }
    void Scroll(HWND) override {}
    void Command(WORD id, WORD code) override
    {
        if (id == kListId && code == CBN_SELCHANGE) {
            chosen_ = static_cast<int>(SendMessageW(list_, CB_GETCURSEL, 0, 0));
            // The reason shown belonged to the choice before this one.
            SetWindowTextW(reason_, L"");
            Changed(chosen_ != sent);
        }
    }
    HRESULT Send() override
    {
        // On a refusal sent keeps its old index, so the choice still counts as a change, and the
        // reason appears under the list.
        const HRESULT result = SendItem(chosen_);
        if (FAILED(result)) {
            SetWindowTextW(reason_, Refused(result).c_str());
            return result;
        }
        sent = chosen_;
        return S_OK;
    }

    HWND list_ = nullptr;
    HWND reason_ = nullptr;
    int chosen_ = -1;
};

// "Video Decoder": the video standard, through IAMAnalogVideoDecoder, which
// refuses a change while the graph runs.
class DecoderPage final : public ChoicePage {
public:
    explicit DecoderPage(void (*gone)()) : ChoicePage(L"Video Decoder", kPageSize, gone) {}

private:
    // One standard: format is its bit in the mask of available formats and also the value
    // put_TVFormat takes.
    struct Standard {
        long format;
        const wchar_t* name;
    };
    static constexpr Standard kStandards[] = {
        {AnalogVideo_NTSC_M, L"NTSC-M"},      {AnalogVideo_NTSC_M_J, L"NTSC-M (Japan)"},
        {AnalogVideo_NTSC_433, L"NTSC 4.43"}, {AnalogVideo_PAL_B, L"PAL-B"},
        {AnalogVideo_PAL_D, L"PAL-D"},        {AnalogVideo_PAL_G, L"PAL-G"},
        {AnalogVideo_PAL_H, L"PAL-H"},        {AnalogVideo_PAL_I, L"PAL-I"},
        {AnalogVideo_PAL_M, L"PAL-M"},        {AnalogVideo_PAL_N, L"PAL-N"},
        {AnalogVideo_PAL_60, L"PAL-60"},      {AnalogVideo_SECAM_B, L"SECAM-B"},
        {AnalogVideo_SECAM_D, L"SECAM-D"},    {AnalogVideo_SECAM_G, L"SECAM-G"},
        {AnalogVideo_SECAM_H, L"SECAM-H"},    {AnalogVideo_SECAM_K, L"SECAM-K"},
        {AnalogVideo_SECAM_K1, L"SECAM-K1"},  {AnalogVideo_SECAM_L, L"SECAM-L"},
        {AnalogVideo_SECAM_L1, L"SECAM-L1"}};

    bool Take(IUnknown* object) override
    {
        decoder_ = ComPtr<IAMAnalogVideoDecoder>::Query(object);
        long available = 0;
        long now = 0;
        // The tests run from left to right, so the decoder is not called when the query gave null.
        // On failure it is released, since SetObjects does not call LetGo for an object that was
        // not taken.
        if (!decoder_ || FAILED(decoder_->get_AvailableTVFormats(&available)) || FAILED(decoder_->get_TVFormat(&now))) {
            decoder_.Reset();
            return false;
        }
        for (const Standard& standard : kStandards) {
            // Only the standards the decoder offers are listed. The size before the push is the
            // new item's index: if NTSC-M and PAL-B are available and PAL-B is set, one item is
            // already there and sent becomes 1.
            if ((available & standard.format) != 0) {
                if (standard.format == now) {
                    sent = static_cast<int>(items.size());
                }
                items.push_back(standard.name);
                formats_.push_back(standard.format);
            }
        }
        return true;
    }
    void LetGoOfObject() override
    {
        formats_.clear();
        decoder_.Reset();
    }
    HRESULT SendItem(int item) override
    {
        // With nothing selected the item is -1, which has to be caught before the cast turns it
        // into a huge index.
        return item < 0 ? E_INVALIDARG : decoder_->put_TVFormat(formats_[static_cast<std::size_t>(item)]);
    }
    std::wstring Refused(HRESULT result) const override
    {
        if (result == VFW_E_NOT_STOPPED) {
            return L"The video standard cannot change while the graph runs: stop it, then apply.";
        }
        return L"The card refused the standard: " + TextEncoding::Wide(ResultNames::Code(result));
    }
    const wchar_t* Label() const override { return L"Video standard"; }

    ComPtr<IAMAnalogVideoDecoder> decoder_;
    std::vector<long> formats_;
};

// "Stream Format": the capture pin's formats, subtype, size and rate, through
// IAMStreamConfig.
class FormatPage final : public ChoicePage {
public:
    explicit FormatPage(void (*gone)()) : ChoicePage(L"Stream Format", kPageSize, gone) {}

private:
    bool Take(IUnknown* object) override
    {
        config_ = ComPtr<IAMStreamConfig>::Query(object);
        int count = 0;
        int size = 0;
        // As on the decoder page, an object that cannot give its count is released at once.
        if (!config_ || FAILED(config_->GetNumberOfCapabilities(&count, &size))) {
            config_.Reset();
            return false;
        }
        AM_MEDIA_TYPE* current = nullptr;
        // GetFormat's type belongs to the caller, and this owner frees it. If the call fails, the
        // formats are still listed, with none marked as the present one.
        const OwnedMediaType now(SUCCEEDED(config_->GetFormat(&current)) ? current : nullptr);
        // The buffer has the size the pin asked for, and at least one byte, so that data() is a
        // real pointer: SimOutputPin::GetStreamCaps answers E_POINTER to a null one.
        std::vector<BYTE> caps(static_cast<std::size_t>(std::max(size, 1)));
        for (int i = 0; i < count; ++i) {
            AM_MEDIA_TYPE* type = nullptr;
            // Tested against S_OK because S_FALSE, the answer to an index past the end, also
            // counts as success. A skipped format leaves no gap, so a list index can be lower than
            // the pin's own index.
            if (config_->GetStreamCaps(i, &type, caps.data()) != S_OK || !type) {
                continue;
            }
            OwnedMediaType owned(type);
            if (now && Same(*owned, *now)) {
                sent = static_cast<int>(items.size());
            }
            items.push_back(Text(*owned));
            // Moved in after its last use, at the same index as its text in items. SendItem passes
            // this very type back to the pin.
            types_.push_back(std::move(owned));
        }
        return true;
    }
    void LetGoOfObject() override
    {
        types_.clear();
        config_.Reset();
    }
    HRESULT SendItem(int item) override
    {
        return item < 0 ? E_INVALIDARG : config_->SetFormat(types_[static_cast<std::size_t>(item)].get());
    }
    std::wstring Refused(HRESULT result) const override
    {
        if (result == VFW_E_NOT_STOPPED) {
            return L"The format cannot change while the graph runs: stop it, then apply.";
        }
        return L"The capture pin refused the format: " + TextEncoding::Wide(ResultNames::Code(result));
    }
    const wchar_t* Label() const override { return L"Format"; }

    // The format block is read as a VIDEOINFOHEADER only if the type says so and the block is long
    // enough; otherwise null, which Same and Text both check.
    static const VIDEOINFOHEADER* Video(const AM_MEDIA_TYPE& type)
    {
        return type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER)
                   ? reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)
                   : nullptr;
    }
    // Compares what tells the listed formats apart: subtype, width, height and frame time. The
    // rest of the header is ignored, and a type without a video header equals nothing, not even
    // itself.
    static bool Same(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b)
    {
        const VIDEOINFOHEADER* x = Video(a);
        const VIDEOINFOHEADER* y = Video(b);
        return a.subtype == b.subtype && x && y && x->bmiHeader.biWidth == y->bmiHeader.biWidth &&
               x->bmiHeader.biHeight == y->bmiHeader.biHeight && x->AvgTimePerFrame == y->AvgTimePerFrame;
    }
    // "RGB32 704 x 480, 29.97 fps": the subtype by its bits or its FOURCC.
    static std::wstring Text(const AM_MEDIA_TYPE& type)
    {
        const VIDEOINFOHEADER* video = Video(type);
        if (!video) {
            return L"(not a video format)";
        }
        const BITMAPINFOHEADER& bitmap = video->bmiHeader;
        std::wstring subtype;
        if (bitmap.biCompression == BI_RGB) {
            subtype = L"RGB" + std::to_wstring(bitmap.biBitCount);
        } else {
            // A FOURCC has its first character in the lowest byte: 0x32595559 gives 59, 55, 59 and
            // 32 in hexadecimal, which reads YUY2.
            for (int shift = 0; shift < 32; shift += 8) {
                subtype += static_cast<wchar_t>((bitmap.biCompression >> shift) & 0xFF);
            }
        }
        wchar_t rate[32] = L"";
        // Frame time is in units of 100 nanoseconds, so 333667 gives 29.97 fps. At zero the rate
        // is left out, which also avoids the division.
        if (video->AvgTimePerFrame > 0) {
            swprintf(rate, std::size(rate), L", %.2f fps", 1e7 / static_cast<double>(video->AvgTimePerFrame));
        }
        // A negative height marks a picture stored from the top down, so the text shows it without
        // its sign.
        return subtype + L" " + std::to_wstring(bitmap.biWidth) + L" x " + std::to_wstring(std::abs(bitmap.biHeight)) +
               rate;
    }

    ComPtr<IAMStreamConfig> config_;
    std::vector<OwnedMediaType> types_;
};

} // namespace

// An identifier that is none of the three gives null. The callback is handed through to
// SimPropertyPage, whose destructor calls it.
IPropertyPage* NewSimPropertyPage(const CLSID& page, void (*gone)())
{
    if (page == kSimProcAmpPage) {
        return new ProcAmpPage(gone);
    }
    if (page == kSimDecoderPage) {
        return new DecoderPage(gone);
    }
    if (page == kSimFormatPage) {
        return new FormatPage(gone);
    }
    return nullptr;
}
