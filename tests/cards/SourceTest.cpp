// Both cards' sources: type codes, the configuration they own, and copies
// that never share it.
#include "CardFixture.h"
#include "KCTamaCardKinds.h"

#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Takes both source types through the same life: construction, adding a filter, making the
// configuration, copying, assignment and destruction. A configuration appears only when
// GetConfiguration is called after AddSourceFilter, and the tests rely on that order. Ownership is
// checked from the card's side, by counting outstanding references and by reading the trace of
// calls. A source with a configuration holds one reference for its filter plus kInterfaces, so 2
// for Tamaro and 3 for Davuvuri.
template <class Source>
class SourceTest : public CardTest {
protected:
    static constexpr int kCode =
        std::is_same_v<Source, KCTamaVideoSourceTamaroDiligent> ? kDavuvuriCard.typeCode : kTamaroCard.typeCode;

    // Interfaces a configuration of this card holds.
    static constexpr ULONG kInterfaces = kCode == kDavuvuriCard.typeCode ? 2 : 1;

    // Returns a source that holds both filter and configuration. The GetConfiguration call is more
    // than a check: it makes the configuration. No graph is needed, so null is passed.
    std::unique_ptr<Source> Attached(const std::string& name)
    {
        auto attached = std::make_unique<Source>(name);
        attached->AddSourceFilter(nullptr);
        EXPECT_NE(attached->GetConfiguration(), nullptr);
        return attached;
    }
};

using Sources = testing::Types<KCTamaVideoSourceTamaro, KCTamaVideoSourceTamaroDiligent>;
TYPED_TEST_SUITE(SourceTest, Sources);

TYPED_TEST(SourceTest, NewSourceHasItsCodeAndNoConfiguration)
{
    // An empty name, an ordinary one and a very long one must all be stored unchanged, and none
    // may cause a card call at construction.
    for (const std::string& name : {std::string(), std::string("Tamaro Card 1"), std::string(1000, 'x')}) {
        TypeParam source(name);
        EXPECT_EQ(source.typeCode, this->kCode);
        EXPECT_EQ(source.GetIdentifier(), name);
        EXPECT_EQ(source.configuration, nullptr);
        EXPECT_EQ(source.GetConfiguration(), nullptr);
    }
    EXPECT_THAT(this->CardCalls(), IsEmpty());
}

TYPED_TEST(SourceTest, ConfigurationIsMadeOnceAFilterExistsAndKeptWhenItIsBuiltAgain)
{
    TypeParam source(this->device.name);
    EXPECT_EQ(source.GetConfiguration(), nullptr);
    // Asked twice on purpose: a null answer must not be remembered, since the call after
    // AddSourceFilter has to produce a configuration.
    EXPECT_EQ(source.GetConfiguration(), nullptr);
    source.AddSourceFilter(nullptr);
    KCVsSourceConfiguration* configuration = source.GetConfiguration();
    ASSERT_NE(configuration, nullptr);
    EXPECT_EQ(source.configuration, configuration);
    // Kept for comparison: building the filter again must add nothing to this trace.
    const Calls made = this->CardCalls();

    source.AddSourceFilter(nullptr);
    EXPECT_EQ(source.GetConfiguration(), configuration);
    EXPECT_EQ(this->CardCalls(), made);
    EXPECT_EQ(this->device.Outstanding(), 1 + this->kInterfaces);
}

// A code other than the card's own, so that a copy that stamps the card's code
// instead of copying shows.
constexpr int kChangedCode = 9;

TYPED_TEST(SourceTest, CopyHasTheCopiedCodeButNeitherFilterNorConfiguration)
{
    auto original = this->Attached(this->device.name);
    // Set on the object after construction, so the copy can only get this value from the original.
    original->typeCode = kChangedCode;
    KCVsSourceConfiguration* configuration = original->configuration;
    const ULONG held = this->device.Outstanding();
    EXPECT_EQ(held, 1 + this->kInterfaces);
    {
        // The inner scope destroys the copy before the last checks, which show that it released
        // its own references and none of the original's.
        TypeParam copy(*original);
        EXPECT_EQ(copy.typeCode, kChangedCode);
        EXPECT_EQ(copy.GetIdentifier(), this->device.name);
        EXPECT_EQ(copy.filter, nullptr);
        EXPECT_EQ(copy.configuration, nullptr);
        EXPECT_EQ(copy.GetConfiguration(), nullptr);

        copy.AddSourceFilter(nullptr);
        EXPECT_NE(copy.GetConfiguration(), configuration);
        // The copy now holds a full set of its own: for Davuvuri 3 references become 6, for Tamaro
        // 2 become 4.
        EXPECT_EQ(this->device.Outstanding(), 2 * held);
    }
    EXPECT_EQ(this->device.Outstanding(), held);
    EXPECT_EQ(original->configuration, configuration);
    EXPECT_TRUE(original->GetConfiguration()->IsDeviceOk());
}

TYPED_TEST(SourceTest, AssignmentGivesBackTheTargetsReferencesOnce)
{
    // A second card keeps the two sides' references apart, so the first card's count tells only
    // what the target does. Declared before both sources, it also outlives them.
    RegisteredCard other("Tamaro Card 2");
    auto target = this->Attached(this->device.name);
    auto source = this->Attached(other.name);
    source->typeCode = kChangedCode;
    this->device.recorder.Clear();

    TypeParam& result = (*target = *source);

    EXPECT_EQ(&result, target.get());
    // Both the filter and the configuration of the target are gone, and the source's were not
    // taken over in their place.
    EXPECT_EQ(this->device.Outstanding(), 0u);
    // On the card with two interfaces the encoder goes before the control. The exact list also
    // catches a second release.
    if (this->kCode == 4) {
        EXPECT_THAT(this->CardCalls(), ElementsAre("encoder.Release()", "control.Release()"));
    } else {
        EXPECT_THAT(this->CardCalls(), ElementsAre("control.Release()"));
    }
    EXPECT_EQ(target->typeCode, kChangedCode);
    EXPECT_EQ(target->GetIdentifier(), other.name);
    EXPECT_EQ(target->GetConfiguration(), nullptr);

    target->AddSourceFilter(nullptr);
    // The target makes its own configuration on the second card instead of sharing the source's.
    EXPECT_NE(target->GetConfiguration(), source->configuration);
    target.reset();
    source.reset();
    EXPECT_EQ(other.Outstanding(), 0u);
}

TYPED_TEST(SourceTest, SelfAssignmentIsHarmless)
{
    auto source = this->Attached(this->device.name);
    KCVsSourceConfiguration* configuration = source->configuration;
    // Assigning through a reference avoids the warning some compilers give for a plain
    // self-assignment.
    TypeParam& self = *source;
    *source = self;
    // An assignment that released its own members before looking at the other side would leave
    // null here.
    EXPECT_EQ(source->configuration, configuration);
    EXPECT_EQ(source->filter, this->device.standIn);
    EXPECT_EQ(this->device.Outstanding(), 1 + this->kInterfaces);
}

TYPED_TEST(SourceTest, SourceWithoutConfigurationReleasesOnlyItsFilter)
{
    auto source = std::make_unique<TypeParam>(this->device.name);
    source->AddSourceFilter(nullptr);
    // GetConfiguration is never called in this test, so the filter's reference is the only one.
    EXPECT_EQ(this->device.Outstanding(), 1u);
    source.reset();
    EXPECT_EQ(this->device.Outstanding(), 0u);
    EXPECT_THAT(this->CardCalls(), IsEmpty());
}

} // namespace
