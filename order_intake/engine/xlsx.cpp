#include "order_intake/engine/xlsx.h"

#include "order_intake/engine/format_error.h"
#include "platform/regex/ecma_regex.h"

#include <QBuffer>
#include <QDate>
#include <QHash>
#include <QSet>
#include <QVarLengthArray>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace order_intake {
namespace {

// The format's own limits, and bounds on what one read may unpack and build.
constexpr qint64 maxRows = 1048576;
constexpr qint64 maxColumns = 16384;
constexpr qint64 maxCells = 4194304;
constexpr qint64 maxPartBytes = qint64(128) << 20;
constexpr qint64 maxReadBytes = qint64(256) << 20;

constexpr QLatin1StringView sharedStringsPath = "xl/sharedStrings.xml"_L1;
constexpr QLatin1StringView stylesPath = "xl/styles.xml"_L1;
constexpr QLatin1StringView workbookPath = "xl/workbook.xml"_L1;
constexpr QLatin1StringView relationshipsPath = "xl/_rels/workbook.xml.rels"_L1;
constexpr QLatin1StringView firstSheetPath = "xl/worksheets/sheet1.xml"_L1;

[[noreturn]] void fail(const QString &message)
{
    throw FormatError(message);
}

[[noreturn]] void failTooBig()
{
    fail(u"Το αρχείο Excel είναι πολύ μεγάλο για ανάγνωση."_s);
}

[[noreturn]] void failBeyondLimits()
{
    fail(u"Το φύλλο του αρχείου Excel ξεπερνά τις 1.048.576 γραμμές ή τις 16.384 στήλες."_s);
}

[[noreturn]] void failDamaged(const QString &part, const QString &what)
{
    fail(u"Το αρχείο Excel είναι κατεστραμμένο: "_s + what + u" «"_s + part + u"»."_s);
}

// A ZIP archive in memory whose entries are read with a bound on their unpacked
// size, each and in all.
class ZipArchive
{
public:
    explicit ZipArchive(const QByteArray &bytes)
        : m_bytes(bytes)
    {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t *source = zip_source_buffer_create(m_bytes.constData(), zip_uint64_t(m_bytes.size()), 0, &error);
        // libzip takes an empty file for an empty archive; it is no workbook.
        if (source && !m_bytes.isEmpty())
            m_zip.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
        zip_error_fini(&error);
        if (!m_zip) {
            zip_source_free(source);
            fail(u"Το αρχείο δεν είναι αρχείο Excel (.xlsx) ή είναι κλειδωμένο με κωδικό."_s);
        }
    }

    bool contains(const QString &path) const { return index(path) >= 0; }

    // The entry's bytes, or nothing when the archive has no entry of exactly that path.
    std::optional<QByteArray> read(const QString &path)
    {
        const zip_int64_t entry = index(path);
        if (entry < 0)
            return std::nullopt;
        const qint64 limit = std::min(maxPartBytes, maxReadBytes - m_bytesRead);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(m_zip.get(), zip_uint64_t(entry), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)
            && stat.size > zip_uint64_t(limit))
            failTooBig();
        const std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(m_zip.get(), zip_uint64_t(entry), 0));
        if (!file)
            failDamaged(path, u"δεν διαβάζεται το"_s);
        QByteArray content;
        if (stat.valid & ZIP_STAT_SIZE)
            content.reserve(qsizetype(stat.size));
        char chunk[1 << 16];
        for (;;) {
            const zip_int64_t count = zip_fread(file.get(), chunk, sizeof chunk);
            if (count < 0)
                failDamaged(path, u"δεν διαβάζεται το"_s);
            if (count == 0)
                break;
            if (content.size() + count > limit)
                failTooBig();
            content.append(chunk, qsizetype(count));
        }
        m_bytesRead += content.size();
        return content;
    }

private:
    struct ArchiveCloser
    {
        void operator()(zip_t *archive) const { zip_discard(archive); }
    };
    struct FileCloser
    {
        void operator()(zip_file_t *file) const { zip_fclose(file); }
    };

    zip_int64_t index(const QString &path) const
    {
        return zip_name_locate(m_zip.get(), path.toUtf8().constData(), 0);
    }

    QByteArray m_bytes; // the archive reads from this buffer
    std::unique_ptr<zip_t, ArchiveCloser> m_zip;
    qint64 m_bytesRead = 0;
};

// Where the XML reader starts in a part: after a byte-order mark and the XML
// declaration, so that a declared encoding cannot switch decoding away from UTF-8.
qsizetype contentStart(QByteArrayView bytes)
{
    qsizetype start = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const QByteArrayView rest = bytes.sliced(start);
    if (rest.size() > 5 && rest.startsWith("<?xml") && QByteArrayView(" \t\r\n").contains(rest[5])) {
        const qsizetype end = rest.indexOf("?>");
        if (end >= 0)
            start += end + 2;
    }
    return start;
}

// Parses one part: the handler reads what it needs, the rest is read to find
// malformed XML anywhere in the part. Bytes are decoded as UTF-8, malformed
// sequences replaced; the reader decodes in small chunks as it goes.
template <typename Handler>
void parseXml(const QString &path, const QByteArray &bytes, Handler &&handler)
{
    QBuffer device;
    device.setData(QByteArrayView(bytes).isValidUtf8() ? bytes : QString::fromUtf8(bytes).toUtf8());
    device.open(QIODevice::ReadOnly);
    device.seek(contentStart(device.data()));
    QXmlStreamReader xml(&device);
    handler(xml);
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError())
        failDamaged(path, u"λάθος XML (γραμμή "_s + QString::number(xml.lineNumber()) + u") στο"_s);
}

std::optional<qint64> integerAttribute(const QXmlStreamAttributes &attributes, QLatin1StringView name)
{
    if (!attributes.hasAttribute(name))
        return std::nullopt;
    bool ok = false;
    const qint64 value = attributes.value(name).toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// The text of a rich-text element (a shared string or an inline string): its
// text runs, without phonetic guides. Reads up to the element's end.
QString richText(QXmlStreamReader &xml)
{
    QString text;
    QVarLengthArray<bool, 8> phonetic; // per open element inside: whether it is a phonetic guide
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (xml.name() == "t"_L1 && (phonetic.isEmpty() || !phonetic.last()))
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
            else
                phonetic.append(xml.name() == "rPh"_L1);
            break;
        case QXmlStreamReader::EndElement:
            if (phonetic.isEmpty())
                return text;
            phonetic.removeLast();
            break;
        default:
            break;
        }
    }
    return text;
}

// Number formats 14-22, 27, 30, 36, 45-47, 50 and 57 are the built-in date and time formats.
bool isDateFormat(qint64 formatId, const QHash<qint64, QString> &customFormats)
{
    static const QSet<qint64> builtIn = {14, 15, 16, 17, 18, 19, 20, 21, 22, 27, 30, 36, 45, 46, 47, 50, 57};
    if (builtIn.contains(formatId))
        return true;
    const auto custom = customFormats.constFind(formatId);
    if (custom == customFormats.cend())
        return false;
    static const QRegularExpression literals = platform::ecmaRegex(uR"("[^"]*"|\[[^\]]*\]|\\.)");
    static const QRegularExpression dateLetter = platform::ecmaRegex(u"[dmyhs]", platform::EcmaFlag::IgnoreCase);
    const QString code = QString(*custom).remove(literals);
    return code.contains(dateLetter) && !code.contains("General"_L1);
}

// The shortest text that reads back as the number: plain from 0.000001 up to
// below 1e21 (a whole number keeps ".0"), otherwise with a signed exponent of at
// least two digits ("1e-07", "1.5e+21").
QString shortestText(double number)
{
    char buffer[32];
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
    const QLatin1StringView scientific(buffer, result.ptr);
    const bool negative = scientific.startsWith(u'-');
    const qsizetype e = scientific.indexOf(u'e');
    const QString digits = scientific.sliced(negative ? 1 : 0, e - (negative ? 1 : 0)).toString().remove(u'.');
    const qsizetype count = digits.size();
    const qsizetype point = scientific.sliced(e + 1).toString().toLongLong() + 1; // digits before the point
    QString text = negative ? u"-"_s : QString();
    if (count <= point && point <= 21) {
        text += digits + QString(point - count, u'0') + ".0"_L1;
    } else if (0 < point && point <= 21) {
        text += digits.first(point) + u'.' + digits.sliced(point);
    } else if (-6 < point && point <= 0) {
        text += "0."_L1 + QString(-point, u'0') + digits;
    } else {
        const qsizetype exponent = point - 1;
        text += digits.first(1);
        if (count > 1)
            text += u'.' + digits.sliced(1);
        text += (exponent < 0 ? "e-"_L1 : "e+"_L1) + QString::number(std::abs(exponent)).rightJustified(2, u'0');
    }
    return text;
}

// A decimal number with optional sign, fraction and exponent, as the cell stores
// it; no infinities, NaN or hexadecimal, and nothing that overflows.
std::optional<double> parseDouble(QStringView value)
{
    QStringView text = value.trimmed();
    if (text.startsWith(u'+'))
        text = text.sliced(1);
    const QStringView digits = text.startsWith(u'-') ? text.sliced(1) : text;
    if (digits.isEmpty() || !((digits.front() >= u'0' && digits.front() <= u'9') || digits.front() == u'.'))
        return std::nullopt;
    QVarLengthArray<char, 64> ascii;
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
        ascii.append(char(c.unicode()));
    }
    double number = 0;
    const std::from_chars_result result = std::from_chars(ascii.cbegin(), ascii.cend(), number);
    if (result.ec != std::errc() || result.ptr != ascii.cend())
        return std::nullopt;
    return number;
}

QString twoDigits(qint64 number)
{
    return QString::number(number).rightJustified(2, u'0');
}

// A numeric cell's text: integers in plain digits, other numbers in their
// shortest form.
QString numberText(const QString &value)
{
    if (!value.contains(u'.') && !value.contains(u'e') && !value.contains(u'E')) {
        bool ok = false;
        const qint64 integer = value.toLongLong(&ok);
        if (ok)
            return QString::number(integer);
    }
    const std::optional<double> number = parseDouble(value);
    if (!number)
        return value;
    if (std::isfinite(*number) && *number == std::trunc(*number) && std::abs(*number) < 1e15)
        return QString::number(qint64(*number));
    return shortestText(*number);
}

// A date cell's text from its serial number (days since the workbook's base date).
QString dateText(const QString &value, bool date1904)
{
    const std::optional<double> number = parseDouble(value);
    if (!number)
        return value;
    constexpr qint64 msPerDay = 86400000;
    if (!date1904 && *number >= 0 && *number < 1) {
        const qint64 seconds = qint64(std::round(*number * 86400));
        return twoDigits(seconds / 3600) + u':' + twoDigits(seconds / 60 % 60) + u':' + twoDigits(seconds % 60);
    }
    // Days from 1970-01-01 to 1899-12-30 and to 1904-01-01.
    const double base = double(date1904 ? -24107 : -25569) * msPerDay;
    const double msSinceEpoch = base + std::round(*number * 86400 * 1000);
    constexpr double maxDateMs = 8.64e15; // 100,000,000 days either side of 1970
    if (!(std::abs(msSinceEpoch) <= maxDateMs))
        return value;
    const qint64 ms = qint64(msSinceEpoch);
    const qint64 days = ms / msPerDay - (ms % msPerDay < 0 ? 1 : 0);
    const qint64 seconds = (ms - days * msPerDay) / 1000;
    const QDate date = QDate::fromJulianDay(days + 2440588);
    const int year = date.year() < 0 ? date.year() + 1 : date.year(); // 1 BC is year 0
    return QString::number(year) + u'-' + twoDigits(date.month()) + u'-' + twoDigits(date.day()) + u' '
        + twoDigits(seconds / 3600) + u':' + twoDigits(seconds / 60 % 60) + u':' + twoDigits(seconds % 60);
}

// Column position of a cell reference such as "AB12" (A is 0), from its leading
// capitals; nothing when it has none. Positions past the last column are capped.
std::optional<qint64> columnPosition(QStringView reference)
{
    qint64 number = 0;
    qsizetype letters = 0;
    for (; letters < reference.size() && reference[letters] >= u'A' && reference[letters] <= u'Z'; ++letters)
        number = std::min(number * 26 + (reference[letters].unicode() - u'A' + 1), maxColumns + 1);
    if (letters == 0)
        return std::nullopt;
    return number - 1;
}

enum class CellType { SharedString, InlineString, Text, Boolean, IsoDate, Number };

CellType cellType(QStringView type)
{
    if (type == "s"_L1)
        return CellType::SharedString;
    if (type == "inlineStr"_L1)
        return CellType::InlineString;
    if (type == "str"_L1 || type == "e"_L1)
        return CellType::Text;
    if (type == "b"_L1)
        return CellType::Boolean;
    if (type == "d"_L1)
        return CellType::IsoDate;
    return CellType::Number;
}

// One opened workbook: its shared strings, date styles, date system and sheets.
class Book
{
public:
    explicit Book(const QByteArray &bytes)
        : m_archive(bytes)
    {
        readSharedStrings();
        readStyles();
        readWorkbook();
        if (m_sheets.isEmpty() && m_archive.contains(firstSheetPath))
            m_sheets.append(firstSheetPath);
    }

    // Archive paths of the worksheets, in workbook order.
    const QStringList &sheets() const { return m_sheets; }

    // The sheet's rows of cell texts; empty when the archive lacks the part.
    Grid grid(const QString &path)
    {
        Grid grid;
        const std::optional<QByteArray> part = m_archive.read(path);
        if (!part)
            return grid;
        parseXml(path, *part, [&](QXmlStreamReader &xml) {
            qint64 lastRow = 0;
            qsizetype width = 0;
            while (!xml.atEnd()) {
                if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != "row"_L1)
                    continue;
                const qint64 number = integerAttribute(xml.attributes(), "r"_L1).value_or(lastRow + 1);
                const qint64 skipped = std::max<qint64>(number - lastRow - 1, 0);
                if (number > maxRows || grid.size() + skipped >= maxRows)
                    failBeyondLimits();
                spend(skipped + 1);
                grid.insert(grid.size(), qsizetype(skipped), QStringList());
                grid.append(row(path, xml, width));
                width = grid.last().size();
                lastRow = number;
            }
        });
        while (!grid.isEmpty() && isBlank(grid.last()))
            grid.removeLast();
        return grid;
    }

    static bool isBlank(const QStringList &row)
    {
        return std::all_of(row.cbegin(), row.cend(), [](const QString &cell) { return cell.isEmpty(); });
    }

private:
    // Rows and cells of all grids of this read count against one bound.
    void spend(qint64 cells)
    {
        m_cells += cells;
        if (m_cells > maxCells)
            failTooBig();
    }

    void readSharedStrings()
    {
        const std::optional<QByteArray> part = m_archive.read(sharedStringsPath);
        if (!part)
            return;
        parseXml(sharedStringsPath, *part, [&](QXmlStreamReader &xml) {
            while (!xml.atEnd()) {
                if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != "si"_L1)
                    continue;
                if (m_strings.size() >= maxCells)
                    failTooBig();
                m_strings.append(richText(xml));
            }
        });
    }

    void readStyles()
    {
        const std::optional<QByteArray> part = m_archive.read(stylesPath);
        if (!part)
            return;
        QHash<qint64, QString> customFormats;
        QList<qint64> styleFormats; // number format of each cell style
        parseXml(stylesPath, *part, [&](QXmlStreamReader &xml) {
            int depth = 0;
            int cellXfsDepth = 0; // depth of the first cellXfs while inside it
            bool cellXfsSeen = false;
            while (!xml.atEnd()) {
                const QXmlStreamReader::TokenType token = xml.readNext();
                if (token == QXmlStreamReader::EndElement) {
                    if (depth == cellXfsDepth)
                        cellXfsDepth = 0;
                    --depth;
                }
                if (token != QXmlStreamReader::StartElement)
                    continue;
                ++depth;
                const QXmlStreamAttributes attributes = xml.attributes();
                if (xml.name() == "numFmt"_L1) {
                    customFormats.insert(integerAttribute(attributes, "numFmtId"_L1).value_or(-1),
                                         attributes.value("formatCode"_L1).toString());
                } else if (xml.name() == "cellXfs"_L1 && !cellXfsSeen) {
                    cellXfsSeen = true;
                    cellXfsDepth = depth;
                } else if (xml.name() == "xf"_L1 && cellXfsDepth > 0 && depth == cellXfsDepth + 1) {
                    styleFormats.append(integerAttribute(attributes, "numFmtId"_L1).value_or(0));
                }
            }
        });
        m_dateStyles.reserve(styleFormats.size());
        for (const qint64 format : std::as_const(styleFormats))
            m_dateStyles.append(isDateFormat(format, customFormats));
    }

    void readWorkbook()
    {
        if (!m_archive.contains(workbookPath) || !m_archive.contains(relationshipsPath))
            return;
        QHash<QString, QString> targets;
        parseXml(relationshipsPath, *m_archive.read(relationshipsPath), [&](QXmlStreamReader &xml) {
            while (!xml.atEnd()) {
                if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == "Relationship"_L1) {
                    const QXmlStreamAttributes attributes = xml.attributes();
                    targets.insert(attributes.value("Id"_L1).toString(), attributes.value("Target"_L1).toString());
                }
            }
        });
        parseXml(workbookPath, *m_archive.read(workbookPath), [&](QXmlStreamReader &xml) {
            bool workbookPrSeen = false;
            while (!xml.atEnd()) {
                if (xml.readNext() != QXmlStreamReader::StartElement)
                    continue;
                const QXmlStreamAttributes attributes = xml.attributes();
                if (xml.name() == "workbookPr"_L1 && !workbookPrSeen) {
                    workbookPrSeen = true;
                    const QStringView date1904 = attributes.value("date1904"_L1);
                    m_date1904 = date1904 == "1"_L1 || date1904 == "true"_L1;
                } else if (xml.name() == "sheet"_L1) {
                    const auto id = std::find_if(attributes.cbegin(), attributes.cend(),
                                                 [](const QXmlStreamAttribute &a) { return a.name() == "id"_L1; });
                    if (id == attributes.cend())
                        continue;
                    const auto target = targets.constFind(id->value().toString());
                    if (target == targets.cend())
                        continue;
                    m_sheets.append(target->startsWith(u'/') ? target->sliced(1) : u"xl/"_s + *target);
                }
            }
        });
    }

    // The cells of the current row element, by column position; reads up to its end.
    QStringList row(const QString &path, QXmlStreamReader &xml, qsizetype expectedWidth)
    {
        QStringList cells;
        cells.reserve(expectedWidth);
        qint64 position = -1;
        while (xml.readNextStartElement()) {
            if (xml.name() != "c"_L1) {
                xml.skipCurrentElement();
                continue;
            }
            const QXmlStreamAttributes attributes = xml.attributes();
            position = columnPosition(attributes.value("r"_L1)).value_or(position + 1);
            if (position >= maxColumns)
                failBeyondLimits();
            QString text = cellText(path, xml, attributes);
            if (position < cells.size()) {
                cells[position] = std::move(text);
            } else {
                spend(position + 1 - cells.size());
                cells.resize(qsizetype(position));
                cells.append(std::move(text));
            }
        }
        return cells;
    }

    // The text of the current cell element; reads up to its end.
    QString cellText(const QString &path, QXmlStreamReader &xml, const QXmlStreamAttributes &attributes)
    {
        const CellType type = cellType(attributes.value("t"_L1));
        const qint64 style = integerAttribute(attributes, "s"_L1).value_or(-1);
        std::optional<QString> value;
        std::optional<QString> inlineText;
        while (xml.readNextStartElement()) {
            if (!value && xml.name() == "v"_L1)
                value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            else if (!inlineText && xml.name() == "is"_L1)
                inlineText = richText(xml);
            else
                xml.skipCurrentElement();
        }
        switch (type) {
        case CellType::SharedString: {
            if (!value)
                return QString();
            bool ok = false;
            const qint64 index = value->toLongLong(&ok);
            if (!ok || index < 0 || index >= m_strings.size())
                failDamaged(path, u"κελί με κείμενο που λείπει στο"_s);
            return m_strings.at(qsizetype(index));
        }
        case CellType::InlineString:
            return inlineText.value_or(QString());
        case CellType::Text:
            return value.value_or(QString());
        case CellType::Boolean:
            return value && *value == "1"_L1 ? u"True"_s : u"False"_s;
        case CellType::IsoDate:
            if (value && value->contains(u'T'))
                value->replace(value->indexOf(u'T'), 1, u' ');
            return value.value_or(QString());
        case CellType::Number:
            break;
        }
        if (!value || value->isEmpty())
            return QString();
        if (style >= 0 && style < m_dateStyles.size() && m_dateStyles.at(qsizetype(style)))
            return dateText(*value, m_date1904);
        return numberText(*value);
    }

    ZipArchive m_archive;
    QStringList m_strings;
    QList<bool> m_dateStyles; // per cell style: whether its number format is a date or time
    bool m_date1904 = false;
    QStringList m_sheets;
    qint64 m_cells = 0;
};

// Column names from the header row: its texts, "Unnamed: N" for empty ones, and
// "X.1", "X.2", … for names already taken.
QStringList columnNames(const QStringList &header, qsizetype width)
{
    QStringList names;
    names.reserve(width);
    QSet<QString> taken;
    QHash<QString, int> lastSuffix; // per base name: every suffix up to it is taken
    for (qsizetype j = 0; j < width; ++j) {
        const QString base =
            j < header.size() && !header[j].isEmpty() ? header[j] : u"Unnamed: "_s + QString::number(j);
        QString name = base;
        int &suffix = lastSuffix[base];
        while (taken.contains(name))
            name = base + u'.' + QString::number(++suffix);
        taken.insert(name);
        names.append(name);
    }
    return names;
}

} // namespace

Sheet readXlsx(const QByteArray &bytes)
{
    Book book(bytes);
    if (book.sheets().isEmpty())
        fail(u"Το αρχείο Excel δεν έχει φύλλο."_s);
    Grid grid = book.grid(book.sheets().first());
    grid.removeIf(&Book::isBlank);
    Sheet sheet;
    if (grid.isEmpty())
        return sheet;
    qsizetype width = 0;
    for (const QStringList &cells : std::as_const(grid))
        width = std::max(width, cells.size());
    if (qint64(grid.size()) * width > maxCells)
        failTooBig();
    sheet.columns = columnNames(grid.first(), width);
    sheet.rows.reserve(grid.size() - 1);
    for (qsizetype i = 1; i < grid.size(); ++i) {
        const QStringList &cells = grid.at(i);
        QMap<QString, QString> row;
        for (qsizetype j = 0; j < width; ++j)
            row.insert(sheet.columns.at(j), j < cells.size() ? cells.at(j) : QString());
        sheet.rows.append(std::move(row));
    }
    return sheet;
}

QList<Grid> readXlsxGrids(const QByteArray &bytes)
{
    Book book(bytes);
    QList<Grid> grids;
    for (const QString &path : book.sheets())
        grids.append(book.grid(path));
    return grids;
}

} // namespace order_intake
