// Raw mail messages as parseMessage reads them: MIME structure, header
// fields and their parameters, encoded words, transfer encodings, character
// sets; and the same bytes as an HTML body and as plain body text.
#include "order_intake/mail/attachment_collector.h"
#include "order_intake/mail/content.h"
#include "order_intake/mail/mime.h"
#include "platform/mail/encoded_words.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

class CountingCollector : public order_intake::AttachmentCollector
{
public:
    QCoro::Task<> add(std::optional<QString> name, QByteArray bytes) override
    {
        m_lines.append(name.value_or(QString()) + QString::number(bytes.size()));
        co_return;
    }
    QStringList lines() const override { return m_lines; }
    QStringList notes() const override { return m_lines; }

private:
    QStringList m_lines;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray raw(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    CountingCollector collector;
    const order_intake::MailRead read = QCoro::waitFor(order_intake::parseMessage(raw, collector));
    if (read.lines.size() > 400)
        std::abort();

    const QString text = QString::fromUtf8(raw);
    const QString html = order_intake::htmlToText(text);
    if (html.contains(u"\n\n"))
        std::abort();
    order_intake::bodyLines(text);
    platform::decodeEncodedWords(QStringView(text));
    return 0;
}
