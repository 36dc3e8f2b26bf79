#pragma once

#include <QString>
#include <QStringList>

namespace order_intake {

// What the transcription of an order photo or scanned page gives.
struct Transcription
{
    QString customer;  // "" when the page names no customer
    QStringList lines; // the order lines, in order

    bool operator==(const Transcription &) const = default;
};

} // namespace order_intake
