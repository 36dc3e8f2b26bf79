#pragma once

#include "order_intake/engine/transcription.h"
#include "order_intake/mail/attachment_collector.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// Attachments of a message as text lines: spreadsheets and CSV files one line
// per row, PDF files their text lines, pictures and scanned PDFs through the
// transcription hook.
namespace order_intake {

// Transcribes picture or PDF bytes (with the file name) into a Transcription.
using OcrHook = std::function<QCoro::Task<Transcription>(QByteArray bytes, QString fileName)>;

// The process-wide transcription hook, empty while reading handwriting with AI
// is off. Set and cleared on the UI thread.
OcrHook &ocrHook();

// Attachments larger than this are not read.
inline constexpr qsizetype maxAttachmentBytes = 30 * 1024 * 1024;

// Reads the attachments of one message; takes the hook as it is when made.
class Attachments final : public AttachmentCollector
{
public:
    Attachments();

    QCoro::Task<> add(std::optional<QString> name, QByteArray bytes) override;
    QStringList lines() const override;
    QStringList notes() const override;

private:
    // Hands the bytes to the hook and notes the outcome.
    QCoro::Task<> ocr(QString name, QByteArray bytes);
    // Reads a table or PDF into the lines; a failure becomes a note.
    QCoro::Task<> readDocument(QString name, QString extension, QByteArray bytes);

    int m_count = 0;
    QStringList m_lines;
    QStringList m_notes;
    const OcrHook m_ocr;
};

// The rows of a ".csv", ".xlsx" or ".xlsm" file as lines, cells joined by
// " | ", the application's own order sheet rewritten (talliboRows). Fails with
// FormatError for ".xls" and for a file that cannot be read.
QStringList tableLines(const QByteArray &bytes, QStringView extension);

// Rewrites the rows under the header "Κωδικός | Όνομα | Τεμάχια | Κιβώτια"
// (dropped) as the code and the pieces ("τεμ") or boxes ("κιβ").
QStringList talliboRows(const QStringList &lines);

} // namespace order_intake
