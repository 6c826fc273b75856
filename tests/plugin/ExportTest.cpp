// The plug-in as a host meets it: a library that exports its entry and its two
// source classes and nothing else, and registers nothing until the entry runs.
#include "KCVsFactorySource.h"
#include "KCVsSourceCaptureSource.h"
#include "PluginImage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <typeinfo>

namespace {

using Creator = of_internal::KCGenOfCreatorBase<KCVsSource>;

// The Itanium C++ ABI's mangled form of Tama::InitTamaDll(), which the symbol lookup needs letter
// for letter.
constexpr const char* kEntry = "_ZN4Tama11InitTamaDllEv";

std::set<std::string> ExpectedExports()
{
    // Standard libraries spell the full name of std::string differently, so it is taken from the
    // running build.
    const std::string string = Demangled(typeid(std::string).name());
    // A set, because one constructor or destructor can have several symbols that demangle to the
    // same text.
    std::set<std::string> names = {"Tama::InitTamaDll()"};
    for (const std::string card : {"KCTamaVideoSourceTamaro", "KCTamaVideoSourceTamaroDiligent"}) {
        names.insert({card + "::" + card + "(" + string + " const&)", card + "::" + card + "(" + card + " const&)",
                      card + "::~" + card + "()", card + "::operator=(" + card + " const&)",
                      card + "::GetConfiguration()", "vtable for " + card, "typeinfo for " + card});
        if (kTypeNamesApart) {
            names.insert("typeinfo name for " + card);
        }
    }
    return names;
}

TEST(ExportTest, ExportsTheEntryAndTheTwoSourceClassesOnly) { EXPECT_EQ(ExportedNames(kPlugin), ExpectedExports()); }

TEST(ExportTest, LoadingAndUnloadingWithoutTheEntryLeavesTheFactoryUntouched)
{
    auto& creators = KCVsFactorySource::Instance()->creators;
    Creator existing;
    // Takes code 3, which the entry also registers, so a registration made merely by loading would
    // show as a changed map.
    creators[3] = &existing;
    const auto before = creators;

    Library library = Load(kPlugin);
    ASSERT_NE(library, nullptr) << LoadError();
    EXPECT_EQ(creators, before);
    EXPECT_TRUE(Unload(library));
    EXPECT_EQ(creators, before);
    // The map points at a local object, so it must be emptied before that object goes out of
    // scope.
    creators.clear();
}

TEST(ExportTest, HostFindsTheEntryByItsDecoratedNameAndItRegistersBothCards)
{
    Library library = Load(kPlugin);
    ASSERT_NE(library, nullptr) << LoadError();
    // The plain name must not resolve: the entry has C++ linkage.
    EXPECT_EQ(Symbol(library, "InitTamaDll"), nullptr);
    auto* entry = reinterpret_cast<void (*)()>(Symbol(library, kEntry));
    ASSERT_NE(entry, nullptr) << LoadError();

    entry();

    auto& creators = KCVsFactorySource::Instance()->creators;
    EXPECT_THAT(creators, testing::ElementsAre(testing::Key(3), testing::Key(4)));
    for (auto& [code, creator] : creators) {
        // The string is built explicitly because boost::any keeps the exact type; a bare literal
        // would be stored as a character pointer.
        creator->SetArg1(boost::any(std::string("Tamaro Card 1")));
        // Destroyed at the end of each round, while the library holding its code is still loaded.
        std::unique_ptr<KCVsSource> product(creator->Create());
        auto* source = dynamic_cast<KCVsSourceCaptureSource*>(product.get());
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->typeCode, code);
        EXPECT_EQ(source->GetIdentifier(), "Tamaro Card 1");
    }
    // The host owns what is in the map; the creators' code goes with the library.
    KCVsFactorySource::Instance()->DestroyCreators();
    // Safe to do only once products and creators are gone, since their destructors live in the
    // library.
    EXPECT_TRUE(Unload(library));
}

} // namespace
