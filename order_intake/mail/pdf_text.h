#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <QCoro/QCoroTask>

// The text lines of a PDF and pictures of its first pages, read with Qt PDF
// (PDFium) on the thread pool. A PDF that does not open (damaged, not a PDF,
// protected by a password) fails with FormatError "το PDF δεν ανοίγει".
namespace order_intake {

// Pages and character lookups at most for one PDF in pdfLines (each lookup
// loads its page again); a PDF is outside input.
inline constexpr int pdfLinePages = 20;
inline constexpr int pdfLineLookups = 3000;

// The text lines of every page (at most pdfLinePages, and as far as
// pdfLineLookups reach), pages in order, lines top to bottom. Text whose base
// line lies within yTol points of the text before it joins its line; a line
// is ordered left to right, with one space where the PDF has a space
// character or where the gap is more than xTol points. Lines are trimmed and
// empty ones dropped.
QCoro::Task<QStringList> pdfLines(QByteArray bytes, double yTol = 3, double xTol = 3);

// JPEG pictures (quality 90) of the first five pages at most, the longer side
// 1600 pixels, on white, without annotations.
QCoro::Task<QList<QByteArray>> pdfImages(QByteArray bytes);

} // namespace order_intake
