#pragma once

// An order of many pages of dense rows, as an ERP prints it: a PDF written by
// Qt's own PDF writer (every glyph its own text object), or by hand with one
// text object per cell. Header-only.

#include "tests/support/pdf_builder.h"

#include <QBuffer>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>

namespace test_support {

struct OrderPdf
{
    QByteArray pdf;
    QStringList rows; // each row's cells joined by one space, as its line reads
};

// The cells of row n: line number, code, description, quantity, unit, price, total.
inline QStringList orderRowCells(int n, bool greek)
{
    return {QString::number(n + 1),
            QStringLiteral("A%1").arg(10000 + n),
            greek ? QStringLiteral("Γάλα φρέσκο πλήρες 1L Δέλτα %1").arg(n) : QStringLiteral("Milk fresh full 1L Delta %1").arg(n),
            QString::number(n % 40 + 1),
            greek ? QStringLiteral("ΤΕΜ") : QStringLiteral("TEM"),
            QStringLiteral("1,%1").arg(n % 90 + 10),
            QStringLiteral("%1,50").arg(n % 400 + 10)};
}

inline constexpr double orderColumns[] = {30, 60, 120, 360, 400, 450, 510};

// A PDF drawn by Qt's PDF writer on A4 pages without margins, in points, in
// DejaVu Sans of 10 points; `draw` may start new pages with the writer.
template<typename Draw>
QByteArray writtenPdf(Draw draw)
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    painter.setFont(font);
    draw(writer, painter);
    painter.end();
    return pdf;
}

// Pages of rows 12.5 points apart, written by QPdfWriter.
inline OrderPdf writtenOrderPdf(int pages, int rowsPerPage)
{
    OrderPdf order;
    order.pdf = writtenPdf([&](QPdfWriter &writer, QPainter &painter) {
        for (int page = 0; page < pages; ++page) {
            if (page > 0)
                writer.newPage();
            for (int row = 0; row < rowsPerPage; ++row) {
                const QStringList cells = orderRowCells(page * rowsPerPage + row, true);
                for (qsizetype c = 0; c < cells.size(); ++c)
                    painter.drawText(QPointF(orderColumns[c], 60 + 12.5 * row), cells[c]);
                order.rows.append(cells.join(u' '));
            }
        }
    });
    return order;
}

// The same order with one Helvetica text object per cell, written by hand.
inline OrderPdf cellObjectsOrderPdf(int pages, int rowsPerPage)
{
    OrderPdf order;
    QList<PdfPage> pdfPages;
    for (int page = 0; page < pages; ++page) {
        QByteArray content;
        for (int row = 0; row < rowsPerPage; ++row) {
            const QStringList cells = orderRowCells(page * rowsPerPage + row, false);
            for (qsizetype c = 0; c < cells.size(); ++c)
                content += pdfText(orderColumns[c], 780 - 12.5 * row, cells[c].toLatin1(), 9);
            order.rows.append(cells.join(u' '));
        }
        pdfPages.append({content});
    }
    order.pdf = handMadePdf(pdfPages);
    return order;
}

} // namespace test_support
