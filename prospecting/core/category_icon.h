#pragma once

#include <QString>

namespace prospecting {

// The Material icon name of a business category, from its name and the name
// of its section (either may be empty). Depends on its arguments alone.
QString categoryIcon(const QString &category, const QString &section);

} // namespace prospecting
