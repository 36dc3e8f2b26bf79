#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

// Reading a PDF in this process with Qt PDF (PDFium): what pdfLines and
// pdfImages (pdf_text.h) give, for the PDF reader program and for systems that
// read PDF files in process. A PDF that does not open (damaged, not a PDF,
// protected by a password) fails with FormatError "το PDF δεν ανοίγει".
namespace order_intake {

// How far the text of one PDF is read. Qt PDF loads the whole page again for
// every lookup of text boxes, so the lookups of a page stop once they have
// loaded pdfPageWork characters in all (the first reading of a page is free).
// An order of pdfLinePages dense pages is read whole.
inline constexpr int pdfLinePages = 20;
inline constexpr qint64 pdfPageWork = 1'000'000;

// The text lines of a PDF, and whether its text was cut: it has more than
// pdfLinePages pages, or a page needed more than its work.
struct PdfLines
{
    QStringList lines;
    bool cut = false;

    bool operator==(const PdfLines &) const = default;
};

// The text lines of every page (at most pdfLinePages), pages in order, lines
// top to bottom. Text is placed by its ink; text whose ink lies within yTol
// points of the base line of the text before it, or shares most of its height
// with it, joins its line. A line is ordered left to right, with one space
// where the gap between two inks is more than xTol points (white space drawn
// within one text object stays, made one space). Lines are trimmed and empty
// ones dropped.
PdfLines readPdfLines(const QByteArray &bytes, double yTol, double xTol);

// JPEG pictures (quality 90) of the first five pages at most, the longer side
// 1600 pixels, on white, without annotations. Throws AppError when a page does
// not become a picture.
QList<QByteArray> readPdfImages(const QByteArray &bytes);

} // namespace order_intake
