#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace order_intake {

// Reads the attachments of one message, one at a time, into text lines for
// the matching engine and short notes for the order screen.
class AttachmentCollector
{
public:
    virtual ~AttachmentCollector() = default;

    // Reads one attachment; a missing name is passed as nullopt. Never fails.
    virtual QCoro::Task<> add(std::optional<QString> name, QByteArray bytes) = 0;
    // The lines of every attachment added so far, in their order.
    virtual QStringList lines() const = 0;
    // One note per attachment that was not read, read by AI or failed.
    virtual QStringList notes() const = 0;
};

} // namespace order_intake
