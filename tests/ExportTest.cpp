// The plug-in as a host meets it: a library that exports its entry and its two
// source classes and nothing else, and registers nothing until the entry runs.
#include "KCGenOfCreatorBase.h"
#include "KCVsFactorySource.h"
#include "KCVsSourceCaptureSource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using Creator = of_internal::KCGenOfCreatorBase<KCVsSource>;

constexpr const char* kPlugin = TAMA_PLUGIN_FILE;
constexpr const char* kEntry = "_ZN4Tama11InitTamaDllEv";

std::string Demangled(const char* name)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return status == 0 ? text.get() : name;
}

// The names the library defines in its dynamic symbol table, demangled: the
// compiler's variants of one constructor or destructor read as one name.
std::set<std::string> DefinedDynamicSymbols(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_GT(image.size(), sizeof(ElfW(Ehdr)));
    const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(image.data());
    EXPECT_EQ(std::memcmp(header->e_ident, ELFMAG, SELFMAG), 0);
    const auto* sections = reinterpret_cast<const ElfW(Shdr)*>(image.data() + header->e_shoff);

    std::set<std::string> names;
    for (int i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNSYM) {
            continue;
        }
        const char* strings = image.data() + sections[sections[i].sh_link].sh_offset;
        const auto* symbols = reinterpret_cast<const ElfW(Sym)*>(image.data() + sections[i].sh_offset);
        for (std::size_t s = 0; s < sections[i].sh_size / sizeof(ElfW(Sym)); ++s) {
            if (symbols[s].st_shndx != SHN_UNDEF && symbols[s].st_name != 0) {
                names.insert(Demangled(strings + symbols[s].st_name));
            }
        }
    }
    return names;
}

std::set<std::string> ExpectedExports()
{
    const std::string string = Demangled(typeid(std::string).name());
    std::set<std::string> names = {"Tama::InitTamaDll()"};
    for (const std::string card : {"KCTamaVideoSourceTamaro", "KCTamaVideoSourceTamaroDiligent"}) {
        names.insert({card + "::" + card + "(" + string + " const&)", card + "::" + card + "(" + card + " const&)",
                      card + "::~" + card + "()", card + "::operator=(" + card + " const&)",
                      card + "::GetConfiguration()", "vtable for " + card, "typeinfo for " + card,
                      "typeinfo name for " + card});
    }
    return names;
}

TEST(ExportTest, ExportsTheEntryAndTheTwoSourceClassesOnly)
{
    EXPECT_EQ(DefinedDynamicSymbols(kPlugin), ExpectedExports());
}

TEST(ExportTest, LoadingAndUnloadingWithoutTheEntryLeavesTheFactoryUntouched)
{
    auto& creators = KCVsFactorySource::Instance()->creators;
    Creator existing;
    creators[3] = &existing;
    const auto before = creators;

    void* library = dlopen(kPlugin, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_EQ(creators, before);
    EXPECT_EQ(dlclose(library), 0);
    EXPECT_EQ(creators, before);
    creators.clear();
}

TEST(ExportTest, HostFindsTheEntryByItsDecoratedNameAndItRegistersBothCards)
{
    void* library = dlopen(kPlugin, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_EQ(dlsym(library, "InitTamaDll"), nullptr);
    auto* entry = reinterpret_cast<void (*)()>(dlsym(library, kEntry));
    ASSERT_NE(entry, nullptr) << dlerror();

    entry();

    auto& creators = KCVsFactorySource::Instance()->creators;
    EXPECT_THAT(creators, testing::ElementsAre(testing::Key(3), testing::Key(4)));
    for (auto& [code, creator] : creators) {
        creator->SetArg1(boost::any(std::string("Tamaro Card 1")));
        std::unique_ptr<KCVsSource> product(creator->Create());
        auto* source = dynamic_cast<KCVsSourceCaptureSource*>(product.get());
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->typeCode, code);
        EXPECT_EQ(source->GetIdentifier(), "Tamaro Card 1");
    }
    // The host owns what is in the map; the creators' code goes with the library.
    for (auto& [code, creator] : creators) {
        delete creator;
    }
    creators.clear();
    EXPECT_EQ(dlclose(library), 0);
}

} // namespace
