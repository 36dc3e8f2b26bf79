// Attachment bytes as the collector reads a CSV file, and as the PDF reader
// reads a PDF's text lines (in this process: the collector hands PDF files to
// the PDF reader program).
#include "order_intake/mail/attachments.h"
#include "order_intake/mail/pdf_reader.h"
#include "platform/errors/app_error.h"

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
    if (attachments.notes().size() > 1)
        std::abort();
    try {
        order_intake::readPdfLines(bytes, 3, 3);
    } catch (const platform::AppError &) {
    }
    return 0;
}
