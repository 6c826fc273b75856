// ComPtr, the one way the code holds a COM reference: what each operation does
// to the count, and that nothing a refusing QueryInterface wrote is kept.
#include "ComPtr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <utility>

namespace {

// {EC67FA27-4176-4659-ADCF-944D0941667F}
constexpr IID kOther = {0xEC67FA27, 0x4176, 0x4659, {0xAD, 0xCF, 0x94, 0x4D, 0x09, 0x41, 0x66, 0x7F}};
// Adds no methods to IUnknown. It gives the templates a second interface type, with an identifier
// of its own, that an object can refuse.
struct Other : IUnknown {
protected:
    // Protected and not virtual, so nobody can delete an object through an Other pointer; lifetime
    // goes through Release alone.
    ~Other() = default;
};
} // namespace

// An identifier is declared where the templates live, outside any namespace.
TAMA_INTERFACE_ID(Other, kOther);

namespace {

// Counts what is done to it and hands out itself for IUnknown only: though it
// derives from Other, it refuses it, as a driver withholds an interface. A
// refusal writes garbage, as some drivers do.
struct Counted final : Other {
    // Answers by identifier alone, so the C++ base class Other has no say. Success counts one
    // AddRef, which the receiver must balance with one Release; a refusal counts nothing.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (riid == IID_IUnknown) {
            AddRef();
            *object = static_cast<IUnknown*>(this);
            return S_OK;
        }
        *object = reinterpret_cast<void*>(std::uintptr_t{0xBAADF00D});
        // The out value is now non-null but points at no object. A ComPtr that trusted it instead
        // of the HRESULT would call Release through a wild address.
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++addRefs; }
    // Only counts and does not delete: the object lives on the test's stack, so its counters can
    // still be read after the last reference is gone.
    ULONG STDMETHODCALLTYPE Release() override
    {
        ++releases;
        return 0;
    }

    // Starts at 0 although each run begins with one reference owned by the caller. A run that uses
    // up that reference therefore ends with one more Release than AddRef.
    ULONG addRefs = 0;
    ULONG releases = 0;
};

using Pointer = ComPtr<IUnknown>;

struct Operation {
    // Becomes the test's name, so it must be unique in the list and hold only letters, digits and
    // underscores.
    const char* name;
    // Runs with a reference the caller owns; returns what it left of the object.
    std::function<IUnknown*(Counted&)> run;
    ULONG addRefs;  // all told, once every ComPtr has gone
    ULONG releases; // likewise
};

class ComPtrTest : public testing::TestWithParam<Operation> {};

TEST_P(ComPtrTest, CountsAsItsNameSays)
{
    Counted object;
    GetParam().run(object);
    // Read only after run has returned: by then the lambda's local ComPtrs are destroyed and their
    // releases are in the totals.
    EXPECT_EQ(object.addRefs, GetParam().addRefs) << "AddRef";
    EXPECT_EQ(object.releases, GetParam().releases) << "Release";
}

INSTANTIATE_TEST_SUITE_P(
    Operations, ComPtrTest,
    testing::Values(
        Operation{"AdoptTakesOverTheCallersReference", [](Counted& o) { return Pointer::Adopt(&o).Get(); }, 0, 1},
        Operation{"ShareTakesAReferenceOfItsOwn", [](Counted& o) { return Pointer::Share(&o).Get(); }, 1, 1},
        Operation{"CopyTakesOne",
                  [](Counted& o) {
                      // Adopt adds nothing and the copy adds 1; the two destructors then release
                      // once each, giving 1 and 2.
                      Pointer first = Pointer::Adopt(&o);
                      // The copy is the test. NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
                      Pointer second(first);
                      return second.Get();
                  },
                  1, 2},
        Operation{"MoveTakesNone",
                  [](Counted& o) {
                      Pointer first = Pointer::Adopt(&o);
                      // The reference changes hands uncounted. The emptied first releases nothing
                      // when destroyed, so the single Release is second's.
                      Pointer second(std::move(first));
                      return first.Get(); // NOLINT(bugprone-use-after-move): what the move left
                  },
                  0, 1},
        Operation{"AssignmentReleasesWhatWasHeld",
                  [](Counted& o) {
                      Pointer target = Pointer::Adopt(&o);
                      Pointer source = Pointer::Adopt(&o);
                      // Both pointers adopted the same object, standing for two references. The
                      // assignment adds one and releases target's old one; the two destructors
                      // bring the releases to 3.
                      target = source;
                      return target.Get();
                  },
                  1, 3},
        Operation{"SelfAssignmentKeepsOne",
                  [](Counted& o) {
                      Pointer held = Pointer::Adopt(&o);
                      Pointer& self = held;
                      // The expected 1 and 2 include a matched AddRef and Release made by the
                      // assignment itself, plus the destructor's Release. An early return for
                      // self-assignment would count 0 and 1 and fail here.
                      held = self;
                      return held.Get();
                  },
                  1, 2},
        Operation{"ResetReleasesAtOnce",
                  [](Counted& o) {
                      Pointer held = Pointer::Adopt(&o);
                      held.Reset();
                      return held.Get();
                  },
                  0, 1},
        Operation{"DetachHandsTheReferenceOn",
                  [](Counted& o) {
                      Pointer held = Pointer::Adopt(&o);
                      // The destructor finds nothing to release, so the caller's reference is
                      // still outstanding: 0 and 0.
                      return held.Detach();
                  },
                  0, 0},
        Operation{"ReceiveDropsWhatWasHeld",
                  [](Counted& o) {
                      Pointer held = Pointer::Adopt(&o);
                      // Nothing is written through the returned address, so held stays empty and
                      // its destructor adds no second Release.
                      held.Receive();
                      return held.Get();
                  },
                  0, 1},
        Operation{"QueryKeepsTheReferenceItIsGiven", [](Counted& o) { return Pointer::Query(&o).Get(); }, 1, 1},
        Operation{"RefusedQueryKeepsNothing",
                  [](Counted& o) {
                      ComPtr<Other> found = ComPtr<Other>::Query(&o);
                      EXPECT_EQ(found.Get(), nullptr) << "what the object wrote";
                      return found.Get();
                  },
                  0, 0},
        Operation{"QueryOfNothingAsksNothing",
                  [](Counted&) { return Pointer::Query(static_cast<Counted*>(nullptr)).Get(); }, 0, 0},
        Operation{"OffersInterfaceGivesBackWhatItIsGiven",
                  [](Counted& o) -> IUnknown* {
                      // The AddRef made by the successful query has to be released again inside
                      // the call, since only a bool comes back.
                      EXPECT_TRUE(OffersInterface(&o, IID_IUnknown));
                      return nullptr;
                  },
                  1, 1},
        Operation{"OffersInterfaceOfARefusedOneTakesNothing",
                  [](Counted& o) -> IUnknown* {
                      EXPECT_FALSE(OffersInterface(&o, kOther)) << "what the object wrote";
                      EXPECT_FALSE(OffersInterface(static_cast<Counted*>(nullptr), IID_IUnknown));
                      return nullptr;
                  },
                  0, 0},
        Operation{"QueryToGivesTheAnswerAndTheReference",
                  [](Counted& o) {
                      const Pointer held = Pointer::Adopt(&o);
                      Pointer found;
                      // The query adds 1 for found, while held keeps its own reference; both are
                      // released at the end, giving 1 and 2.
                      EXPECT_EQ(held.QueryTo(found), S_OK);
                      EXPECT_EQ(found.Get(), &o);
                      return found.Get();
                  },
                  1, 2},
        Operation{"RefusedQueryToGivesTheRefusalAndDropsWhatTheTargetHeld",
                  [](Counted& o) {
                      const Pointer held = Pointer::Adopt(&o);
                      // Share takes the pointer as an Other without asking QueryInterface, so
                      // target can hold what a query would refuse. This is the case's one AddRef.
                      ComPtr<Other> target = ComPtr<Other>::Share(&o);
                      // Target's old reference is released even though the query fails; held's
                      // destructor makes the second Release.
                      EXPECT_EQ(held.QueryTo(target), E_NOINTERFACE);
                      EXPECT_EQ(target.Get(), nullptr) << "what the object wrote";
                      return target.Get();
                  },
                  1, 2},
        Operation{"QueryToOfNothingIsAPointerError",
                  [](Counted&) {
                      Pointer found;
                      EXPECT_EQ(Pointer().QueryTo(found), E_POINTER);
                      return found.Get();
                  },
                  0, 0},
        Operation{"ReceiveVoidDropsWhatWasHeldAndTakesTheOutValue",
                  [](Counted& o) {
                      Pointer held = Pointer::Adopt(&o);
                      // ReceiveVoid is evaluated before the call, so the adopted reference is
                      // released first. The query then adds 1, which the destructor releases: 1
                      // and 2 in all.
                      EXPECT_EQ(o.QueryInterface(IID_IUnknown, held.ReceiveVoid()), S_OK);
                      return held.Get();
                  },
                  1, 2}),
    [](const testing::TestParamInfo<Operation>& info) { return info.param.name; });

} // namespace
