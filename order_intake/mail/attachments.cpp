#include "order_intake/mail/attachments.h"

#include "order_intake/mail/content.h"
#include "order_intake/mail/line_space.h"
#include "order_intake/mail/pdf_text.h"
#include "platform/concurrency/off_thread.h"
#include "platform/errors/app_error.h"
#include "platform/errors/format_error.h"
#include "platform/mail/charset.h"
#include "platform/xlsx/xlsx_reader.h"

#include <QStringDecoder>

#include <algorithm>
#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace order_intake {
namespace {

constexpr qsizetype imageThreshold = 30000;
// As many cells as the workbook reader allows per read.
constexpr qsizetype maxCsvCells = 4'194'304;
constexpr qsizetype csvSampleLines = 20;

const QString orderSheetHeader = u"Κωδικός | Όνομα | Τεμάχια | Κιβώτια"_s;

enum class Kind { Image, Table, Pdf, PassedOver, Unread };

Kind kindOf(const std::optional<QString> &extension)
{
    static const QStringList images = {u".jpg"_s, u".jpeg"_s, u".png"_s, u".tif"_s, u".tiff"_s, u".bmp"_s, u".gif"_s};
    static const QStringList tables = {u".xlsx"_s, u".xlsm"_s, u".xls"_s, u".csv"_s};
    static const QStringList passedOver = {u".ics"_s, u".vcf"_s, u".txt"_s, u".htm"_s,
                                           u".html"_s, u".eml"_s, u".p7s"_s, u".asc"_s};
    if (!extension)
        return Kind::Unread;
    if (images.contains(*extension))
        return Kind::Image;
    if (tables.contains(*extension))
        return Kind::Table;
    if (*extension == u".pdf"_s)
        return Kind::Pdf;
    return passedOver.contains(*extension) ? Kind::PassedOver : Kind::Unread;
}

// The lower-case extension with its dot; none when the last dot is the first
// character, lies in a folder part, or the base name begins with a dot.
std::optional<QString> extensionOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    const qsizetype separator = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    if (dot <= separator || dot == 0 || name[separator + 1] == u'.')
        return std::nullopt;
    return name.mid(dot).toLower();
}

// The name as its notes show it: a name of more than 100 characters keeps its
// start and its end (with the extension) around "…".
QString shownName(const QString &name)
{
    constexpr qsizetype head = 80;
    constexpr qsizetype tail = 20;
    if (name.size() <= head + tail)
        return name;
    return name.first(head) + u'…' + name.last(tail);
}

QString errorText(const std::exception &error)
{
    if (const auto *appError = dynamic_cast<const platform::AppError *>(&error))
        return appError->message();
    return QString::fromUtf8(error.what());
}

// UTF-8 (a leading byte-order mark dropped); bytes that are no UTF-8 are
// read as Windows-1253, the code page Greek spreadsheets save CSV in.
QString csvText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = platform::decodeCharset(bytes, u"windows-1253").value_or(text);
    return text;
}

// The candidate whose count in the first sample line recurs in the most
// sample lines; between equally regular ones, the one that occurs more often
// in a line ("a;b;c;d,e" is read with ";"), then the earlier one.
QChar csvDelimiter(const QString &text)
{
    QStringList sample;
    for (const QString &line : splitLines(text).mid(0, csvSampleLines)) {
        if (!trimLineSpace(line).isEmpty())
            sample.append(line);
    }
    QChar best = u',';
    std::pair<qsizetype, qsizetype> bestScore{0, 0};
    for (const QChar candidate : {QChar(u','), QChar(u';'), QChar(u'\t'), QChar(u'|')}) {
        if (sample.isEmpty())
            break;
        const qsizetype first = sample.first().count(candidate);
        if (first == 0)
            continue;
        qsizetype regular = 0;
        for (const QString &line : sample)
            regular += line.count(candidate) == first ? 1 : 0;
        if (const std::pair score{regular, first}; score > bestScore) {
            best = candidate;
            bestScore = score;
        }
    }
    return best;
}

// The CSV text as rows of fields, quotes and doubled quotes undone.
platform::Grid csvGrid(const QString &text)
{
    const QChar delimiter = csvDelimiter(text);
    platform::Grid grid;
    QStringList row;
    QString field;
    qsizetype cells = 0;
    bool inQuotes = false;
    const auto endField = [&] {
        if (++cells > maxCsvCells)
            throw platform::FormatError(u"το αρχείο CSV έχει πάρα πολλά κελιά"_s);
        row.append(std::exchange(field, QString()));
    };
    const auto endRow = [&] {
        endField();
        grid.append(std::exchange(row, QStringList()));
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inQuotes) {
            if (c != u'"')
                field += c;
            else if (i + 1 < text.size() && text[i + 1] == u'"')
                field += text[++i];
            else
                inQuotes = false;
        } else if (c == u'"') {
            inQuotes = true;
        } else if (c == delimiter) {
            endField();
        } else if (c == u'\n') {
            endRow();
        } else if (c == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            endRow();
        } else {
            field += c;
        }
    }
    if (!field.isEmpty() || !row.isEmpty())
        endRow();
    return grid;
}

// The most text one table gives: far above any order, and a bound on what a
// small crafted workbook (one long shared text in every cell) can make.
constexpr qsizetype maxTableText = 200 * maxLineLength;

// One line per row with text: trimmed cells joined by " | ", empty cells at
// the end left out. (Filling rows up to the widest would add only such cells.)
// A line is built only one character past maxLineLength, so that the lines'
// finish still cuts it with its note; the rows stop once the table has given
// maxTableText characters.
QStringList gridLines(const platform::Grid &grid)
{
    QStringList lines;
    qsizetype total = 0;
    for (const QStringList &row : grid) {
        qsizetype used = row.size();
        while (used > 0 && trimLineSpace(row[used - 1]).isEmpty())
            --used;
        if (used == 0)
            continue;
        QString line;
        for (qsizetype i = 0; i < used && line.size() <= maxLineLength; ++i) {
            if (i > 0)
                line += " | "_L1;
            const QStringView cell = trimLineSpace(row[i]);
            line += cell.first(std::min(cell.size(), maxLineLength + 1 - std::min(line.size(), maxLineLength)));
        }
        total += line.size();
        lines.append(std::move(line));
        if (total >= maxTableText)
            break;
    }
    return lines;
}

} // namespace

OcrHook &ocrHook()
{
    static OcrHook hook;
    return hook;
}

QStringList tableLines(const QByteArray &bytes, QStringView extension)
{
    if (extension == u".csv")
        return talliboRows(gridLines(csvGrid(csvText(bytes))));
    if (extension == u".xls")
        throw platform::FormatError(u"παλιό αρχείο .xls: ζητήστε το ως .xlsx"_s);
    QStringList lines;
    for (const platform::Grid &grid : platform::readXlsxGrids(bytes))
        lines += gridLines(grid);
    return talliboRows(lines);
}

QStringList talliboRows(const QStringList &lines)
{
    QStringList result;
    bool orderSheet = false;
    for (const QString &line : lines) {
        if (line.startsWith(orderSheetHeader)) {
            orderSheet = true;
            continue;
        }
        const QStringList cells = orderSheet ? line.split(u" | "_s) : QStringList();
        if (cells.size() >= 4 && !cells[0].isEmpty() && !cells[2].isEmpty())
            result.append(cells[0] + u' ' + cells[2] + u" τεμ"_s);
        else if (cells.size() >= 4 && !cells[0].isEmpty() && !cells[3].isEmpty())
            result.append(cells[0] + u' ' + cells[3] + u" κιβ"_s);
        else
            result.append(line);
    }
    return result;
}

Attachments::Attachments()
    : m_ocr(ocrHook())
{
}

QCoro::Task<> Attachments::add(std::optional<QString> name, QByteArray bytes)
{
    ++m_count;
    const QString fullName = name && !name->isEmpty() ? *name : u"att"_s + QString::number(m_count);
    const std::optional<QString> extension = extensionOf(fullName);
    const QString fileName = shownName(fullName);
    const Kind kind = kindOf(extension);
    if (kind == Kind::Unread) {
        m_notes.append(fileName + u": τύπος αρχείου που δεν διαβάζεται"_s);
        co_return;
    }
    if (kind == Kind::PassedOver || (kind == Kind::Image && bytes.size() <= imageThreshold))
        co_return;
    if (bytes.size() > maxAttachmentBytes) {
        m_notes.append(fileName + u": σφάλμα ανάγνωσης (το αρχείο είναι πολύ μεγάλο)"_s);
        co_return;
    }
    if (kind == Kind::Image)
        co_await ocr(fileName, std::move(bytes));
    else
        co_await readDocument(fileName, *extension, std::move(bytes));
}

QCoro::Task<> Attachments::readDocument(QString name, QString extension, QByteArray bytes)
{
    PdfLines read;
    try {
        if (extension == u".pdf"_s) {
            read = co_await pdfLines(bytes, 3.0, 3.0);
        } else {
            auto work = [bytes, extension] { return tableLines(bytes, extension); };
            platform::Outcome<QStringList> outcome = co_await platform::offThread(std::move(work));
            read.lines = outcome.take();
        }
    } catch (const std::exception &error) {
        m_notes.append(name + u": σφάλμα ανάγνωσης ("_s + errorText(error) + u')');
        co_return;
    }
    // A text that was cut is no scan: what was read stays, with a note.
    if (read.cut)
        m_notes.append(name + u": διαβάστηκε μόνο μέρος του κειμένου (το PDF είναι πολύ μεγάλο). Ελέγξτε τις γραμμές."_s);
    if (extension == u".pdf"_s && read.lines.isEmpty() && !read.cut)
        co_await ocr(name, std::move(bytes));
    else
        m_lines += read.lines;
}

QCoro::Task<> Attachments::ocr(QString name, QByteArray bytes)
{
    if (!m_ocr) {
        m_notes.append(name
                       + u": εικόνα ή σαρωμένο έγγραφο, δεν διαβάστηκε (ενεργοποιήστε την «Ανάγνωση χειρόγραφων» στις Ρυθμίσεις)"_s);
        co_return;
    }
    try {
        const Transcription transcription = co_await m_ocr(bytes, name);
        m_lines += transcription.lines;
        m_notes.append(name + u": διαβάστηκε με AI ("_s + QString::number(transcription.lines.size())
                       + u" γραμμές). Ελέγξτε τις ποσότητες."_s);
    } catch (const std::exception &error) {
        m_notes.append(name + u": δεν διαβάστηκε ("_s + errorText(error) + u')');
    }
}

QStringList Attachments::lines() const
{
    return m_lines;
}

QStringList Attachments::notes() const
{
    return m_notes;
}

} // namespace order_intake
