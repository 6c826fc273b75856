// The plug-in's file as each system loads it and lists its exports
// (PluginImageWin32.cpp, PluginImagePosix.cpp).
#pragma once

#include <cxxabi.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

// As the test program finds it: beside the program on Windows, as a host's
// plug-in folder would hold it.
constexpr const char* kPlugin = TAMA_PLUGIN_FILE;

using Library = void*;
Library Load(const char* file);
void* Symbol(Library library, const char* name);
bool Unload(Library library);
std::string LoadError();

// The names the library exports, demangled: the compiler's variants of one
// constructor or destructor read as one name.
std::set<std::string> ExportedNames(const char* path);

// Whether the export table names a type's name apart from its type
// information: ELF does; a DLL keeps it inside.
extern const bool kTypeNamesApart;

inline std::string Demangled(const char* name)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return status == 0 ? text.get() : name;
}

inline std::vector<char> Contents(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}
