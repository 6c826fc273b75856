// Items as the probe's sentences name them: "a", "a or b", "a, b or c".
#pragma once

#include <cstddef>
#include <iterator>
#include <string>

// textOf(item) gives each item's text.
template <class Items, class TextOf>
std::string OrList(const Items& items, TextOf textOf)
{
    std::string list;
    const std::size_t count = std::size(items);
    std::size_t i = 0;
    for (const auto& item : items) {
        list += (i == 0 ? "" : i + 1 == count ? " or " : ", ") + std::string(textOf(item));
        ++i;
    }
    return list;
}
