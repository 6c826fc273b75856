#pragma once

#include "KCGenExport.h"

#include <string>

class KCGEN_API kstringutil {
public:
    // Puts the argument in place of the first "%s" of the text, taken as
    // plain text: nothing else in either string is interpreted. Returns text.
    static std::string* formatinplace(std::string* text, const std::string& argument);
};
