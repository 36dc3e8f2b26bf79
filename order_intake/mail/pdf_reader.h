#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

// Reading a PDF in this process with Qt PDF (PDFium): what pdfLines and
// pdfImages (pdf_text.h) give, for the PDF reader program and for systems that
// read PDF files in process. A PDF that does not open (damaged, not a PDF,
// protected by a password) fails with FormatError "το PDF δεν ανοίγει".
namespace order_intake {

// How far the text of one PDF is read. Qt PDF loads the page again for every
// character lookup, so a page of many text objects makes each lookup slow: the
// lookups stop at a count and at a time, whichever comes first.
inline constexpr int pdfLinePages = 20;
inline constexpr int pdfLineLookups = 3000;
inline constexpr int pdfLineMillis = 2000;

// The text lines of every page (at most pdfLinePages, and as far as the
// lookups reach), pages in order, lines top to bottom. Text whose base line
// lies within yTol points of the text before it joins its line; a line is
// ordered left to right, with one space where the PDF has a space character or
// where the gap is more than xTol points. Lines are trimmed and empty ones
// dropped.
QStringList readPdfLines(const QByteArray &bytes, double yTol, double xTol);

// JPEG pictures (quality 90) of the first five pages at most, the longer side
// 1600 pixels, on white, without annotations. Throws AppError when a page does
// not become a picture.
QList<QByteArray> readPdfImages(const QByteArray &bytes);

} // namespace order_intake
