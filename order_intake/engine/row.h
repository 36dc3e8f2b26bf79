#pragma once

#include <QJsonObject>
#include <QString>

#include <atomic>
#include <optional>

namespace order_intake {

// Which row a row is, whatever its values: a copy keeps the key, a row made
// anew (a new match, a row added) gets a key of its own. Screens hold a row by
// its key. It takes no part in comparing rows, which compares their values.
class RowKey
{
public:
    RowKey()
        : m_value(s_next.fetch_add(1, std::memory_order_relaxed))
    {
    }

    bool sameRow(const RowKey &other) const { return m_value == other.m_value; }
    friend bool operator==(const RowKey &, const RowKey &) { return true; }

private:
    static inline std::atomic<quint64> s_next{1};
    quint64 m_value;
};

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
    RowKey key;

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
