#pragma once

#include "DriverSlots.h"
#include "SimFormat.h"

#include "ComPtr.h"

#include <strmif.h>
#ifdef _WIN32
#include "SimCapturePin.h"

#include <dshow.h>
#endif

#include <array>
#include <atomic>
#include <cstddef>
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
// under one lock, which the capture pin shares. Its public members are for
// the thread that sets the card up, before it is shared.
class SimulatedCard final : private SimFormatSource {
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
    // The filter does not offer the interface (Control or Encoder).
    void Withhold(DriverInterface which, bool withheld = true);
    // A refused QueryInterface writes garbage to its out-pointer instead of
    // null, as some drivers do.
    void ScribbleOnRefusal(bool scribble = true);

    // What the card holds and reports.
    double rate = 29.97;
    int params[3] = {0, 0, 0};
    // A card that, as a real one, takes up its standard's rate at SetStandard
    // (SimFormat.h); off, it keeps the rate it is given until SetRate.
    bool followsStandard = false;

    // What it delivers, as the last ApplyFormat took the driver's calls up
    // or a program chose since (SimFormat.h); before either, its starting
    // format at the rate it now has.
    SimFormat Format() const override;
    // What a program may choose instead, under its standard and output.
    std::vector<SimFormat> Choices() const override;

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
        const std::lock_guard<std::recursive_mutex> held(lock_);
        return filter_.graph;
    }
    // Its filter's one pin, which delivers the frames; borrowed.
    SimCapturePin* Pin() { return &pin_; }
#endif

private:
    // Each face's IUnknown is the card's.
    template <class Interface>
    struct Part : Interface {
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
#endif

#undef TAMA_SIM_UNUSED
#undef TAMA_SIM_FILTER_SLOT
#undef TAMA_SIM_SLOT

    using Held = std::lock_guard<std::recursive_mutex>;

    HRESULT Query(REFIID riid, void** object);
    ULONG AddRef();
    ULONG Release();
    HRESULT Choose(const SimFormat& format) override;
    // The card takes the format up: its pin carries it, or it keeps the one before.
    HRESULT TakeUp(const SimFormat& format);
    HRESULT Answer(DriverMethod method) const { return results_[static_cast<std::size_t>(method)]; }
    template <class T>
    HRESULT Get(DriverMethod method, T* out, const T& value);
    HRESULT SetParam(DriverMethod method, int index, int value);
    bool Silent(DriverMethod method) const { return silent_[static_cast<std::size_t>(method)]; }

    mutable std::recursive_mutex lock_;
    FilterPart filter_{*this};
    ControlPart control_{*this};
    EncoderPart encoder_{*this};
#ifdef _WIN32
    MiscFlagsPart misc_{*this};
    SimCapturePin pin_{filter_, *this, lock_};
#endif

    SimFormatSettings settings_; // as the driver's calls set them
    SimFormatSettings taken_;    // as the last ApplyFormat took them up
    std::optional<SimFormat> applied_;

    std::array<HRESULT, kDriverMethodCount> results_{};
    std::array<bool, kDriverMethodCount> silent_{};
    bool withholdControl_ = false;
    bool withholdEncoder_ = false;
    bool scribble_ = false;

    std::atomic<ULONG> references_{0};
    bool deleteWithLastReference_ = false;
    void (*gone_)() = nullptr;
};
