#pragma once

#include <span>
#include <string_view>

namespace order_intake {

// One named character reference: its name without "&" (with its ";", except
// for the legacy names that are also read without one) and its characters.
struct HtmlEntity
{
    std::u16string_view name;
    std::u16string_view text;
};

// The named character references whose characters lie in the BMP, sorted by name.
std::span<const HtmlEntity> htmlEntities();

} // namespace order_intake
