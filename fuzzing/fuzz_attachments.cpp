// Attachment bytes as the collector reads them: as a CSV file and as a PDF
// (text lines; a PDF without text goes to the missing transcription hook).
#include "order_intake/mail/attachments.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    order_intake::Attachments attachments;
    QCoro::waitFor(attachments.add(QStringLiteral("order.csv"), bytes));
    QCoro::waitFor(attachments.add(QStringLiteral("order.pdf"), bytes));
    if (attachments.notes().size() > 2)
        std::abort();
    return 0;
}
