#include "Recorder.h"

#include "CardIdentifiers.h"
#include "FilterInterfaces.h"
#include "ThreadSafety.h"

#ifdef _WIN32
#include <dshow.h>
#endif

#include <atomic>
#include <functional>
#include <tuple>

struct RecorderLog {
    void Add(DriverCall call)
    {
        const MutexHeld held(lock);
        if (observer) {
            observer(call);
        }
        calls.push_back(std::move(call));
    }

    // Any thread a program calls the card from adds to the log; a leaf lock,
    // nothing else taken while it is held but what the observer takes.
    mutable Mutex lock;
    std::vector<DriverCall> calls TAMA_GUARDED_BY(lock);
    std::function<void(const DriverCall&)> observer TAMA_GUARDED_BY(lock); // told of each call, in order
    std::atomic<bool> passEverything{false}; // other interfaces handed out as the card's own
    std::atomic<ULONG> references{0};        // on all the live stand-ins
    std::atomic<ULONG> alive{0};             // stand-ins not yet deleted
};

namespace {

class StandInObject;

// An argument goes into the call as it was passed; an out-argument's value as
// it is when the call has returned.
template <class T>
void Put(DriverCall& call, const T& value)
{
    call.args.emplace_back(value);
}
template <class T>
void Put(DriverCall& call, T* out)
{
    // This overload wins for pointers, so an out-argument never appears among the args. A null one
    // leaves the call's out empty, and of several the last that is not null stays.
    if (out) {
        call.out = DriverValue(*out);
    }
}

struct FilterFace final : IBaseFilter {
    // The card is not set here but by StandInObject's constructor, before Wrapped gives the face
    // to anyone.
    explicit FilterFace(StandInObject& owner) : owner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
#ifdef _WIN32
#define TAMA_FORWARDED(name, parameters, arguments)                                                                    \
    HRESULT STDMETHODCALLTYPE name parameters override { return card->name arguments; }
    TAMA_FILTER_SLOTS(TAMA_FORWARDED)
#undef TAMA_FORWARDED
#endif
    StandInObject& owner;
    IBaseFilter* card; // one reference for each the face holds
};

// A card interface's face. Each of its references is one on the card's.
template <class Interface>
struct CardFace : Interface {
    CardFace(StandInObject& owner, DriverInterface via) : owner(owner), via(via) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    template <class... Arguments>
    HRESULT Recorded(DriverMethod method, int position, HRESULT result, const std::tuple<Arguments&...>& arguments);

    StandInObject& owner;
    const DriverInterface via;
    // The card's, while the face is held: set with the face's first
    // reference, under the stand-in's lock, and read by the calls of a
    // program that holds one.
    Interface* card = nullptr;
};

// Each slot goes to the card's and is recorded with its result.
#define TAMA_RECORDED(position, name, parameters, arguments)                                                           \
    HRESULT STDMETHODCALLTYPE name parameters override                                                                 \
    {                                                                                                                  \
        return Recorded(DriverMethod::name, position, card->name arguments, std::forward_as_tuple arguments);          \
    }
// A slot without arguments still goes through Recorded, with an empty tuple, and keeps its
// position in the call since the method is just Unused.
#define TAMA_RECORDED_UNUSED(position)                                                                                 \
    HRESULT STDMETHODCALLTYPE Unused##position() override                                                              \
    {                                                                                                                  \
        return Recorded(DriverMethod::Unused, position, card->Unused##position(), std::tuple<>());                     \
    }

struct ControlFace final : CardFace<ICaptureCardControl> {
    explicit ControlFace(StandInObject& owner) : CardFace(owner, DriverInterface::Control) {}
    TAMA_CONTROL_SLOTS(TAMA_RECORDED, TAMA_RECORDED_UNUSED)
};

struct EncoderFace final : CardFace<ICaptureCardEncoder> {
    explicit EncoderFace(StandInObject& owner) : CardFace(owner, DriverInterface::Encoder) {}
    TAMA_ENCODER_SLOTS(TAMA_RECORDED, TAMA_RECORDED_UNUSED)
};

#undef TAMA_RECORDED_UNUSED
#undef TAMA_RECORDED

class StandInObject {
public:
    StandInObject(IBaseFilter* card, std::shared_ptr<RecorderLog> log) : log_(std::move(log))
    {
        filter_.card = card;
        ++log_->alive;
    }
    ~StandInObject() { --log_->alive; }
    StandInObject(const StandInObject&) = delete;
    StandInObject& operator=(const StandInObject&) = delete;

    IBaseFilter* Wrapped()
    {
        AddReference();
        filter_.card->AddRef();
        return &filter_;
    }

    // The face for the identifier; the card's are the driver's own answer,
    // behind a face: its result, and a null it hands out.
    HRESULT Query(DriverInterface via, REFIID riid, void** object)
    {
        // Stands for a refused interface: one that is neither the filter's nor the card's two,
        // while passEverything is off.
        HRESULT result = E_NOINTERFACE;
        const bool control = riid == kCardControlIid;
        const bool encoder = riid == kCardEncoderIid;
        if (!object) {
            result = E_POINTER;
        } else if (IsBaseFilterInterface(riid)) {
            *object = Wrapped();
            result = S_OK;
        } else {
            *object = nullptr;
            if (control) {
                result = HandOut(control_, riid, object);
            } else if (encoder) {
                result = HandOut(encoder_, riid, object);
            } else if (log_->passEverything) {
                result = filter_.card->QueryInterface(riid, object);
            }
        }
        // What a graph asks of the filter is its business, as its other calls are.
        if (via != DriverInterface::Filter || control || encoder) {
            // Recorded once the answer is known, so refusals and a null object pointer are logged
            // with their result. Position 0 is QueryInterface's place in IUnknown, as 1 is
            // AddRef's and 2 Release's.
            DriverCall call{via, DriverMethod::QueryInterface, 0, {riid}, std::nullopt, result};
            log_->Add(std::move(call));
        }
        return result;
    }

    template <class Interface>
    ULONG AddRef(CardFace<Interface>& face)
    {
        Record(face.via, DriverMethod::AddRef, 1);
        {
            const MutexHeld held(faces_);
            ++References(face);
            face.card->AddRef();
        }
        return AddReference();
    }

    template <class Interface>
    ULONG Release(CardFace<Interface>& face)
    {
        Record(face.via, DriverMethod::Release, 2);
        {
            const MutexHeld held(faces_);
            --References(face);
            face.card->Release();
        }
        return DropReference();
    }

    ULONG AddRefFilter()
    {
        filter_.card->AddRef();
        return AddReference();
    }

    ULONG ReleaseFilter()
    {
        // The card goes first: after DropReference the filter face may be gone, and its card
        // pointer with it.
        filter_.card->Release();
        return DropReference();
    }

    void Add(DriverCall call) { log_->Add(std::move(call)); }

private:
    // The face, for the reference the card hands out for the identifier.
    template <class Interface>
    HRESULT HandOut(CardFace<Interface>& face, REFIID riid, void** object)
    {
        void* found = nullptr;
        const HRESULT result = filter_.card->QueryInterface(riid, &found);
        if (FAILED(result) || !found) {
            return result;
        }
        {
            const MutexHeld held(faces_);
            // The reference the card handed out is the face's new one.
            if (References(face)++ == 0) {
                face.card = static_cast<Interface*>(found);
            }
        }
        AddReference();
        *object = static_cast<Interface*>(&face);
        return result;
    }

    // The program's references on the face.
    template <class Interface>
    ULONG& References(const CardFace<Interface>& face) TAMA_REQUIRES(faces_)
    {
        return face.via == DriverInterface::Control ? controlReferences_ : encoderReferences_;
    }

    void Record(DriverInterface via, DriverMethod method, int position)
    {
        log_->Add(DriverCall{via, method, position, {}, std::nullopt, S_OK});
    }

    // A reference more on the stand-in.
    ULONG AddReference()
    {
        ++log_->references;
        return ++references_;
    }

    // A reference less; the last one deletes it.
    ULONG DropReference()
    {
        // The shared count must drop before the delete, since log_ is a member. The number left is
        // kept in a local, so it can still be returned when the object is gone.
        --log_->references;
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    std::shared_ptr<RecorderLog> log_;
    // Programs take and drop the faces' references from any thread; a leaf
    // lock, nothing else taken while it is held but the card's own.
    Mutex faces_;
    ULONG controlReferences_ TAMA_GUARDED_BY(faces_) = 0;
    ULONG encoderReferences_ TAMA_GUARDED_BY(faces_) = 0;
    std::atomic<ULONG> references_{0};
    FilterFace filter_{*this};
    ControlFace control_{*this};
    EncoderFace encoder_{*this};
};

// The faces' methods are defined down here because they call into StandInObject, which must be
// complete by then.
HRESULT FilterFace::QueryInterface(REFIID riid, void** object)
{
    return owner.Query(DriverInterface::Filter, riid, object);
}
ULONG FilterFace::AddRef() { return owner.AddRefFilter(); }
ULONG FilterFace::Release() { return owner.ReleaseFilter(); }

template <class Interface>
HRESULT CardFace<Interface>::QueryInterface(REFIID riid, void** object)
{
    return owner.Query(via, riid, object);
}
template <class Interface>
ULONG CardFace<Interface>::AddRef()
{
    return owner.AddRef(*this);
}
template <class Interface>
ULONG CardFace<Interface>::Release()
{
    return owner.Release(*this);
}

template <class Interface>
template <class... Arguments>
HRESULT CardFace<Interface>::Recorded(DriverMethod method, int position, HRESULT result,
                                      const std::tuple<Arguments&...>& arguments)
{
    DriverCall call{via, method, position, {}, std::nullopt, result};
    // The tuple holds references to the slot's parameters, and this runs after the card has
    // returned. So an out-argument is read with the value the driver left in it, also when the
    // call failed.
    std::apply([&call](const auto&... each) { (Put(call, each), ...); }, arguments);
    owner.Add(std::move(call));
    return result;
}

} // namespace

Recorder::Recorder() : log_(std::make_shared<RecorderLog>()) {}

Recorder::~Recorder() = default;

ComPtr<IBaseFilter> Recorder::StandIn(IBaseFilter* card)
{
    // The object starts with no references. Wrapped counts the first, and the returned pointer
    // takes that one over, so no further AddRef may be made here.
    return ComPtr<IBaseFilter>::Adopt((new StandInObject(card, log_))->Wrapped());
}

std::vector<DriverCall> Recorder::Calls() const
{
    const MutexHeld held(log_->lock);
    return log_->calls;
}

std::vector<DriverCall> Recorder::Take()
{
    const MutexHeld held(log_->lock);
    return std::exchange(log_->calls, {});
}

void Recorder::Clear() { Take(); }

void Recorder::Observe(std::function<void(const DriverCall&)> observer)
{
    const MutexHeld held(log_->lock);
    log_->observer = std::move(observer);
}

void Recorder::PassEverything()
{
    const MutexHeld held(log_->lock);
    log_->passEverything = true;
}

ULONG Recorder::Outstanding() const { return log_->references; }

ULONG Recorder::Alive() const { return log_->alive; }
