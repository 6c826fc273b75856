/*
 * Substitutes one argument into a string in place; "%s-%s" with "a" becomes "a-%s".
 */
#include "kstringutil.h"

std::string* kstringutil::formatinplace(std::string* text, const std::string& argument)
{
    const auto at = text->find("%s");
    if (at != std::string::npos) {
        text->replace(at, 2, argument);
    }
    return text;
}
