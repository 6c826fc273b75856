// Registration and the creators, used through the factory's map as a host
// uses them.
#include "Allocations.h"
#include "KCTamaVideoSourceTamaro.h"
#include "KCTamaVideoSourceTamaroDiligent.h"
#include "KCVsFactorySource.h"
#include "Tama.h"

#include <boost/any.hpp>
#include <boost/exception/exception.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>

namespace {

using Creator = of_internal::KCGenOfCreatorBase<KCVsSource>;
using Creators = std::map<int, Creator*>;

constexpr const char* kBadCast = "boost::bad_any_cast: failed conversion using boost::any_cast";

// Each test starts from an empty map and leaves it so, taking ownership of
// every creator it finds there, as the host holding the map would.
class CreatorTest : public testing::Test {
protected:
    // saved is a fresh, empty map in every test, so the swap both empties the factory and keeps
    // what the program had registered.
    void SetUp() override { Factory().swap(saved); }
    void TearDown() override
    {
        // Must run before saved is put back, or the program's own creators would be destroyed.
        // What a test leaves in the map is destroyed here, so nothing else may own it.
        KCVsFactorySource::Instance()->DestroyCreators();
        Factory() = std::move(saved);
    }

    static Creators& Factory() { return KCVsFactorySource::Instance()->creators; }

    // The creator registered for a card.
    static Creator* Registered(int code)
    {
        // Registers only into an empty map, so a second call in the same test finds the creators
        // already there, with the strings they were given.
        if (Factory().empty()) {
            Tama::InitTamaDll();
        }
        return Factory().at(code);
    }

    // Create returns a plain pointer that the caller has to delete; the unique_ptr takes that
    // over.
    static std::unique_ptr<KCVsSourceCaptureSource> Build(Creator* creator)
    {
        KCVsSource* product = creator->Create();
        auto* source = dynamic_cast<KCVsSourceCaptureSource*>(product);
        EXPECT_NE(source, nullptr);
        return std::unique_ptr<KCVsSourceCaptureSource>(source);
    }

    Creators saved;
};

TEST_F(CreatorTest, EntryRegistersBothCardsAndLeavesOtherCodes)
{
    Creator other;
    Factory()[-1] = nullptr;
    Factory()[7] = &other;

    Tama::InitTamaDll();

    ASSERT_EQ(Factory().size(), 4u);
    EXPECT_EQ(Factory().at(-1), nullptr);
    EXPECT_EQ(Factory().at(7), &other);
    Factory().erase(-1);
    // The creator lives on the stack, so it has to leave the map before TearDown destroys what is
    // in it.
    Factory().erase(7);

    auto tamaro = Build(Factory().at(3));
    auto davuvuri = Build(Factory().at(4));
    const KCVsSource& first = *tamaro;
    const KCVsSource& second = *davuvuri;
    // typeid looks through a reference to the object's real class, so a plain
    // KCTamaVideoSourceTamaro under code 4 would be noticed.
    EXPECT_EQ(typeid(first), typeid(KCTamaVideoSourceTamaro));
    EXPECT_EQ(typeid(second), typeid(KCTamaVideoSourceTamaroDiligent));
    // A product's type code is the code its creator is registered under.
    EXPECT_EQ(tamaro->typeCode, 3);
    EXPECT_EQ(davuvuri->typeCode, 4);
}

TEST_F(CreatorTest, SecondEntryReplacesTheCreatorsWithoutDestroyingThem)
{
    Tama::InitTamaDll();
    // Copies the pointers, not the creators. Once the second registration has overwritten the
    // entries, this copy is the only way left to reach the first ones and delete them.
    const Creators first = Factory();
    first.at(3)->SetArg1(boost::any(std::string("first")));

    Tama::InitTamaDll();

    ASSERT_EQ(Factory().size(), 2u);
    EXPECT_NE(Factory().at(3), first.at(3));
    EXPECT_NE(Factory().at(4), first.at(4));
    // The first creators still work: nothing destroyed them. They are ours now.
    EXPECT_EQ(Build(first.at(3))->GetIdentifier(), "first");
    EXPECT_EQ(Build(Factory().at(3))->GetIdentifier(), "");
    for (auto& [code, creator] : first) {
        delete creator;
    }
}

TEST_F(CreatorTest, CreatorThatCannotBeMadeLeavesTheMapAsItWas)
{
    using TamaroCreator = of_internal::KCGenOfCreator1<KCVsSource, KCTamaVideoSourceTamaro, const std::string&>;
    // The size picks out the allocation, so TamaroCreator has to be the very type RegisterCreator
    // makes; with another size the failure could miss the creator.
    FailNextAllocationOf(sizeof(TamaroCreator));
    EXPECT_THROW((KCVsFactorySource::Instance()->RegisterCreator<KCTamaVideoSourceTamaro, const std::string&>(3)),
                 std::bad_alloc);
    // count looks without inserting, whereas operator[] would itself add the null entry being
    // looked for.
    EXPECT_EQ(Factory().count(3), 0u) << "no empty entry under the code";
}

TEST_F(CreatorTest, ProductsAreBuiltFromTheLastStringGiven)
{
    for (int code : {3, 4}) {
        Creator* creator = Registered(code);
        EXPECT_EQ(Build(creator)->GetIdentifier(), "") << "before any SetArg1";

        creator->SetArg1(boost::any(std::string("Tamaro Card 1")));
        auto one = Build(creator);
        auto two = Build(creator);
        EXPECT_NE(one, two);
        EXPECT_EQ(one->GetIdentifier(), "Tamaro Card 1");
        EXPECT_EQ(two->GetIdentifier(), "Tamaro Card 1");

        creator->SetArg1(boost::any(std::string("Tamaro Card 2")));
        EXPECT_EQ(Build(creator)->GetIdentifier(), "Tamaro Card 2");
        EXPECT_EQ(Build(creator)->typeCode, code);
    }
}

struct WrongArgument {
    const char* name;
    std::function<boost::any()> make;
};

class WrongArgumentTest : public CreatorTest, public testing::WithParamInterface<WrongArgument> {};

TEST_P(WrongArgumentTest, ThrowsBadAnyCastAndKeepsTheStoredString)
{
    Creator* creator = Registered(4);
    // Stored first, so that the check after the throw shows the old string was neither cleared nor
    // replaced.
    creator->SetArg1(boost::any(std::string("kept")));

    try {
        creator->SetArg1(GetParam().make());
        FAIL() << "no exception";
    } catch (const std::bad_cast& e) {
        EXPECT_STREQ(e.what(), kBadCast);
        EXPECT_NE(dynamic_cast<const boost::bad_any_cast*>(&e), nullptr);
        // The thrown object has both bases, as boost::throw_exception arranges; the cast goes
        // across from std::bad_cast to the unrelated boost::exception.
        EXPECT_NE(dynamic_cast<const boost::exception*>(&e), nullptr);
    }
    EXPECT_EQ(Build(creator)->GetIdentifier(), "kept");
}

// any_cast needs the exact stored type. A character pointer and a string view with a fitting text
// fail just like a number, as no conversion is tried.
INSTANTIATE_TEST_SUITE_P(
    Kinds, WrongArgumentTest,
    testing::Values(WrongArgument{"CharacterPointer", [] { return boost::any("Tamaro Card 1"); }},
                    WrongArgument{"WideString", [] { return boost::any(std::wstring(L"Tamaro Card 1")); }},
                    WrongArgument{"Empty", [] { return boost::any(); }},
                    WrongArgument{"Integer", [] { return boost::any(3); }},
                    WrongArgument{"Double", [] { return boost::any(1.5); }},
                    WrongArgument{"Character", [] { return boost::any('T'); }},
                    WrongArgument{"StringView", [] { return boost::any(std::string_view("Tamaro Card 1")); }}),
    [](const testing::TestParamInfo<WrongArgument>& info) { return info.param.name; });

TEST_F(CreatorTest, OtherArgumentsAreIgnored)
{
    Creator* creator = Registered(3);
    creator->SetArg1(boost::any(std::string("kept")));
    // Includes a std::string, the type SetArg1 accepts, to show that the position decides and not
    // the type.
    for (const boost::any& value : {boost::any(), boost::any(std::string("other")), boost::any(1.5)}) {
        creator->SetArg2(value);
        creator->SetArg3(value);
        creator->SetArg4(value);
    }
    EXPECT_EQ(Build(creator)->GetIdentifier(), "kept");
}

// The base class alone: its setters take these values without throwing, even an empty any, which
// the Davuvuri creator refuses in SetArg1.
TEST(CreatorBaseTest, BuildsNothingAndAcceptsAnything)
{
    Creator creator;
    creator.SetArg1(boost::any());
    creator.SetArg1(boost::any("text"));
    creator.SetArg4(boost::any(7));
    EXPECT_EQ(creator.Create(), nullptr);
}

} // namespace
