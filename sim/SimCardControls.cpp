// The simulated card's filter as DirectShow programs ask a capture device:
// its frame rates (IAMVideoControl), its standards as an analog decoder's TV
// formats (IAMAnalogVideoDecoder), what its capture pin delivered and
// dropped (IAMDroppedFrames), and the program's chosen format saved and
// loaded (IPersistStream).
#include "SimPropertyPages.h"
#include "SimulatedCard.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The TV format of each standard index: 625 lines at 25, 525 at 29.97.
constexpr long kTvFormats[] = {AnalogVideo_PAL_B, AnalogVideo_NTSC_M};

// Index 0 is PAL_B and any other index NTSC_M, so a stray index cannot read past the table.
// get_NumberOfLines splits the indices the same way.
long TvFormatOf(int standardIndex) { return kTvFormats[standardIndex == 0 ? 0 : 1]; }

// The rates a format is offered at in a list: the card's own, a half, a
// third and a fifth of it, and one frame a second, where they are slower.
std::vector<LONGLONG> RateList(const SimFormat& format)
{
    std::vector<LONGLONG> intervals;
    // Intervals are in units of 100 ns, and a longer one is a slower rate, so the list runs from
    // fastest to slowest. A grid interval of 400000 (25 fps) gives 400000, 800000, 1200000 and
    // 2000000, less those beyond the slowest interval.
    for (const std::int64_t step : {1, 2, 3, 5}) {
        const std::int64_t interval = format.GridInterval() * step;
        if (interval <= format.SlowestInterval()) {
            intervals.push_back(interval);
        }
    }
    // The slowest interval closes the list unless a multiple already landed on it, which would
    // list it twice. back() needs an entry to be there: the first step supplies it as long as the
    // grid interval is not longer than the slowest one.
    if (intervals.back() != format.SlowestInterval()) {
        intervals.push_back(format.SlowestInterval());
    }
    return intervals;
}

// What IPersistStream saves: a mark, its version, and the format; from
// version 2 on, then the class of the device it was saved from, which a
// stream of version 1 does not say.
struct Saved {
    // Save and Load move this struct as raw bytes, so the order and size of its fields are the
    // stream's layout: 40 bytes with no padding. A change to them needs a new version number, or
    // streams already saved would be misread.
    char mark[4];
    DWORD version;
    LONG width;
    LONG height;
    GUID subtype;
    LONGLONG interval; // 0 for the card's own rate
};
// Four characters with no terminating zero, so it is copied and compared by size, not as a string.
constexpr char kMark[4] = {'T', 'S', 'C', 'F'};
constexpr DWORD kVersion = 2;

} // namespace

// Turns the pin, index and size that a program passes into one of the card's formats, for the two
// rate queries below. The index counts in the order of card.Choices(), and the size must be that
// of the format found there. The choice is filled in even when the size does not match, so callers
// look at the result first.
HRESULT SimulatedCard::VideoControlPart::Choice(IPin* pin, long index, SIZE size, SimFormat& choice) const
{
    if (!pin) {
        return E_POINTER;
    }
    if (!card.PinOf(pin)) {
        return E_INVALIDARG;
    }
    const std::vector<SimFormat> choices = card.Choices();
    if (index < 0 || static_cast<std::size_t>(index) >= choices.size()) {
        return E_INVALIDARG;
    }
    choice = choices[static_cast<std::size_t>(index)];
    return size.cx == choice.width && size.cy == choice.height ? S_OK : E_INVALIDARG;
}

HRESULT SimulatedCard::VideoControlPart::GetCaps(IPin* pin, long* flags)
{
    if (!pin || !flags) {
        return E_POINTER;
    }
    if (!card.PinOf(pin)) {
        return E_INVALIDARG;
    }
    *flags = 0; // no flipping, no trigger
    return S_OK;
}

HRESULT SimulatedCard::VideoControlPart::SetMode(IPin* pin, long mode)
{
    long caps = 0;
    const HRESULT known = GetCaps(pin, &caps);
    if (FAILED(known)) {
        return known;
    }
    // Any bit outside the capabilities is refused. As these are 0, mode 0 alone passes: mode 1
    // leaves 1 & ~0 = 1, which is E_INVALIDARG.
    return (mode & ~caps) == 0 ? S_OK : E_INVALIDARG;
}

// With no capability to switch on, the mode in force is the same 0 that GetCaps writes, under the
// same checks.
HRESULT SimulatedCard::VideoControlPart::GetMode(IPin* pin, long* mode) { return GetCaps(pin, mode); }

HRESULT SimulatedCard::VideoControlPart::GetCurrentActualFrameRate(IPin* pin, LONGLONG* interval)
{
    if (!pin || !interval) {
        return E_POINTER;
    }
    // Held over the pin lookup, the filter's state and the connection's format, so that all three
    // belong to the same moment.
    const Held held(card.lock_);
    SimOutputPin* const own = card.PinOf(pin);
    if (!own) {
        return E_INVALIDARG;
    }
    // The rate comes from what this pin's connection carries, not from the card's current format.
    // A stopped or paused filter, an unconnected pin and a format that does not stream all answer
    // VFW_E_NOT_RUNNING.
    const std::optional<SimFormat> carrying = own->Carrying();
    if (card.filter_.state != State_Running || !carrying || !carrying->Streams()) {
        return VFW_E_NOT_RUNNING;
    }
    *interval = carrying->Interval();
    return S_OK;
}

HRESULT SimulatedCard::VideoControlPart::GetMaxAvailableFrameRate(IPin* pin, long index, SIZE size, LONGLONG* interval)
{
    if (!interval) {
        return E_POINTER;
    }
    SimFormat choice;
    const HRESULT found = Choice(pin, index, size, choice);
    if (FAILED(found)) {
        return found;
    }
    *interval = choice.GridInterval();
    return S_OK;
}

HRESULT SimulatedCard::VideoControlPart::GetFrameRateList(IPin* pin, long index, SIZE size, long* count,
                                                          LONGLONG** intervals)
{
    if (!count) {
        return E_POINTER;
    }
    SimFormat choice;
    const HRESULT found = Choice(pin, index, size, choice);
    if (FAILED(found)) {
        return found;
    }
    // A format that does not stream has no rates: the count is 0 and the call still succeeds.
    const std::vector<LONGLONG> list = choice.Streams() ? RateList(choice) : std::vector<LONGLONG>{};
    *count = static_cast<long>(list.size());
    // A caller may pass no array to learn the count alone.
    if (!intervals) {
        return S_OK;
    }
    // The caller's to free with CoTaskMemFree.
    *intervals = static_cast<LONGLONG*>(CoTaskMemAlloc(std::max<std::size_t>(1, list.size()) * sizeof(LONGLONG)));
    // Room for at least one entry is asked for even when the list is empty, so a null here means
    // that memory ran out, and the caller has a block to free in either case.
    if (!*intervals) {
        return E_OUTOFMEMORY;
    }
    std::copy(list.begin(), list.end(), *intervals);
    return S_OK;
}

HRESULT SimulatedCard::DecoderPart::get_AvailableTVFormats(long* formats)
{
    if (!formats) {
        return E_POINTER;
    }
    *formats = kTvFormats[0] | kTvFormats[1];
    return S_OK;
}

// What the driver's SetStandard does, and the card takes the standard up at
// once, as a program that sets a TV format expects its formats to follow.
HRESULT SimulatedCard::DecoderPart::put_TVFormat(long format)
{
    const Held held(card.lock_);
    // The format must equal one entry. The mask of both that get_AvailableTVFormats gives matches
    // neither and is refused.
    const long* found = std::find(std::begin(kTvFormats), std::end(kTvFormats), format);
    if (found == std::end(kTvFormats)) {
        return E_INVALIDARG;
    }
    if (card.filter_.state != State_Stopped) {
        return VFW_E_NOT_STOPPED;
    }
    const int index = static_cast<int>(found - std::begin(kTvFormats));
    // Copies of all that the change may touch, taken before SelectStandard, so that a format the
    // card cannot take up leaves the standard, the taken settings and the rate as they were.
    const SimFormatSettings set = card.settings_;
    const SimFormatSettings taken = card.taken_;
    const double rate = card.rate_;
    const HRESULT selected = card.SelectStandard(index);
    if (FAILED(selected)) {
        return selected;
    }
    card.taken_.standardIndex = index;
    const HRESULT takenUp = card.TakeUp(card.taken_.Format(card.rate_));
    if (FAILED(takenUp)) {
        card.settings_ = set;
        card.taken_ = taken;
        card.rate_ = rate;
        return takenUp;
    }
    // The driver's own success code goes back, which need not be S_OK.
    return selected;
}

HRESULT SimulatedCard::DecoderPart::get_TVFormat(long* format)
{
    if (!format) {
        return E_POINTER;
    }
    const Held held(card.lock_);
    *format = TvFormatOf(card.settings_.standardIndex);
    return S_OK;
}

HRESULT SimulatedCard::DecoderPart::get_HorizontalLocked(long* locked)
{
    if (!locked) {
        return E_POINTER;
    }
    *locked = TRUE;
    return S_OK;
}

HRESULT SimulatedCard::DecoderPart::put_VCRHorizontalLocking(long) { return E_NOTIMPL; }
HRESULT SimulatedCard::DecoderPart::get_VCRHorizontalLocking(long*) { return E_NOTIMPL; }

HRESULT SimulatedCard::DecoderPart::get_NumberOfLines(long* lines)
{
    if (!lines) {
        return E_POINTER;
    }
    const Held held(card.lock_);
    *lines = card.settings_.standardIndex == 0 ? 625 : 525;
    return S_OK;
}

HRESULT SimulatedCard::DecoderPart::put_OutputEnable(long) { return E_NOTIMPL; }
HRESULT SimulatedCard::DecoderPart::get_OutputEnable(long*) { return E_NOTIMPL; }

HRESULT SimulatedCard::PersistPart::GetClassID(CLSID* id) { return card.filter_.GetClassID(id); }

HRESULT SimulatedCard::PersistPart::IsDirty()
{
    const Held held(card.lock_);
    // Both answers are success codes, so a caller has to compare with S_OK; SUCCEEDED cannot tell
    // them apart.
    return card.dirty_ ? S_OK : S_FALSE;
}

HRESULT SimulatedCard::PersistPart::Load(IStream* stream)
{
    if (!stream) {
        return E_POINTER;
    }
    Saved saved{};
    ULONG read = 0;
    // A stream may report success and still hand over fewer bytes, so the count is checked as well
    // as the result.
    if (FAILED(stream->Read(&saved, sizeof saved, &read)) || read != sizeof saved ||
        std::memcmp(saved.mark, kMark, sizeof kMark) != 0 || (saved.version != 1 && saved.version != kVersion)) {
        return E_FAIL;
    }
    const Held held(card.lock_);
    // Another device's state is not this one's.
    CLSID device = GUID_NULL;
    // A stream of version 1 ends with the struct, so nothing more is read from it and it is
    // accepted without a check of the device.
    if (saved.version == kVersion &&
        (FAILED(stream->Read(&device, sizeof device, &read)) || read != sizeof device || device != card.classId_)) {
        return E_FAIL;
    }
    for (const SimFormat& choice : card.Choices()) {
        if (choice.width != saved.width || choice.height != saved.height ||
            InfoOf(choice.subtype).guid != saved.subtype) {
            continue;
        }
        // An interval of 0 takes the choice at the rate the card has now. Any other must be one
        // that At can give for this choice, else the load ends in VFW_E_INVALIDMEDIATYPE.
        const std::optional<SimFormat> format = saved.interval == 0 ? choice : choice.At(saved.interval);
        if (!format) {
            break;
        }
        const HRESULT chosen = card.Choose(*format);
        if (SUCCEEDED(chosen)) {
            // The card now holds just what the stream does, so there is nothing left to save.
            card.dirty_ = false;
        }
        return chosen;
    }
    return VFW_E_INVALIDMEDIATYPE;
}

HRESULT SimulatedCard::PersistPart::Save(IStream* stream, BOOL clearDirty)
{
    if (!stream) {
        return E_POINTER;
    }
    const Held held(card.lock_);
    const SimFormat format = card.Format();
    Saved saved{};
    std::memcpy(saved.mark, kMark, sizeof kMark);
    saved.version = kVersion;
    saved.width = format.width;
    saved.height = format.height;
    saved.subtype = InfoOf(format.subtype).guid;
    // Step 1 is saved as 0 and not as an interval, so that a later load follows the card's rate at
    // that time. Slower rates keep their interval.
    saved.interval = format.step > 1 ? format.Interval() : 0;
    // The struct goes first and the class after it, the order in which Load reads them.
    for (const auto& [data, size] : {std::pair<const void*, ULONG>(&saved, sizeof saved),
                                     std::pair<const void*, ULONG>(&card.classId_, sizeof card.classId_)}) {
        ULONG written = 0;
        const HRESULT result = stream->Write(data, size, &written);
        if (FAILED(result)) {
            return result;
        }
        if (written != size) {
            return STG_E_MEDIUMFULL;
        }
    }
    // Reached once both writes are complete, so a failed save leaves the card marked as changed.
    if (clearDirty) {
        card.dirty_ = false;
    }
    return S_OK;
}

HRESULT SimulatedCard::PersistPart::GetSizeMax(ULARGE_INTEGER* size)
{
    if (!size) {
        return E_POINTER;
    }
    // Exactly what Save writes: 40 bytes of struct and 16 of class, 56 in all.
    size->QuadPart = sizeof(Saved) + sizeof(CLSID);
    return S_OK;
}

HRESULT SimulatedCard::DroppedFramesPart::GetNumDropped(long* dropped)
{
    if (!dropped) {
        return E_POINTER;
    }
    *dropped = card.capture_.Counts().dropped;
    return S_OK;
}

HRESULT SimulatedCard::DroppedFramesPart::GetNumNotDropped(long* delivered)
{
    if (!delivered) {
        return E_POINTER;
    }
    *delivered = card.capture_.Counts().delivered;
    return S_OK;
}

HRESULT SimulatedCard::DroppedFramesPart::GetDroppedInfo(long size, long* frames, long* copied)
{
    if (size <= 0) {
        return E_INVALIDARG;
    }
    if (!frames || !copied) {
        return E_POINTER;
    }
    // One snapshot serves both the length and the copy, so frames dropped meanwhile cannot put
    // them at odds. The caller's size caps the copy: with 3 dropped frames and room for 10, 3 are
    // copied; with 12 dropped, the first 10.
    const SimFrameCounts counts = card.capture_.Counts();
    const std::size_t given = std::min(static_cast<std::size_t>(size), counts.droppedFrames.size());
    std::copy_n(counts.droppedFrames.begin(), given, frames);
    *copied = static_cast<long>(given);
    return S_OK;
}

HRESULT SimulatedCard::DroppedFramesPart::GetAverageFrameSize(long* size)
{
    if (!size) {
        return E_POINTER;
    }
    // Bytes and frames come from the same snapshot. The division drops the remainder, 1000 bytes
    // over 3 frames giving 333, and before the first frame the answer is 0, which also avoids
    // dividing by zero.
    const SimFrameCounts counts = card.capture_.Counts();
    *size = counts.delivered > 0 ? static_cast<long>(counts.bytes / static_cast<std::uint64_t>(counts.delivered)) : 0;
    return S_OK;
}

// The methods below pass a program's property number straight to ControlOfProperty, which is right
// only while these numbers agree. Renumbering a control stops the build here.
static_assert(InfoOf(SimControl::Brightness).property == VideoProcAmp_Brightness &&
                  InfoOf(SimControl::Contrast).property == VideoProcAmp_Contrast &&
                  InfoOf(SimControl::Hue).property == VideoProcAmp_Hue &&
                  InfoOf(SimControl::Saturation).property == VideoProcAmp_Saturation &&
                  InfoOf(SimControl::Sharpness).property == VideoProcAmp_Sharpness,
              "the controls numbered as IAMVideoProcAmp numbers them");

HRESULT SimulatedCard::VideoProcAmpPart::GetRange(long property, long* least, long* most, long* step, long* byDefault,
                                                  long* flags)
{
    if (!least || !most || !step || !byDefault || !flags) {
        return E_POINTER;
    }
    const SimControlInfo* info = ControlOfProperty(property);
    if (!info) {
        return E_PROP_ID_UNSUPPORTED;
    }
    *least = info->least;
    *most = info->most;
    *step = info->step;
    *byDefault = info->byDefault;
    *flags = VideoProcAmp_Flags_Manual;
    return S_OK;
}

HRESULT SimulatedCard::VideoProcAmpPart::Set(long property, long value, long flags)
{
    const SimControlInfo* info = ControlOfProperty(property);
    if (!info) {
        return E_PROP_ID_UNSUPPORTED;
    }
    // Set by hand alone: the card has no automatic control.
    if (flags != VideoProcAmp_Flags_Manual) {
        return E_INVALIDARG;
    }
    // SetControl judges the value, and its refusal becomes E_INVALIDARG.
    return card.SetControl(info->control, value) ? S_OK : E_INVALIDARG;
}

HRESULT SimulatedCard::VideoProcAmpPart::Get(long property, long* value, long* flags)
{
    if (!value || !flags) {
        return E_POINTER;
    }
    const SimControlInfo* info = ControlOfProperty(property);
    if (!info) {
        return E_PROP_ID_UNSUPPORTED;
    }
    *value = card.PictureControls()[info->control];
    *flags = VideoProcAmp_Flags_Manual;
    return S_OK;
}

HRESULT SimulatedCard::SpecifyPagesPart::GetPages(CAUUID* pages) { return ListPages(kSimFilterPages, pages); }
