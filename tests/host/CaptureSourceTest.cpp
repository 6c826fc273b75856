// The host's capture-source base: finding the device, owning its filter and
// configuration, and copying without sharing either.
#include "FixedRateConfiguration.h"
#include "KCVsFactorySource.h"
#include "KCVsSourceCaptureSource.h"
#include "RegisteredCard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Type codes any plug-in might register its sources under.
constexpr int kCode = 21;
// Differs from kCode, so a test can tell a type code that was copied from the one the target held
// before.
constexpr int kOtherCode = 22;

// Counts its own destruction, so a test sees a configuration deleted exactly once.
class CountedConfiguration : public FixedRateConfiguration {
public:
    explicit CountedConfiguration(int& deleted) : FixedRateConfiguration(25.0), deleted(deleted) {}
    ~CountedConfiguration() override { ++deleted; }

    // Refers to the caller's counter, which has to outlive this object because the destructor
    // writes to it.
    int& deleted;
};

// What the framework asks of a plug-in's source: it deletes the configuration
// it owns before the base is destroyed.
class OwningSource : public KCVsSourceCaptureSource {
public:
    using KCVsSourceCaptureSource::KCVsSourceCaptureSource;
    ~OwningSource() override
    {
        // Runs before the base destructor. A source whose configuration is already null, as after
        // an assignment, passes through unharmed.
        delete configuration;
        configuration = nullptr;
    }
};

class CaptureSourceTest : public testing::Test {
protected:
    // A source attached to the card, holding a configuration as a plug-in's would.
    std::unique_ptr<KCVsSourceCaptureSource> Attached(int code)
    {
        auto source = std::make_unique<OwningSource>(device.name);
        source->typeCode = code;
        source->AddSourceFilter(nullptr);
        // Ownership goes to the source: its destructor, or an assignment to it, deletes the object
        // and raises the counter.
        source->configuration = new CountedConfiguration(deleted);
        return source;
    }

    // Runs after the locals of the test body are gone, so a reference any source failed to give
    // back shows up here in every test of this fixture.
    void TearDown() override { EXPECT_EQ(device.Outstanding(), 0u); }

    RegisteredCard device;
    int deleted = 0;
};

TEST_F(CaptureSourceTest, FindsTheNamedDeviceAndHoldsOneReference)
{
    KCVsSourceCaptureSource source(device.name);
    EXPECT_EQ(source.filter, nullptr);
    EXPECT_EQ(source.configuration, nullptr);

    EXPECT_EQ(source.AddSourceFilter(nullptr), device.standIn);
    EXPECT_EQ(source.filter, device.standIn);
    EXPECT_EQ(device.Outstanding(), 1u);

    // Building it again keeps one reference, not two.
    source.AddSourceFilter(nullptr);
    EXPECT_EQ(device.Outstanding(), 1u);
    // Finding the device and holding its filter makes no recorded call on the card.
    EXPECT_TRUE(device.Calls().empty());
}

TEST_F(CaptureSourceTest, NameThatNoDeviceHasLeavesNoFilter)
{
    KCVsSourceCaptureSource source("Tamaro Card 2");
    EXPECT_EQ(source.AddSourceFilter(nullptr), nullptr);
    EXPECT_EQ(source.filter, nullptr);
    EXPECT_EQ(source.GetConfiguration(), nullptr);
}

TEST_F(CaptureSourceTest, ADeviceRemovedIsFoundNoMore)
{
    {
        // The source is declared after the registration and so is destroyed first, giving back its
        // reference while the device still exists.
        RegisteredCard other("Tamaro Card 2");
        KCVsSourceCaptureSource source(other.name);
        EXPECT_EQ(source.AddSourceFilter(nullptr), other.standIn);
    }
    const std::vector<std::string> registered = KCVsCaptureDevices::Registered();
    EXPECT_EQ(registered, std::vector<std::string>{device.name});
    KCVsSourceCaptureSource gone("Tamaro Card 2");
    EXPECT_EQ(gone.AddSourceFilter(nullptr), nullptr);
    KCVsSourceCaptureSource kept(device.name);
    EXPECT_EQ(kept.AddSourceFilter(nullptr), device.standIn) << "the other registration stays";
}

TEST_F(CaptureSourceTest, DestructionReleasesTheFilterAndLeavesTheConfigurationToTheDerivedSource)
{
    auto source = std::make_unique<KCVsSourceCaptureSource>(device.name);
    source->AddSourceFilter(nullptr);
    // The plain base class is used here, which does not delete its configuration; the raw pointer
    // is kept so the test can do so itself.
    auto* configuration = new CountedConfiguration(deleted);
    source->configuration = configuration;
    EXPECT_EQ(device.Outstanding(), 1u);

    source.reset();
    EXPECT_EQ(device.Outstanding(), 0u);
    // Must be checked before the delete below, which raises the counter to 1.
    EXPECT_EQ(deleted, 0);
    delete configuration;
}

TEST_F(CaptureSourceTest, CopyNamesTheSameDeviceButHoldsNothing)
{
    auto original = Attached(kCode);
    {
        KCVsSourceCaptureSource copy(*original);
        EXPECT_EQ(copy.GetIdentifier(), device.name);
        EXPECT_EQ(copy.typeCode, kCode);
        EXPECT_EQ(copy.filter, nullptr);
        EXPECT_EQ(copy.configuration, nullptr);

        EXPECT_EQ(copy.AddSourceFilter(nullptr), device.standIn);
        // One reference belongs to the original and one to the copy, which had to find the device
        // for itself. When the copy goes, one remains.
        EXPECT_EQ(device.Outstanding(), 2u);
    }
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(original->filter, device.standIn);
    EXPECT_NE(original->configuration, nullptr);
    EXPECT_EQ(device.Outstanding(), 1u);
}

TEST_F(CaptureSourceTest, AssignmentDropsTheTargetsOwnFilterAndConfiguration)
{
    // A second device with its own count shows whose reference an assignment drops and whose it
    // leaves alone.
    RegisteredCard other("Tamaro Card 2");
    auto target = Attached(kOtherCode);
    KCVsSourceCaptureSource source(other.name);
    source.typeCode = kCode;
    source.AddSourceFilter(nullptr);

    *target = source;

    // The target's old configuration is deleted during the assignment, not later: target is still
    // alive here.
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(device.Outstanding(), 0u);
    EXPECT_EQ(target->GetIdentifier(), other.name);
    EXPECT_EQ(target->typeCode, kCode);
    EXPECT_EQ(target->filter, nullptr);
    EXPECT_EQ(target->configuration, nullptr);
    EXPECT_EQ(source.filter, other.standIn);
    // Still one: assigning took no reference to the source's filter. The target gets its own only
    // through AddSourceFilter below, which makes two.
    EXPECT_EQ(other.Outstanding(), 1u);

    EXPECT_EQ(target->AddSourceFilter(nullptr), other.standIn);
    EXPECT_EQ(other.Outstanding(), 2u);
    // Gives back just the target's reference, so the source's own remains and the count falls from
    // 2 to 1.
    target.reset();
    EXPECT_EQ(other.Outstanding(), 1u);
}

TEST_F(CaptureSourceTest, SelfAssignmentKeepsEverything)
{
    auto source = Attached(kOtherCode);
    // Remembered so the check below shows that the same object was kept, not deleted and replaced.
    KCVsSourceConfiguration* configuration = source->configuration;
    // Assigning through a second name keeps compilers from warning about a plain self-assignment.
    auto& self = *source;

    *source = self;

    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(source->configuration, configuration);
    EXPECT_EQ(source->filter, device.standIn);
    EXPECT_EQ(device.Outstanding(), 1u);
}

TEST(FactoryTest, IsOneFactory)
{
    KCVsFactorySource* factory = KCVsFactorySource::Instance();
    ASSERT_NE(factory, nullptr);
    // Code that registers creators and code that looks them up must meet in one map, so a second
    // call has to give the same object.
    EXPECT_EQ(KCVsFactorySource::Instance(), factory);
}

} // namespace
