// The plug-in as a host meets it: a library that exports its entry and its two
// source classes and nothing else, and registers nothing until the entry runs.
#include "KCVsFactorySource.h"
#include "KCVsSourceCaptureSource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cxxabi.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#endif

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

namespace {

using Creator = of_internal::KCGenOfCreatorBase<KCVsSource>;

constexpr const char* kPlugin = TAMA_PLUGIN_FILE;
// The mangled form of Tama::InitTamaDll() with no parameters, which is the name to look up in the
// library's exports.
constexpr const char* kEntry = "_ZN4Tama11InitTamaDllEv";

// Readable form of a mangled name, or the name unchanged when it is not one. The demangler
// allocates its answer with malloc, hence the deleter; the returned string is built before that
// buffer is freed.
std::string Demangled(const char* name)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return status == 0 ? text.get() : name;
}

// A file that cannot be opened gives an empty vector, which the callers catch by comparing the
// size with that of the first header.
std::vector<char> Contents(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

#ifdef _WIN32
using Library = HMODULE;
Library Load(const char* file) { return LoadLibraryA(file); }
void* Symbol(Library library, const char* name) { return reinterpret_cast<void*>(GetProcAddress(library, name)); }
bool Unload(Library library) { return FreeLibrary(library) != 0; }
// To be called straight after the failure, as another API call may replace the thread's last
// error.
std::string LoadError() { return "error " + std::to_string(GetLastError()); }

// The names in the DLL's export table, demangled: the compiler's variants of
// one constructor or destructor read as one name.
std::set<std::string> ExportedNames(const char* path)
{
    // The file is read as bytes and not loaded, so addresses in it must be turned into file
    // offsets first.
    const std::vector<char> image = Contents(path);
    if (image.size() < sizeof(IMAGE_DOS_HEADER)) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    EXPECT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
    // The 32-bit header layout, which holds for the machine type checked on the next line.
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(image.data() + dos->e_lfanew);
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
    const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
    // Turns an address in the loaded image into a place in the file through the section that holds
    // it. With a section at address 0x2000 stored at offset 0x600, address 0x2010 is found at
    // 0x610.
    const auto at = [&](DWORD rva) {
        for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
            if (rva >= sections[i].VirtualAddress && rva < sections[i].VirtualAddress + sections[i].SizeOfRawData) {
                return image.data() + (rva - sections[i].VirtualAddress + sections[i].PointerToRawData);
            }
        }
        ADD_FAILURE() << "address outside the image: " << rva;
        // After the failure is noted, the start of the image still gives the caller a pointer that
        // can be read.
        return image.data();
    };
    const auto& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(at(directory.VirtualAddress));
    const auto* names = reinterpret_cast<const DWORD*>(at(exports->AddressOfNames));
    std::set<std::string> demangled;
    // Counts names, not functions: something exported by ordinal alone would not show up here.
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        demangled.insert(Demangled(at(names[i])));
    }
    return demangled;
}
#else
using Library = void*;
// RTLD_NOW makes an unresolved symbol fail the load itself instead of a later call. RTLD_LOCAL
// keeps the plug-in's names out of the lookup of other libraries.
Library Load(const char* file) { return dlopen(file, RTLD_NOW | RTLD_LOCAL); }
void* Symbol(Library library, const char* name) { return dlsym(library, name); }
bool Unload(Library library) { return dlclose(library) == 0; }
std::string LoadError() { return dlerror(); }

// The names the library defines in its dynamic symbol table, demangled: the
// compiler's variants of one constructor or destructor read as one name.
std::set<std::string> ExportedNames(const char* path)
{
    const std::vector<char> image = Contents(path);
    if (image.size() < sizeof(ElfW(Ehdr))) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(image.data());
    EXPECT_EQ(std::memcmp(header->e_ident, ELFMAG, SELFMAG), 0);
    const auto* sections = reinterpret_cast<const ElfW(Shdr)*>(image.data() + header->e_shoff);

    std::set<std::string> names;
    for (int i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNSYM) {
            continue;
        }
        // A symbol table's sh_link is the index of the section with its names; st_name is an
        // offset into that.
        const char* strings = image.data() + sections[sections[i].sh_link].sh_offset;
        const auto* symbols = reinterpret_cast<const ElfW(Sym)*>(image.data() + sections[i].sh_offset);
        for (std::size_t s = 0; s < sections[i].sh_size / sizeof(ElfW(Sym)); ++s) {
            // An undefined symbol is one the library imports, and name offset 0 means no name.
            if (symbols[s].st_shndx != SHN_UNDEF && symbols[s].st_name != 0) {
                names.insert(Demangled(strings + symbols[s].st_name));
            }
        }
    }
    return names;
}
#endif

std::set<std::string> ExpectedExports()
{
    // Taken from the type itself, because std::string is an alias: the exported constructors are
    // demangled with the full template name, which differs between standard libraries.
    const std::string string = Demangled(typeid(std::string).name());
    std::set<std::string> names = {"Tama::InitTamaDll()"};
    // Seven names for each card, so 15 with the entry; the name added below for ELF makes that 17.
    for (const std::string card : {"KCTamaVideoSourceTamaro", "KCTamaVideoSourceTamaroDiligent"}) {
        names.insert({card + "::" + card + "(" + string + " const&)", card + "::" + card + "(" + card + " const&)",
                      card + "::~" + card + "()", card + "::operator=(" + card + " const&)",
                      card + "::GetConfiguration()", "vtable for " + card, "typeinfo for " + card});
#ifndef _WIN32
        // ELF exports the type's name apart; a DLL keeps it inside.
        names.insert("typeinfo name for " + card);
#endif
    }
    return names;
}

// The sets must be equal, so an export too many fails as a missing one does.
TEST(ExportTest, ExportsTheEntryAndTheTwoSourceClassesOnly) { EXPECT_EQ(ExportedNames(kPlugin), ExpectedExports()); }

TEST(ExportTest, LoadingAndUnloadingWithoutTheEntryLeavesTheFactoryUntouched)
{
    auto& creators = KCVsFactorySource::Instance()->creators;
    Creator existing;
    // An entry under a code that the plug-in's entry registers too, so an overwrite would show as
    // well as an addition.
    creators[3] = &existing;
    const auto before = creators;

    Library library = Load(kPlugin);
    ASSERT_NE(library, nullptr) << LoadError();
    EXPECT_EQ(creators, before);
    EXPECT_TRUE(Unload(library));
    EXPECT_EQ(creators, before);
    // Drops the pointer to the local creator before it goes out of scope; clearing the map does
    // not delete it.
    creators.clear();
}

#ifdef _WIN32
TEST(ExportTest, EntryPointAgreesToEveryNotificationAndRegistersNothing)
{
    auto& creators = KCVsFactorySource::Instance()->creators;
    const auto before = creators;
    // Process attach: an entry point that said no would fail the load.
    HMODULE library = LoadLibraryA(kPlugin);
    ASSERT_NE(library, nullptr) << LoadError();

    // The loader ignores the answer to thread notifications; ask the entry point itself.
    const auto* base = reinterpret_cast<const BYTE*>(library);
    const auto* nt =
        reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    using EntryPoint = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);
    // In a loaded image the address of the entry point is simply added to the base, without the
    // section lookup that a file needs.
    const auto entryPoint = reinterpret_cast<EntryPoint>(base + nt->OptionalHeader.AddressOfEntryPoint);
    EXPECT_EQ(entryPoint(library, DLL_THREAD_ATTACH, nullptr), TRUE);
    EXPECT_EQ(entryPoint(library, DLL_THREAD_DETACH, nullptr), TRUE);
    // A thread that starts and ends makes the loader send its own notifications as well.
    std::thread([] {}).join();

    EXPECT_EQ(creators, before);
    EXPECT_TRUE(Unload(library));
    EXPECT_EQ(creators, before);
}
#endif

TEST(ExportTest, HostFindsTheEntryByItsDecoratedNameAndItRegistersBothCards)
{
    Library library = Load(kPlugin);
    ASSERT_NE(library, nullptr) << LoadError();
    // The plain name must not be found: the entry is exported under its decorated name alone.
    EXPECT_EQ(Symbol(library, "InitTamaDll"), nullptr);
    auto* entry = reinterpret_cast<void (*)()>(Symbol(library, kEntry));
    ASSERT_NE(entry, nullptr) << LoadError();

    entry();

    auto& creators = KCVsFactorySource::Instance()->creators;
    // Exactly these two keys, so tests that ran earlier in the process must have left the map
    // empty.
    EXPECT_THAT(creators, testing::ElementsAre(testing::Key(3), testing::Key(4)));
    for (auto& [code, creator] : creators) {
        creator->SetArg1(boost::any(std::string("Tamaro Card 1")));
        // Destroyed at the end of each turn, while the library holding its code is still loaded.
        std::unique_ptr<KCVsSource> product(creator->Create());
        // The cast works across the library boundary because the class's type information is
        // exported.
        auto* source = dynamic_cast<KCVsSourceCaptureSource*>(product.get());
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->typeCode, code);
        EXPECT_EQ(source->GetIdentifier(), "Tamaro Card 1");
    }
    // The host owns what is in the map; the creators' code goes with the library.
    KCVsFactorySource::Instance()->DestroyCreators();
    EXPECT_TRUE(Unload(library));
}

} // namespace
