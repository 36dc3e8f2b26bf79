#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace order_intake {

// One order line as the clerk reviews it.
struct Row
{
    QString src;  // the source line as matched
    QString code; // item code
    QString name; // item name, as in the catalogue
    QString qty;  // quantity with a decimal comma; may be empty
    QString unit; // "ΚΙΒ" or "ΤΕΜ"
    int score = 0; // confidence, 0 to 100
    QString how;  // how the item was found
    // Filled from the catalogue by the application.
    std::optional<double> piecesPerBox;
    std::optional<double> pieces;
    std::optional<double> boxes;

    bool operator==(const Row &) const = default;

    // "src", "code", "name", "qty", "unit", "score", "how"; the totals are left out.
    QJsonObject toJson() const
    {
        return {{QStringLiteral("src"), src},   {QStringLiteral("code"), code},   {QStringLiteral("name"), name},
                {QStringLiteral("qty"), qty},   {QStringLiteral("unit"), unit},   {QStringLiteral("score"), score},
                {QStringLiteral("how"), how}};
    }
};

} // namespace order_intake
