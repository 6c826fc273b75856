/*
 * Reaches the plug-in in two separate ways: through the dynamic loader to load it, and as plain
 * bytes on disk to list its exports. ExportedNames therefore needs no loaded library, and its
 * pointers all lead into one byte buffer that lives until it returns.
 */
#include "PluginImage.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstring>

const bool kTypeNamesApart = true;

// RTLD_NOW resolves every symbol here, so a missing one fails the load and not some later call.
Library Load(const char* file) { return dlopen(file, RTLD_NOW | RTLD_LOCAL); }
void* Symbol(Library library, const char* name) { return dlsym(library, name); }
bool Unload(Library library) { return dlclose(library) == 0; }
std::string LoadError() { return dlerror(); }

// The names the library defines in its dynamic symbol table.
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
        // A symbol table's sh_link is the section index of its string table.
        const char* strings = image.data() + sections[sections[i].sh_link].sh_offset;
        const auto* symbols = reinterpret_cast<const ElfW(Sym)*>(image.data() + sections[i].sh_offset);
        for (std::size_t s = 0; s < sections[i].sh_size / sizeof(ElfW(Sym)); ++s) {
            // Undefined symbols are the library's imports.
            if (symbols[s].st_shndx != SHN_UNDEF && symbols[s].st_name != 0) {
                names.insert(Demangled(strings + symbols[s].st_name));
            }
        }
    }
    return names;
}
