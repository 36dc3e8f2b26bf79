// IMAP server responses as the client reads them: literal framing, the
// response grammar, and the FETCH, ENVELOPE, BODYSTRUCTURE and LIST data
// (with their encoded words, dates and mailbox names) built from it.
#include "platform/mail/imap_data.h"
#include "platform/mail/imap_response.h"
#include "platform/mail/mail_error.h"

#include <cstddef>
#include <cstdint>

namespace {

void useValues(const QList<platform::ImapValue> &values)
{
    for (const platform::ImapValue &value : values) {
        platform::ImapMessage message;
        platform::mergeFetchItems(value, message);
        platform::parseEnvelope(value);
        platform::parseBodyStructure(value).containsDisposition("attachment");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        const qsizetype lineEnd = input.indexOf('\n');
        platform::trailingLiteralSize(lineEnd < 0 ? input : input.first(lineEnd + 1));
    } catch (const platform::ImapSyntaxError &) {
    }
    try {
        const platform::ImapResponse response = platform::parseImapResponse(input);
        useValues(response.values);
        for (const platform::ImapValue &value : response.values)
            useValues(value.items);
        platform::parseListResponse(response);
    } catch (const platform::ImapSyntaxError &) {
    }
    return 0;
}
