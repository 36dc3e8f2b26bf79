#include "prospecting/core/app_palette.h"

using namespace Qt::StringLiterals;

namespace prospecting {

QString appPaletteName(AppPalette palette)
{
    switch (palette) {
    case AppPalette::indigo: return u"indigo"_s;
    case AppPalette::sunset: return u"sunset"_s;
    case AppPalette::blue: return u"blue"_s;
    case AppPalette::ocean: break;
    }
    return u"ocean"_s;
}

AppPalette parseAppPalette(const QString &name)
{
    for (const AppPalette palette : {AppPalette::indigo, AppPalette::sunset, AppPalette::blue}) {
        if (name == appPaletteName(palette))
            return palette;
    }
    return AppPalette::ocean;
}

} // namespace prospecting
