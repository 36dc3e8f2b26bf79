#include "order_intake/mail/pdf_reader.h"

#include "order_intake/mail/line_space.h"
#include "platform/errors/format_error.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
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

// Text placed on the page: a character, a word or what one text object
// draws, by the box of its ink.
struct Piece
{
    QString text;
    QRectF box;    // points, origin top left
    int order = 0; // position among the pieces of its page
};

// A range of a page's text.
struct Span
{
    qsizetype start = 0;
    qsizetype end = 0;
};

bool isDropped(char16_t c)
{
    return c == 0 || c == 0xFFFE || c == 0xFFFF;
}

bool isLineEnd(char16_t c)
{
    return c == u'\r' || c == u'\n';
}

bool isInk(char16_t c)
{
    return !isLineSpace(c) && !isDropped(c);
}

// Whether two boxes of ink stand on one line: their bottoms lie within yTol,
// or they share at least half the height of the lower one (a hyphen or an
// apostrophe beside letters, words in capitals beside words with descenders).
bool onOneLine(const QRectF &a, const QRectF &b, double yTol)
{
    if (std::abs(a.bottom() - b.bottom()) <= yTol)
        return true;
    const double shared = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
    return shared > 0 && shared >= 0.5 * std::min(a.height(), b.height());
}

QList<QRectF> boxesOf(const QPdfSelection &selection)
{
    QList<QRectF> boxes;
    for (const QPolygonF &bound : selection.bounds())
        boxes.append(bound.boundingRect());
    return boxes;
}

// Qt PDF gives a page's text with the ink boxes of its text objects, each the
// union of its characters' boxes (PDFium's own line ends and inserted spaces,
// and white space, have none), but not which characters a box holds. When the
// page has as many boxes as characters, or as words, they are theirs in order.
// Otherwise each of PDFium's lines is looked up for its own boxes and its words
// (or characters) are shared out among them by width. Every lookup loads the
// page again: the lookups stop at the page's work, and the page is cut there.
class PageReader
{
public:
    PageReader(QPdfDocument &document, int page)
        : m_document(document)
        , m_page(page)
    {
    }

    std::vector<Piece> pieces()
    {
        const QPdfSelection all = m_document.getAllText(m_page);
        m_text = all.text();
        const QList<QRectF> boxes = boxesOf(all);
        if (!placeInOrder(units({0, m_text.size()}, false), boxes)
            && !placeInOrder(units({0, m_text.size()}, true), boxes))
            placeLineByLine();
        return std::move(m_pieces);
    }

    bool cut() const { return m_cut; }

private:
    // The characters of the span with ink (a surrogate pair is one), or its words.
    QList<Span> units(Span span, bool words) const
    {
        QList<Span> found;
        qsizetype i = span.start;
        while (i < span.end) {
            if (!(words ? !isLineSpace(m_text[i].unicode()) : isInk(m_text[i].unicode()))) {
                ++i;
                continue;
            }
            const qsizetype start = i++;
            if (words) {
                while (i < span.end && !isLineSpace(m_text[i].unicode()))
                    ++i;
            } else if (m_text[start].isHighSurrogate() && i < span.end && m_text[i].isLowSurrogate()) {
                ++i;
            }
            found.append({start, i});
        }
        return found;
    }

    // The boxes given to the units one by one, when they are as many and the
    // units of each of PDFium's lines stand on one line.
    bool placeInOrder(const QList<Span> &spans, const QList<QRectF> &boxes)
    {
        if (spans.size() != boxes.size())
            return false;
        for (qsizetype i = 1; i < spans.size(); ++i) {
            const QStringView between = QStringView(m_text).sliced(spans[i - 1].end, spans[i].start - spans[i - 1].end);
            const bool sameLine = !between.contains(u'\r') && !between.contains(u'\n');
            if (sameLine && !onOneLine(boxes[i - 1], boxes[i], 0))
                return false;
        }
        for (qsizetype i = 0; i < spans.size(); ++i)
            addPiece(spans[i], boxes[i]);
        return true;
    }

    void placeLineByLine()
    {
        qsizetype start = 0;
        while (start < m_text.size()) {
            qsizetype end = start;
            while (end < m_text.size() && !isLineEnd(m_text[end].unicode()))
                ++end;
            if (!placeLine({start, end})) {
                m_cut = true;
                return;
            }
            start = end + 1;
        }
    }

    // False when the page's work does not reach the line.
    bool placeLine(Span line)
    {
        const QList<Span> characters = units(line, false);
        if (characters.isEmpty())
            return true;
        if (m_work + m_text.size() > pdfPageWork)
            return false;
        m_work += m_text.size();
        const QList<QRectF> boxes
            = boxesOf(m_document.getSelectionAtIndex(m_page, int(line.start), int(line.end - line.start)));
        const QList<Span> words = units(line, true);
        const QList<Span> &shared = boxes.size() <= words.size() ? words : characters;
        if (boxes.isEmpty())
            return true;
        if (boxes.size() > shared.size() || (boxes.size() < shared.size() && shared.size() > maxSharedUnits)) {
            QRectF all;
            for (const QRectF &box : boxes)
                all |= box;
            addPiece(line, all);
            return true;
        }
        const QList<qsizetype> ends = groupEnds(shared, boxes);
        qsizetype first = 0;
        for (qsizetype g = 0; g < boxes.size(); ++g) {
            addPiece({shared[first].start, shared[ends[g] - 1].end}, boxes[g]);
            first = ends[g];
        }
        return true;
    }

    // Shares the units out among the boxes in order, each box at least one,
    // so that each box's width is nearest what its units' characters would
    // take (white space between them half a character): the end of each
    // group of units.
    QList<qsizetype> groupEnds(const QList<Span> &spans, const QList<QRectF> &boxes) const
    {
        const qsizetype n = spans.size();
        const qsizetype r = boxes.size();
        QList<qsizetype> ends(r);
        if (n == r) {
            std::iota(ends.begin(), ends.end(), 1);
            return ends;
        }
        // weight[i]: the characters of the units before i, with the spaces between them.
        QList<double> weight(n + 1, 0);
        QList<double> gapBefore(n + 1, 0);
        for (qsizetype i = 0; i < n; ++i) {
            gapBefore[i] = i > 0 && spans[i].start > spans[i - 1].end ? 0.5 : 0;
            weight[i + 1] = weight[i] + gapBefore[i] + double(spans[i].end - spans[i].start);
        }
        double width = 0;
        for (const QRectF &box : boxes)
            width += box.width();
        const double perCharacter = width / std::max(1.0, weight[n]);
        const auto cost = [&](qsizetype g, qsizetype from, qsizetype to) {
            const double expected = perCharacter * (weight[to] - weight[from] - gapBefore[from]);
            const double ratio = std::log((boxes[g].width() + 0.5) / (expected + 0.5));
            return ratio * ratio;
        };
        constexpr double none = std::numeric_limits<double>::infinity();
        // best[g][i]: the least cost of the first i units in the first g boxes.
        std::vector<std::vector<double>> best(r + 1, std::vector<double>(n + 1, none));
        std::vector<std::vector<qsizetype>> from(r + 1, std::vector<qsizetype>(n + 1, 0));
        best[0][0] = 0;
        for (qsizetype g = 1; g <= r; ++g) {
            for (qsizetype i = g; i <= n - (r - g); ++i) {
                for (qsizetype m = g - 1; m < i; ++m) {
                    const double total = best[g - 1][m] + cost(g - 1, m, i);
                    if (total < best[g][i]) {
                        best[g][i] = total;
                        from[g][i] = m;
                    }
                }
            }
        }
        qsizetype i = n;
        for (qsizetype g = r; g > 0; --g) {
            ends[g - 1] = i;
            i = from[g][i];
        }
        return ends;
    }

    // Adds the text of the span, white space in it made one space. (White
    // space between pieces is not read: PDFium puts it in where it sees a
    // gap, and the gap itself counts.)
    void addPiece(Span span, const QRectF &box)
    {
        Piece piece;
        for (qsizetype i = span.start; i < span.end; ++i) {
            const char16_t c = m_text[i].unicode();
            if (isLineSpace(c) && !piece.text.endsWith(u' '))
                piece.text += u' ';
            else if (isInk(c))
                piece.text += m_text[i];
        }
        if (piece.text.isEmpty())
            return;
        piece.box = box;
        piece.order = int(m_pieces.size());
        m_pieces.push_back(std::move(piece));
    }

    // A line of more units than this is not shared out: it is one piece.
    static constexpr qsizetype maxSharedUnits = 200;

    QPdfDocument &m_document;
    const int m_page;
    QString m_text;
    qint64 m_work = 0;
    bool m_cut = false;
    std::vector<Piece> m_pieces;
};

// The page's lines: pieces grouped top to bottom (each compared with the one
// before it, by the middle of their ink), each line left to right.
QStringList pageLines(std::vector<Piece> pieces, double yTol, double xTol)
{
    std::stable_sort(pieces.begin(), pieces.end(), [](const Piece &a, const Piece &b) {
        const double aMiddle = a.box.center().y();
        const double bMiddle = b.box.center().y();
        return aMiddle != bMiddle ? aMiddle < bMiddle : a.order < b.order;
    });
    QStringList lines;
    auto lineStart = pieces.begin();
    for (auto it = pieces.begin(); it != pieces.end(); ++it) {
        const auto next = std::next(it);
        if (next != pieces.end() && onOneLine(it->box, next->box, yTol))
            continue;
        std::stable_sort(lineStart, next, [](const Piece &a, const Piece &b) {
            return a.box.left() != b.box.left() ? a.box.left() < b.box.left() : a.order < b.order;
        });
        QString line;
        const Piece *previous = nullptr;
        for (auto piece = lineStart; piece != next; ++piece) {
            if (previous && piece->box.left() > previous->box.right() + xTol)
                line += u' ';
            line += piece->text;
            previous = &*piece;
        }
        const QString trimmed = trimLineSpace(line).toString();
        if (!trimmed.isEmpty())
            lines.append(trimmed);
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

PdfLines readPdfLines(const QByteArray &bytes, double yTol, double xTol)
{
    OpenPdf pdf(bytes);
    QPdfDocument &document = pdf.document();
    PdfLines read;
    read.cut = document.pageCount() > pdfLinePages;
    for (int page = 0; page < std::min(document.pageCount(), pdfLinePages); ++page) {
        PageReader reader(document, page);
        read.lines += pageLines(reader.pieces(), yTol, xTol);
        read.cut = read.cut || reader.cut();
    }
    return read;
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
