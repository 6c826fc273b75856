// The simulated card in a real DirectShow filter graph: Windows' own, under Wine.
#include "CardFixture.h"
#include "KCTamaCardKinds.h"

#include <dshow.h>
#include <gmock/gmock.h>

namespace {

// Puts a real graph under CardTest's source. The source and the graph both hold references on the
// simulated card, so both must be gone before CardTest checks that none is outstanding.
class GraphTest : public CardTest {
protected:
    void SetUp() override
    {
        // COM must be initialised on this thread before the graph can be created. S_FALSE, meaning
        // it already was, passes too.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ASSERT_EQ(
            CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.ReceiveVoid()),
            S_OK);
    }

    // The order matters: a graph being destroyed makes its filters leave it, which the Graph()
    // check relies on. The base class then counts references, and CoUninitialize comes last, after
    // the COM objects are released.
    void TearDown() override
    {
        source.reset();
        graph.Reset();
        EXPECT_EQ(device.card.Graph(), nullptr) << "the graph let the card go";
        CardTest::TearDown();
        CoUninitialize();
    }

    ComPtr<IGraphBuilder> graph;
};

TEST_F(GraphTest, CardJoinsTheGraphUnderItsName)
{
    source = NewSource(kDavuvuriCard.typeCode, device.name);
    EXPECT_EQ(source->AddSourceFilter(graph.Get()), device.standIn);
    EXPECT_EQ(source->filter, device.standIn);
    EXPECT_NE(device.card.Graph(), nullptr);

    ComPtr<IBaseFilter> found;
    EXPECT_EQ(graph->FindFilterByName(L"Tamaro Card 1", found.Receive()), S_OK);
    EXPECT_EQ(found.Get(), device.standIn);
    found.Reset();

    // What the graph keeps asking of its filters.
    FILTER_INFO info;
    ASSERT_EQ(device.card.Filter()->QueryFilterInfo(&info), S_OK);
    EXPECT_STREQ(info.achName, L"Tamaro Card 1");
    // QueryFilterInfo adds a reference to the graph it returns; Adopt takes that one over without
    // adding another.
    ComPtr<IFilterGraph> joined = ComPtr<IFilterGraph>::Adopt(info.pGraph);
    auto own = ComPtr<IFilterGraph>::Query(graph.Get());
    EXPECT_EQ(joined.Get(), own.Get());
    joined.Reset();
    own.Reset();

    ComPtr<IEnumPins> pins;
    ASSERT_EQ(device.card.Filter()->EnumPins(pins.Receive()), S_OK);
    // The capture pin, then the preview pin, both outputs, neither connected.
    for (const wchar_t* name : {L"Capture", L"Preview"}) {
        ComPtr<IPin> pin;
        ULONG fetched = 0;
        EXPECT_EQ(pins->Next(1, pin.Receive(), &fetched), S_OK);
        ASSERT_EQ(fetched, 1u) << "the pin " << name;
        PIN_INFO info{};
        EXPECT_EQ(pin->QueryPinInfo(&info), S_OK);
        EXPECT_STREQ(info.achName, name);
        EXPECT_EQ(info.dir, PINDIR_OUTPUT);
        // QueryPinInfo adds a reference to the filter; if kept, it would leave TearDown's count
        // above zero.
        if (info.pFilter) {
            info.pFilter->Release();
        }
        ComPtr<IPin> peer;
        EXPECT_EQ(pin->ConnectedTo(peer.Receive()), VFW_E_NOT_CONNECTED) << "adding a filter connects nothing";
    }
    ComPtr<IPin> pin;
    ULONG fetched = 0;
    // A third request that finds nothing proves there are exactly two pins.
    EXPECT_EQ(pins->Next(1, pin.Receive(), &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    pins.Reset();

    auto control = ComPtr<IMediaControl>::Query(graph.Get());
    ASSERT_TRUE(control);
    OAFilterState state = State_Running;
    EXPECT_EQ(control->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);

    auto* configuration = static_cast<KCTamaTamaroConfiguration*>(source->GetConfiguration());
    ASSERT_NE(configuration, nullptr);
    device.recorder.Clear();
    EXPECT_TRUE(configuration->IsDeviceOk());
    EXPECT_THAT(CardCalls(), testing::ElementsAre("control.GetStatus()"));
}

TEST_F(GraphTest, CardJoinsUnderAnotherNameWhenTheGraphHasAFilterOfItsName)
{
    SimulatedCard other;
    ASSERT_EQ(graph->AddFilter(other.Filter(), L"Tamaro Card 1"), S_OK);

    source = NewSource(kTamaroCard.typeCode, device.name);
    // For a name already taken, AddFilter renames the filter and returns VFW_S_DUPLICATE_NAME, a
    // success code other than S_OK. The source must accept it and keep the filter.
    EXPECT_EQ(source->AddSourceFilter(graph.Get()), device.standIn);
    EXPECT_EQ(source->filter, device.standIn);
    EXPECT_NE(source->GetConfiguration(), nullptr);
    FILTER_INFO info;
    ASSERT_EQ(device.card.Filter()->QueryFilterInfo(&info), S_OK);
    // The temporary gives back QueryFilterInfo's graph reference at the end of the statement.
    ComPtr<IFilterGraph>::Adopt(info.pGraph);
    EXPECT_STRNE(info.achName, L"Tamaro Card 1") << "the graph named it anew";

    // The other card is local to this test and is destroyed before TearDown releases the graph, so
    // it has to leave the graph here.
    EXPECT_EQ(graph->RemoveFilter(other.Filter()), S_OK);
}

TEST_F(GraphTest, NameThatNoDeviceHasLeavesNoFilter)
{
    source = NewSource(kTamaroCard.typeCode, "Tamaro Card 9");
    EXPECT_EQ(source->AddSourceFilter(graph.Get()), nullptr);
    EXPECT_EQ(source->filter, nullptr);
    EXPECT_EQ(source->GetConfiguration(), nullptr);

    ComPtr<IEnumFilters> filters;
    ASSERT_EQ(graph->EnumFilters(filters.Receive()), S_OK);
    ComPtr<IBaseFilter> any;
    // S_FALSE for the first filter shows that the graph is empty: the failed lookup added nothing.
    EXPECT_EQ(filters->Next(1, any.Receive(), nullptr), S_FALSE);
}

} // namespace
