#pragma once

#include "DriverSlots.h"
#include "SimFormat.h"

#include "ComPtr.h"
#include "ThreadSafety.h"

#include <strmif.h>
#ifdef _WIN32
#include "SimOutputPin.h"

#include <dshow.h>
#endif

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A Tamaro or Davuvuri card as its driver presents it: one COM object with the
// capture filter, the control interface and the encoder interface. It answers
// every call S_OK unless told otherwise and keeps what it is set to; what it
// was asked is the recorder's to keep (Recorder.h), as for any card. On
// Windows the filter has a capture pin that delivers frames as the card's
// format says (SimFormat.h). It knows nothing of what its caller should do
// with it.
//
// The object lives as long as its owner keeps it, whatever its reference
// count; References() tells what callers still hold. Any thread may call its
// interfaces at any time, as its registration promises: its state is kept
// under one lock, which the capture pin shares.
class SimulatedCard final : private SimFormatSource {
    using Held = MutexHeld<std::recursive_mutex>;

public:
    SimulatedCard();
    SimulatedCard(const SimulatedCard&) = delete;
    SimulatedCard& operator=(const SimulatedCard&) = delete;

    // Borrowed pointers to the card's interfaces, no reference taken.
    IBaseFilter* Filter() { return &filter_; }
    ICaptureCardControl* Control() { return &control_; }
    ICaptureCardEncoder* Encoder() { return &encoder_; }

    // What a method returns from now on (GetStatus: the status it reports). A
    // setter answering with a failure keeps nothing.
    void SetResult(DriverMethod method, HRESULT result);
    // The method leaves its out-value unwritten.
    void Silence(DriverMethod method, bool silent = true);
    // The setter answers as told and keeps nothing.
    void Ignore(DriverMethod method, bool ignored = true);
    // The filter does not offer the interface (Control or Encoder).
    void Withhold(DriverInterface which, bool withheld = true);
    // A refused QueryInterface writes garbage to its out-pointer instead of
    // null, as some drivers do.
    void ScribbleOnRefusal(bool scribble = true);

    // What the card holds and reports, under its lock: the rate GetRate
    // reports and the card runs at, and its three device parameters.
    double Rate() const;
    void SetRate(double rate);
    int Param(std::size_t index) const;
    void SetParam(std::size_t index, int value);
    // A card that, as a real one, takes up its standard's rate at SetStandard
    // (SimFormat.h); off, it keeps the rate it is given until SetRate.
    void FollowStandard(bool follows);
    bool FollowsStandard() const;

    // What it delivers, as the last ApplyFormat took the driver's calls up
    // or a program chose since (SimFormat.h); before either, its starting
    // format at the rate it was given: the driver's calls change nothing it
    // delivers until an ApplyFormat takes them up.
    SimFormat Format() const override;
    // What a program may choose instead, under its standard and output.
    std::vector<SimFormat> Choices() const override;
    // What a program chose since the driver's last ApplyFormat.
    std::optional<SimFormat> Chosen() const override;

    // The picture's controls (SimPictureControls.h), which the pins' frames
    // show from the next one on. A value outside its control's range is
    // refused and nothing changes; each value taken goes to the keeper, as
    // a driver keeps its settings.
    SimPictureControls PictureControls() const override;
    bool SetControl(SimControl control, long value);
    // Before the card is shared: where it keeps its controls.
    void KeepControlsWith(std::function<void(const SimControlInfo&, long)> keeper) { keeper_ = std::move(keeper); }

    ULONG References() const { return references_; }

    // For a card that COM hands out: from now on the card deletes itself when
    // its last reference goes, and calls gone just before.
    void DeleteWithLastReference(void (*gone)())
    {
        deleteWithLastReference_ = true;
        gone_ = gone;
    }
#ifdef _WIN32
    // The graph the filter has joined, if any.
    IFilterGraph* Graph() const
    {
        const Held held(lock_);
        return filter_.graph;
    }
    // Its filter's pins, which deliver the frames; borrowed.
    SimOutputPin* CapturePin() { return &capture_; }
    SimOutputPin* PreviewPin() { return &preview_; }
    // The class COM makes the card's filter from, which the filter names
    // (IPersist::GetClassID) and its saved state says; GUID_NULL for a card
    // no class makes.
    void SetClassId(const CLSID& id)
    {
        const Held held(lock_);
        classId_ = id;
    }
#endif

private:
    // Each face's IUnknown is the card's.
    template <class Interface>
    struct Part : Interface {
        using Asked = Interface;
        explicit Part(SimulatedCard& card) : card(card) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
        {
            return card.Query(riid, object);
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return card.AddRef(); }
        ULONG STDMETHODCALLTYPE Release() override { return card.Release(); }
        SimulatedCard& card;
    };

#define TAMA_SIM_SLOT(position, name, parameters, arguments) HRESULT STDMETHODCALLTYPE name parameters override;
#define TAMA_SIM_FILTER_SLOT(name, parameters, arguments) TAMA_SIM_SLOT(0, name, parameters, arguments)
    // A placeholder the driver has but no caller of this card should reach.
#define TAMA_SIM_UNUSED(position)                                                                                      \
    HRESULT STDMETHODCALLTYPE Unused##position() override { return E_NOTIMPL; }

    struct FilterPart final : Part<IBaseFilter> {
        using Part::Part;
#ifdef _WIN32
        // What a filter graph asks of a filter it is given: its pin, a state,
        // a clock, and its name and graph.
        TAMA_FILTER_SLOTS(TAMA_SIM_FILTER_SLOT)

        ComPtr<IReferenceClock> clock;
        IFilterGraph* graph = nullptr; // a filter does not hold its graph
        FILTER_STATE state = State_Stopped;
        std::wstring name;
#endif
    };

    struct ControlPart final : Part<ICaptureCardControl> {
        using Part::Part;
        TAMA_CONTROL_SLOTS(TAMA_SIM_SLOT, TAMA_SIM_UNUSED)
    };

    struct EncoderPart final : Part<ICaptureCardEncoder> {
        using Part::Part;
        TAMA_ENCODER_SLOTS(TAMA_SIM_SLOT, TAMA_SIM_UNUSED)
    };

#ifdef _WIN32
    // A source filter says so, for a graph and programs that ask.
    struct MiscFlagsPart final : Part<IAMFilterMiscFlags> {
        using Part::Part;
        ULONG STDMETHODCALLTYPE GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }
    };

    // The frame rates of each format, and no modes but the plain one.
    struct VideoControlPart final : Part<IAMVideoControl> {
        using Part::Part;
        HRESULT STDMETHODCALLTYPE GetCaps(IPin* pin, long* flags) override;
        HRESULT STDMETHODCALLTYPE SetMode(IPin* pin, long mode) override;
        HRESULT STDMETHODCALLTYPE GetMode(IPin* pin, long* mode) override;
        HRESULT STDMETHODCALLTYPE GetCurrentActualFrameRate(IPin* pin, LONGLONG* interval) override;
        HRESULT STDMETHODCALLTYPE GetMaxAvailableFrameRate(IPin* pin, long index, SIZE size,
                                                           LONGLONG* interval) override;
        HRESULT STDMETHODCALLTYPE GetFrameRateList(IPin* pin, long index, SIZE size, long* count,
                                                   LONGLONG** intervals) override;
        // The pin's own choice at the index, if the pin is the card's and the
        // size is the choice's.
        HRESULT Choice(IPin* pin, long index, SIZE size, SimFormat& choice) const;
    };

    // The card's two standards as the TV formats of an analog decoder.
    struct DecoderPart final : Part<IAMAnalogVideoDecoder> {
        using Part::Part;
        HRESULT STDMETHODCALLTYPE get_AvailableTVFormats(long* formats) override;
        HRESULT STDMETHODCALLTYPE put_TVFormat(long format) override;
        HRESULT STDMETHODCALLTYPE get_TVFormat(long* format) override;
        HRESULT STDMETHODCALLTYPE get_HorizontalLocked(long* locked) override;
        HRESULT STDMETHODCALLTYPE put_VCRHorizontalLocking(long locking) override;
        HRESULT STDMETHODCALLTYPE get_VCRHorizontalLocking(long* locking) override;
        HRESULT STDMETHODCALLTYPE get_NumberOfLines(long* lines) override;
        HRESULT STDMETHODCALLTYPE put_OutputEnable(long enabled) override;
        HRESULT STDMETHODCALLTYPE get_OutputEnable(long* enabled) override;
    };

    // The picture's controls as a capture program reaches an analog video
    // decoder's, each set by hand.
    struct VideoProcAmpPart final : Part<IAMVideoProcAmp> {
        using Part::Part;
        HRESULT STDMETHODCALLTYPE GetRange(long property, long* least, long* most, long* step, long* byDefault,
                                           long* flags) override;
        HRESULT STDMETHODCALLTYPE Set(long property, long value, long flags) override;
        HRESULT STDMETHODCALLTYPE Get(long property, long* value, long* flags) override;
    };

    // The card's property pages, as a driver's filter names its own.
    struct SpecifyPagesPart final : Part<ISpecifyPropertyPages> {
        using Part::Part;
        HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override;
    };

    // What the capture pin delivered and dropped, as capture programs ask a
    // capture filter (and not its pins) for it.
    struct DroppedFramesPart final : Part<IAMDroppedFrames> {
        using Part::Part;
        HRESULT STDMETHODCALLTYPE GetNumDropped(long* dropped) override;
        HRESULT STDMETHODCALLTYPE GetNumNotDropped(long* delivered) override;
        HRESULT STDMETHODCALLTYPE GetDroppedInfo(long size, long* frames, long* copied) override;
        HRESULT STDMETHODCALLTYPE GetAverageFrameSize(long* size) override;
    };
    // The program's chosen format, saved with the device's class and loaded
    // into a filter of that class alone; nothing else.
    struct PersistPart final : Part<IPersistStream> {
        using Part::Part;
        HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) override;
        HRESULT STDMETHODCALLTYPE IsDirty() override;
        HRESULT STDMETHODCALLTYPE Load(IStream* stream) override;
        HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL clearDirty) override;
        HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override;
    };
#endif

#undef TAMA_SIM_UNUSED
#undef TAMA_SIM_FILTER_SLOT
#undef TAMA_SIM_SLOT

    HRESULT Query(REFIID riid, void** object);
    ULONG AddRef();
    ULONG Release();
    // A program's choice: the capture pin carries it, or the card keeps
    // the one before.
    HRESULT Choose(const SimFormat& format) override;
    void Carry(const SimFormat& format) override;
    // The driver's: both pins carry it, or the card keeps the one before.
    HRESULT TakeUp(const SimFormat& format) TAMA_REQUIRES(lock_);
    // Each system's part (SimulatedCardWin32.cpp, SimulatedCardPosix.cpp):
    // the pins carry a program's choice (the capture pin) or the driver's
    // format (both), or refuse it; the faces a capture device offers a
    // filter graph beside the driver's, or null.
    HRESULT PinsCarryChoice(const SimFormat& format) TAMA_REQUIRES(lock_);
    HRESULT PinsCarry(const SimFormat& format) TAMA_REQUIRES(lock_);
    IUnknown* GraphFace(REFIID riid);
    // What SetStandard does, for the driver and for a program's TV format.
    HRESULT SelectStandard(int index) TAMA_REQUIRES(lock_);
#ifdef _WIN32
    // The filter's pins, in the order EnumPins gives them.
    std::array<SimOutputPin*, 2> Pins() { return {&capture_, &preview_}; }
    // The card's own pin that a program names, or null for another.
    SimOutputPin* PinOf(const IPin* pin);
#endif
    HRESULT Answer(DriverMethod method) const TAMA_REQUIRES(lock_)
    {
        return results_[static_cast<std::size_t>(method)];
    }
    template <class T>
    HRESULT Get(DriverMethod method, T* out, const T& value) TAMA_REQUIRES(lock_);
    // A setter's answer, and what it sets kept where the answer succeeds:
    // under the card's lock, which the caller holds.
    template <class T>
    HRESULT Keep(DriverMethod method, T& kept, const T& value) TAMA_REQUIRES(lock_)
    {
        const HRESULT result = Answer(method);
        if (SUCCEEDED(result) && !ignored_[static_cast<std::size_t>(method)]) {
            kept = value;
        }
        return result;
    }
    bool Silent(DriverMethod method) const TAMA_REQUIRES(lock_) { return silent_[static_cast<std::size_t>(method)]; }

    // The card's state and its pins': every interface may be called from any
    // thread. Recursive, as a call re-enters the card through its pins (a
    // format taken up asks the card for its format again). Taken first: the
    // pins' stream threads' and windows' locks and controlsLock_ come after.
    mutable RecursiveMutex lock_;
    double rate_ TAMA_GUARDED_BY(lock_) = 29.97;
    double startRate_ TAMA_GUARDED_BY(lock_) = 29.97; // what it delivers at before an ApplyFormat
    int params_[3] TAMA_GUARDED_BY(lock_) = {0, 0, 0};
    bool followsStandard_ TAMA_GUARDED_BY(lock_) = false;
    // The card's faces, and where each one's methods are: the map of the
    // card. Query hands out the driver's, GraphFace the others.
    FilterPart filter_{*this};   // SimulatedCardWin32.cpp
    ControlPart control_{*this}; // SimulatedCard.cpp
    EncoderPart encoder_{*this}; // SimulatedCard.cpp
#ifdef _WIN32
    MiscFlagsPart misc_{*this};              // here
    VideoControlPart videoControl_{*this};   // SimCardControls.cpp
    DecoderPart decoder_{*this};             // SimCardControls.cpp
    DroppedFramesPart droppedFrames_{*this}; // SimCardControls.cpp
    VideoProcAmpPart videoProcAmp_{*this};   // SimCardControls.cpp
    SpecifyPagesPart pages_{*this};          // SimCardControls.cpp
    PersistPart persist_{*this};             // SimCardControls.cpp
    // Its pins, whose files SimOutputPin.h lists.
    SimOutputPin capture_{SimPinKind::Capture, filter_, *this, lock_};
    SimOutputPin preview_{SimPinKind::Preview, filter_, *this, lock_};
    bool dirty_ TAMA_GUARDED_BY(lock_) = false; // a choice since the last Save or Load
    CLSID classId_ TAMA_GUARDED_BY(lock_) = GUID_NULL;
#endif

    SimFormatSettings settings_ TAMA_GUARDED_BY(lock_); // as the driver's calls set them
    SimFormatSettings taken_ TAMA_GUARDED_BY(lock_);    // as the last ApplyFormat took them up
    std::optional<SimFormat> applied_ TAMA_GUARDED_BY(lock_);
    std::optional<SimFormat> chosen_ TAMA_GUARDED_BY(lock_); // a program's, until the next ApplyFormat

    std::array<HRESULT, kDriverMethodCount> results_ TAMA_GUARDED_BY(lock_){};
    std::array<bool, kDriverMethodCount> silent_ TAMA_GUARDED_BY(lock_){};
    std::array<bool, kDriverMethodCount> ignored_ TAMA_GUARDED_BY(lock_){};
    bool withholdControl_ TAMA_GUARDED_BY(lock_) = false;
    bool withholdEncoder_ TAMA_GUARDED_BY(lock_) = false;
    bool scribble_ TAMA_GUARDED_BY(lock_) = false;

    // The picture's controls, apart from the card's lock: the streaming
    // threads read them a frame at a time, and a streaming thread is stopped
    // under the card's lock, so it must never wait for that. A leaf lock:
    // nothing else is taken while it is held.
    mutable Mutex controlsLock_;
    SimPictureControls controls_ TAMA_GUARDED_BY(controlsLock_);
    std::function<void(const SimControlInfo&, long)> keeper_;

    std::atomic<ULONG> references_{0};
    bool deleteWithLastReference_ = false;
    void (*gone_)() = nullptr;
};
