#pragma once

// Small PDF files written by hand for tests: exact text positions in the
// standard Helvetica font (WinAnsi), any page size, and a file locked by a
// user password that nothing opens. Header-only.

#include <QByteArray>
#include <QList>

namespace test_support {

struct PdfPage
{
    QByteArray content; // the page's content stream ("BT /F1 10 Tf 50 700 Td (A) Tj ET")
    double width = 595.28;
    double height = 841.89;
    QByteArray streamEntries = {}; // more entries of the content stream's dictionary ("/Filter /FlateDecode")
};

// A PDF of the pages; with passwordLocked, a standard security handler whose
// user password is unknown, so the file does not open without it.
inline QByteArray handMadePdf(const QList<PdfPage> &pages, bool passwordLocked = false)
{
    QList<QByteArray> objects;
    objects.append("<< /Type /Catalog /Pages 2 0 R >>");
    QByteArray kids;
    for (int i = 0; i < pages.size(); ++i)
        kids += QByteArray::number(4 + 2 * i) + " 0 R ";
    objects.append("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>");
    objects.append("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (int i = 0; i < pages.size(); ++i) {
        const PdfPage &page = pages[i];
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(page.width) + " "
                       + QByteArray::number(page.height) + "] /Resources << /Font << /F1 3 0 R >> >> /Contents "
                       + QByteArray::number(5 + 2 * i) + " 0 R >>");
        objects.append("<< /Length " + QByteArray::number(page.content.size()) + " " + page.streamEntries
                       + " >>\nstream\n" + page.content + "\nendstream");
    }
    QByteArray trailerExtra;
    if (passwordLocked) {
        objects.append("<< /Filter /Standard /V 1 /R 2 /P -4 /O <" + QByteArray(32, 'a').toHex() + "> /U <"
                       + QByteArray(32, 'b').toHex() + "> >>");
        trailerExtra = " /Encrypt " + QByteArray::number(objects.size()) + " 0 R /ID [<" + QByteArray(16, 'c').toHex()
            + "> <" + QByteArray(16, 'c').toHex() + ">]";
    }
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R" + trailerExtra
        + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// One line of Helvetica text at (x, y) in PDF coordinates (origin bottom left).
inline QByteArray pdfText(double x, double y, const QByteArray &text, double size = 10)
{
    return "BT /F1 " + QByteArray::number(size) + " Tf " + QByteArray::number(x) + " " + QByteArray::number(y)
        + " Td (" + text + ") Tj ET\n";
}

} // namespace test_support
