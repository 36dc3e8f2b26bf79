#pragma once

#include "order_intake/mail/model.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <QCoro/QCoroTask>

// Reading a raw mail message into a MailRead.
namespace order_intake {

class AttachmentCollector;

// Reads one complete raw message (RFC 5322 with MIME): sender, subject, the
// body text (plain preferred to HTML), its lines, and every attachment handed
// to the collector in message order, one at a time. Never fails on the
// message's content: what cannot be read becomes a note. The collector must
// live until the task ends.
QCoro::Task<MailRead> parseMessage(QByteArray raw, AttachmentCollector &attachments);

} // namespace order_intake
