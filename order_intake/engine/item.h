#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace order_intake {

// One catalogue row of the ERP's item export.
struct Item
{
    QString code; // trimmed, never empty
    QString name;
    QString aux;
    QString factory;
    QString barcode;
    QString supplier;
    bool active = true;
    std::optional<double> perBox; // pieces per box

    // Derived texts, filled when the catalogue is built.
    QString nname; // the name in one script per word
    QString cname; // the canonical form of nname
    QString hay;   // what search looks in: nname, cname and the codes
};

// Items have identity: two rows with equal fields are two items.
using ItemPtr = std::shared_ptr<const Item>;

} // namespace order_intake
