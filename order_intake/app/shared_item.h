#pragma once

#include <QString>

namespace order_intake {

// One item shared into the application from another app.
struct SharedItem
{
    QString kind;     // "text", "url", "image", or another kind of the sending app
    QString value;    // the text for "text" and "url", else the path of a file
    QString mimeType; // "" when the sending app gives none
};

} // namespace order_intake
