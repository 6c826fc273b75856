#pragma once

#include "ICaptureCardControl.h"
#include "ICaptureCardEncoder.h"
#include "SimCall.h"
#include "SimFormat.h"
#include "SimMethod.h"

#include "ComPtr.h"

#include <strmif.h>
#ifdef _WIN32
#include "SimCapturePin.h"

#include <dshow.h>
#endif

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A Tamaro or Davuvuri card as its driver presents it: one COM object with the
// capture filter, the control interface and the encoder interface. It answers
// every call S_OK unless told otherwise, keeps what it is set to, and records
// every call a driver would see, in order, one line each:
//   control.SetFrameSize(4, 704, 480)
//   encoder.SetGopSize(10) -> 0x80004005 E_FAIL
//   filter.QueryInterface(ICaptureCardControl)
// Of the filter's own calls only the questions for the card's interfaces are
// recorded; the rest are a filter graph's business. On Windows the filter has
// a capture pin that delivers frames as the card's format says (SimFormat.h).
// It knows nothing of what its caller should do with it.
//
// The object lives as long as its owner keeps it, whatever its reference
// count; References() tells what callers still hold.
class SimulatedCard {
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
    void SetResult(SimMethod method, HRESULT result);
    // The method leaves its out-value unwritten.
    void Silence(SimMethod method, bool silent = true);
    void Withhold(SimInterface which, bool withheld = true);
    // A refused QueryInterface writes garbage to its out-pointer instead of
    // null, as some drivers do.
    void ScribbleOnRefusal(bool scribble = true);

    // What the card holds and reports.
    double rate = 29.97;
    int params[3] = {0, 0, 0};
    // A card that, as a real one, takes up its standard's rate at SetStandard
    // (SimFormat.h); off, it keeps the rate it is given until SetRate.
    bool followsStandard = false;

    // What it delivers, as the last ApplyFormat took the driver's calls up;
    // before the first, its starting format at the rate it now has.
    SimFormat Format() const { return applied_ ? *applied_ : SimFormatSettings{}.Format(rate); }

    void SetRecording(bool on) { recording_ = on; }
    // The calls as lines, and as they were recorded.
    std::vector<std::string> Calls() const;
    const std::vector<SimCall>& Records() const { return calls_; }
    void ClearCalls() { calls_.clear(); }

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
    IFilterGraph* Graph() const { return filter_.graph; }
    // Its filter's one pin, which delivers the frames; borrowed.
    SimCapturePin* Pin() { return &pin_; }
#endif

private:
    struct FilterPart final : IBaseFilter {
        explicit FilterPart(SimulatedCard& card) : card(card) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
        ULONG STDMETHODCALLTYPE AddRef() override;
        ULONG STDMETHODCALLTYPE Release() override;
#ifdef _WIN32
        // What a filter graph asks of a filter it is given: its pin, a state,
        // a clock, and its name and graph.
        HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) override;
        HRESULT STDMETHODCALLTYPE Stop() override;
        HRESULT STDMETHODCALLTYPE Pause() override;
        HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
        HRESULT STDMETHODCALLTYPE GetState(DWORD timeout, FILTER_STATE* state) override;
        HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
        HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;
        HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override;
        HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;
        HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override;
        HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
        HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* info) override;

        ComPtr<IReferenceClock> clock;
        IFilterGraph* graph = nullptr; // a filter does not hold its graph
        std::wstring name;
#endif
        SimulatedCard& card;
    };

    struct ControlPart final : ICaptureCardControl {
        explicit ControlPart(SimulatedCard& card) : card(card) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
        ULONG STDMETHODCALLTYPE AddRef() override;
        ULONG STDMETHODCALLTYPE Release() override;
        HRESULT STDMETHODCALLTYPE Unused3() override;
        HRESULT STDMETHODCALLTYPE SetRate(double framesPerSecond) override;
        HRESULT STDMETHODCALLTYPE GetRate(double* framesPerSecond) override;
        HRESULT STDMETHODCALLTYPE SetFrameSize(int mode, int width, int height) override;
        HRESULT STDMETHODCALLTYPE Unused7() override;
        HRESULT STDMETHODCALLTYPE Unused8() override;
        HRESULT STDMETHODCALLTYPE Unused9() override;
        HRESULT STDMETHODCALLTYPE SetParam2(int value) override;
        HRESULT STDMETHODCALLTYPE GetParam2(int* value) override;
        HRESULT STDMETHODCALLTYPE Unused12() override;
        HRESULT STDMETHODCALLTYPE SetParam1(int value) override;
        HRESULT STDMETHODCALLTYPE GetParam1(int* value) override;
        HRESULT STDMETHODCALLTYPE Unused15() override;
        HRESULT STDMETHODCALLTYPE SetParam3(int value) override;
        HRESULT STDMETHODCALLTYPE GetParam3(int* value) override;
        HRESULT STDMETHODCALLTYPE Unused18() override;
        HRESULT STDMETHODCALLTYPE SetStandard(int index, int reserved) override;
        HRESULT STDMETHODCALLTYPE Unused20() override;
        HRESULT STDMETHODCALLTYPE Unused21() override;
        HRESULT STDMETHODCALLTYPE Unused22() override;
        HRESULT STDMETHODCALLTYPE Unused23() override;
        HRESULT STDMETHODCALLTYPE Unused24() override;
        HRESULT STDMETHODCALLTYPE Unused25() override;
        HRESULT STDMETHODCALLTYPE Unused26() override;
        HRESULT STDMETHODCALLTYPE SetFullSizeRatio(int numerator, int denominator) override;
        HRESULT STDMETHODCALLTYPE Unused28() override;
        HRESULT STDMETHODCALLTYPE Unused29() override;
        HRESULT STDMETHODCALLTYPE ApplyFormat(int first, int second) override;
        HRESULT STDMETHODCALLTYPE Unused31() override;
        HRESULT STDMETHODCALLTYPE Unused32() override;
        HRESULT STDMETHODCALLTYPE SetSubtype(GUID subtype) override;
        HRESULT STDMETHODCALLTYPE Unused34() override;
        HRESULT STDMETHODCALLTYPE Unused35() override;
        HRESULT STDMETHODCALLTYPE Unused36() override;
        HRESULT STDMETHODCALLTYPE GetStatus() override;
        SimulatedCard& card;
    };

    struct EncoderPart final : ICaptureCardEncoder {
        explicit EncoderPart(SimulatedCard& card) : card(card) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
        ULONG STDMETHODCALLTYPE AddRef() override;
        ULONG STDMETHODCALLTYPE Release() override;
        HRESULT STDMETHODCALLTYPE Unused3() override;
        HRESULT STDMETHODCALLTYPE Unused4() override;
        HRESULT STDMETHODCALLTYPE Unused5() override;
        HRESULT STDMETHODCALLTYPE Unused6() override;
        HRESULT STDMETHODCALLTYPE Unused7() override;
        HRESULT STDMETHODCALLTYPE Unused8() override;
        HRESULT STDMETHODCALLTYPE SetQuality(DWORD quality) override;
        HRESULT STDMETHODCALLTYPE Unused10() override;
        HRESULT STDMETHODCALLTYPE SetEncoding(DWORD encoding) override;
        HRESULT STDMETHODCALLTYPE Unused12() override;
        HRESULT STDMETHODCALLTYPE Unused13() override;
        HRESULT STDMETHODCALLTYPE SetGopSize(DWORD frames) override;
        SimulatedCard& card;
    };

    HRESULT Query(const char* via, REFIID riid, void** object);
    ULONG AddRefVia(const char* via);
    ULONG ReleaseVia(const char* via);
    // The call's answer, recorded with its arguments.
    template <class... Args>
    HRESULT Answer(const char* via, SimMethod method, const Args&... args);
    // The same with a result of the card's own.
    template <class... Args>
    HRESULT Respond(const char* via, SimMethod method, HRESULT result, const Args&... args);
    HRESULT Unused(const char* via, const char* slot);
    template <class T>
    HRESULT Get(const char* via, SimMethod method, T* out, const T& value);
    HRESULT SetParam(SimMethod method, int index, int value);
    bool Silent(SimMethod method) const { return silent_[static_cast<std::size_t>(method)]; }
    void Record(SimCall call);

    FilterPart filter_{*this};
    ControlPart control_{*this};
    EncoderPart encoder_{*this};
#ifdef _WIN32
    SimCapturePin pin_{filter_, [this] { return Format(); }};
#endif

    SimFormatSettings settings_;
    std::optional<SimFormat> applied_;

    std::array<HRESULT, kSimMethodCount> results_{};
    std::array<bool, kSimMethodCount> silent_{};
    bool withholdControl_ = false;
    bool withholdEncoder_ = false;
    bool scribble_ = false;

    bool recording_ = true;
    std::vector<SimCall> calls_;
    ULONG references_ = 0;
    bool deleteWithLastReference_ = false;
    void (*gone_)() = nullptr;
};
