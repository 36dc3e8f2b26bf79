#include "order_intake/mail/pdf_reader.h"

#include "order_intake/mail/line_space.h"
#include "platform/errors/format_error.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace order_intake {
namespace {

constexpr int imagePages = 5;
constexpr double imageLongSide = 1600;

// A PDF opened from memory; the document is closed before the bytes go.
class OpenPdf
{
public:
    explicit OpenPdf(QByteArray bytes)
        : m_bytes(std::move(bytes))
        , m_buffer(&m_bytes)
    {
        m_buffer.open(QIODevice::ReadOnly);
        m_document.load(&m_buffer);
        if (m_document.status() != QPdfDocument::Status::Ready)
            throw platform::FormatError(u"το PDF δεν ανοίγει"_s);
    }

    QPdfDocument &document() { return m_document; }

private:
    QByteArray m_bytes;
    QBuffer m_buffer;
    QPdfDocument m_document;
};

// What is left of the lookups of one PDF's text.
class LookupBudget
{
public:
    bool left() const { return m_count > 0 && !m_deadline.hasExpired(); }
    void spend() { --m_count; }

private:
    int m_count = pdfLineLookups;
    QDeadlineTimer m_deadline{pdfLineMillis};
};

// Characters, or a run of them from one text object, as placed on the page.
struct Piece
{
    QString text;
    double left = 0;   // origin of its first character, points from the left edge
    double right = 0;  // right edge of its ink
    double top = 0;    // its base line, points from the top edge
    int order = 0;     // position among the pieces of its page
    bool spaceBefore = false;
    bool spaceAfter = false;
};

bool isDropped(char16_t c)
{
    return c == 0 || c == 0xFFFE || c == 0xFFFF;
}

bool isLineEnd(char16_t c)
{
    return c == u'\r' || c == u'\n';
}

// Qt PDF gives boxes tight around the ink, and loads the page again for
// every lookup (its cost grows with the page's objects). So the page is read in the line pieces of PDFium's page text,
// each placed by its first character's origin (the base line): a piece drawn
// as one text object is read whole, any other word by word, and a word that
// spans several text objects character by character. A space counts where
// the white space has a box (PDFium's own inserted spaces and line ends have
// none).
class PageReader
{
public:
    PageReader(QPdfDocument &document, int page, LookupBudget &budget)
        : m_document(document)
        , m_page(page)
        , m_budget(budget)
    {
    }

    std::vector<Piece> pieces()
    {
        m_text = m_document.getAllText(m_page).text();
        qsizetype i = 0;
        while (i < m_text.size() && m_budget.left()) {
            if (isBlank(i)) {
                i = skipSpace(i);
                continue;
            }
            qsizetype end = i;
            while (end < m_text.size() && !isLineEnd(m_text[end].unicode()))
                ++end;
            while (isBlank(end - 1))
                --end;
            if (!readWhole(i, end))
                readWords(i, end);
            i = end;
        }
        return std::move(m_pieces);
    }

private:
    bool isBlank(qsizetype i) const { return isLineSpace(m_text[i].unicode()) || isDropped(m_text[i].unicode()); }

    QPdfSelection select(qsizetype start, qsizetype length)
    {
        m_budget.spend();
        return m_document.getSelectionAtIndex(m_page, int(start), int(length));
    }

    // Skips the white space from i; a space with a box separates the pieces around it.
    qsizetype skipSpace(qsizetype i)
    {
        const qsizetype start = i;
        bool spaces = false;
        while (i < m_text.size() && isBlank(i)) {
            spaces = spaces || (isLineSpace(m_text[i].unicode()) && !isLineEnd(m_text[i].unicode()));
            ++i;
        }
        if (spaces && select(start, i - start).boundingRectangle().width() > 0) {
            m_spacePending = true;
            if (!m_pieces.empty())
                m_pieces.back().spaceAfter = true;
        }
        return i;
    }

    // The piece as one, when it is one text object.
    bool readWhole(qsizetype start, qsizetype end)
    {
        const QPdfSelection piece = select(start, end - start);
        if (piece.bounds().size() > 1)
            return false;
        addPiece(start, end, piece.boundingRectangle().right());
        return true;
    }

    void readWords(qsizetype start, qsizetype end)
    {
        qsizetype i = start;
        while (i < end && m_budget.left()) {
            if (isBlank(i)) {
                i = skipSpace(i);
                continue;
            }
            const qsizetype wordStart = i;
            while (i < end && !isLineSpace(m_text[i].unicode()))
                ++i;
            readRun(wordStart, i);
        }
    }

    void readRun(qsizetype start, qsizetype end)
    {
        const QPdfSelection run = select(start, end - start);
        if (run.bounds().size() <= 1) {
            addPiece(start, end, run.boundingRectangle().right());
            return;
        }
        for (qsizetype i = start; i < end && m_budget.left(); ++i)
            addPiece(i, i + 1, select(i, 1).boundingRectangle().right());
    }

    void addPiece(qsizetype start, qsizetype end, double inkRight)
    {
        Piece piece;
        for (qsizetype i = start; i < end; ++i) {
            if (isLineSpace(m_text[i].unicode()) && !piece.text.endsWith(u' '))
                piece.text += u' ';
            else if (!isBlank(i))
                piece.text += m_text[i];
        }
        const QPointF origin = select(start, 0).boundingRectangle().topLeft();
        piece.left = origin.x();
        piece.top = origin.y();
        piece.right = std::max(origin.x(), inkRight);
        piece.order = int(m_pieces.size());
        piece.spaceBefore = std::exchange(m_spacePending, false);
        if (!piece.text.isEmpty())
            m_pieces.push_back(std::move(piece));
    }

    QPdfDocument &m_document;
    const int m_page;
    LookupBudget &m_budget;
    QString m_text;
    std::vector<Piece> m_pieces;
    bool m_spacePending = false;
};

// The page's lines: pieces grouped by base line, each line left to right.
QStringList pageLines(std::vector<Piece> pieces, double yTol, double xTol)
{
    std::stable_sort(pieces.begin(), pieces.end(), [](const Piece &a, const Piece &b) {
        return a.top != b.top ? a.top < b.top : a.order < b.order;
    });
    QStringList lines;
    auto lineStart = pieces.begin();
    for (auto it = pieces.begin(); it != pieces.end(); ++it) {
        const auto next = std::next(it);
        if (next != pieces.end() && next->top - it->top <= yTol)
            continue;
        std::stable_sort(lineStart, next, [](const Piece &a, const Piece &b) {
            return a.left != b.left ? a.left < b.left : a.order < b.order;
        });
        QString line;
        const Piece *previous = nullptr;
        for (auto piece = lineStart; piece != next; ++piece) {
            if (previous
                && (previous->spaceAfter || piece->spaceBefore || piece->left > previous->right + xTol))
                line += u' ';
            line += piece->text;
            previous = &*piece;
        }
        if (!line.isEmpty())
            lines.append(line);
        lineStart = next;
    }
    return lines;
}

// The page as JPEG; a page without a size gives nothing.
QByteArray pageImage(QPdfDocument &document, int page)
{
    const QSizeF points = document.pagePointSize(page);
    const double longer = std::max(points.width(), points.height());
    if (!(longer > 0))
        return {};
    const double scale = imageLongSide / longer;
    const QSize size(std::max(1L, std::lround(points.width() * scale)),
                     std::max(1L, std::lround(points.height() * scale)));
    // Rendered pages are transparent where nothing is drawn.
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawImage(0, 0, document.render(page, size));
    painter.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "JPEG", 90))
        throw platform::AppError(u"η σελίδα του PDF δεν γίνεται εικόνα"_s);
    return jpeg;
}

} // namespace

QStringList readPdfLines(const QByteArray &bytes, double yTol, double xTol)
{
    OpenPdf pdf(bytes);
    QPdfDocument &document = pdf.document();
    const int pages = std::min(document.pageCount(), pdfLinePages);
    LookupBudget budget;
    QStringList lines;
    for (int page = 0; page < pages && budget.left(); ++page)
        lines += pageLines(PageReader(document, page, budget).pieces(), yTol, xTol);
    return lines;
}

QList<QByteArray> readPdfImages(const QByteArray &bytes)
{
    OpenPdf pdf(bytes);
    QPdfDocument &document = pdf.document();
    QList<QByteArray> images;
    for (int page = 0; page < std::min(document.pageCount(), imagePages); ++page) {
        QByteArray image = pageImage(document, page);
        if (!image.isEmpty())
            images.append(std::move(image));
    }
    return images;
}

} // namespace order_intake
