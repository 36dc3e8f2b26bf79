#pragma once

#include "order_intake/mail/pdf_reader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

// The text lines of a PDF and pictures of its first pages (pdf_reader.h says
// how they are read). A PDF is outside input, and PDFium unpacks a page's
// content whole: on Unix the PDF is read by the PDF reader program
// ("tallibo-pdf") in a process of its own, within limits of memory, time and
// output; on Windows in this process, on the thread pool. A PDF that does not
// open fails with FormatError "το PDF δεν ανοίγει"; one that needs more than
// the limits with FormatError "το PDF είναι πολύ μεγάλο ή πολύπλοκο για
// ανάγνωση" or "η ανάγνωση του PDF αργεί υπερβολικά".
namespace order_intake {

// Where and within what a PDF is read.
struct PdfSandbox
{
    // The PDF reader program: TALLIBO_PDF_HELPER when set (the tests name
    // their build's), else "tallibo-pdf" beside this program; empty on Windows,
    // where the PDF is read in this process.
    static QString defaultProgram();

    QString program = defaultProgram(); // empty: read in this process, without limits
    qint64 memoryBytes = 512LL << 20;   // its address space
    int cpuSeconds = 15;                // the processor time it may use, whatever the machine's load
    int millis = 120000;                // then it is stopped all the same
    qint64 outputBytes = 32LL << 20;    // the lines or pictures it gives
};

// Read in the default sandbox. (Not a default argument: g++ 12 destroys a
// defaulted argument of a coroutine called in a co_await twice.)
QCoro::Task<PdfLines> pdfLines(QByteArray bytes, double yTol = 3, double xTol = 3);
QCoro::Task<PdfLines> pdfLines(QByteArray bytes, double yTol, double xTol, PdfSandbox sandbox);

QCoro::Task<QList<QByteArray>> pdfImages(QByteArray bytes);
QCoro::Task<QList<QByteArray>> pdfImages(QByteArray bytes, PdfSandbox sandbox);

} // namespace order_intake
