/*
 * Wraps the Windows loader calls and, apart from them, parses the DLL's file from disk to list its
 * exports. The file is not mapped as the loader would map it, so each address taken from the
 * headers goes through a section lookup before it is read.
 */
#include "PluginImage.h"

#include <gtest/gtest.h>

#include <windows.h>

const bool kTypeNamesApart = false;

Library Load(const char* file) { return LoadLibraryA(file); }
void* Symbol(Library library, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
bool Unload(Library library) { return FreeLibrary(static_cast<HMODULE>(library)) != 0; }
// Call it straight after the failure, since a later system call may replace the error code.
std::string LoadError() { return "error " + std::to_string(GetLastError()); }

// The DLL's export table.
std::set<std::string> ExportedNames(const char* path)
{
    const std::vector<char> image = Contents(path);
    if (image.size() < sizeof(IMAGE_DOS_HEADER)) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    EXPECT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(image.data() + dos->e_lfanew);
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
    const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
    // Turns an address relative to the loaded image into a place in the file. With a section at
    // address 0x2000 and file offset 0x600, 0x2010 becomes 0x610.
    const auto at = [&](DWORD rva) {
        for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
            if (rva >= sections[i].VirtualAddress && rva < sections[i].VirtualAddress + sections[i].SizeOfRawData) {
                return image.data() + (rva - sections[i].VirtualAddress + sections[i].PointerToRawData);
            }
        }
        ADD_FAILURE() << "address outside the image: " << rva;
        return image.data();
    };
    const auto& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(at(directory.VirtualAddress));
    const auto* names = reinterpret_cast<const DWORD*>(at(exports->AddressOfNames));
    std::set<std::string> demangled;
    // Counts names, so exports by ordinal alone are not listed.
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        demangled.insert(Demangled(at(names[i])));
    }
    return demangled;
}
