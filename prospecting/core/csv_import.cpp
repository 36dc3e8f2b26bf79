#include "prospecting/core/csv_import.h"

#include "platform/errors/format_error.h"
#include "platform/mail/charset.h"
#include "prospecting/core/i18n.h"

#include <QStringDecoder>

#include <array>

using namespace Qt::StringLiterals;

namespace prospecting {

namespace {

char16_t foldedGreekLetter(char16_t c)
{
    switch (c) {
    case u'ά':
        return u'α';
    case u'έ':
        return u'ε';
    case u'ή':
        return u'η';
    case u'ί':
    case u'ϊ':
    case u'ΐ':
        return u'ι';
    case u'ό':
        return u'ο';
    case u'ύ':
    case u'ϋ':
    case u'ΰ':
        return u'υ';
    case u'ώ':
        return u'ω';
    case u'ς':
        return u'σ';
    default:
        return c;
    }
}

struct FieldInfo
{
    CsvField field;
    QString key;
    QString label;
    QStringList aliases; // folded
};

const std::array<FieldInfo, 9> &fieldInfos()
{
    static const std::array<FieldInfo, 9> infos{{
        {CsvField::name, u"name"_s, u"Όνομα"_s,
         {u"ονομα"_s, u"επωνυμια"_s, u"επιχειρηση"_s, u"name"_s, u"title"_s, u"business"_s}},
        {CsvField::category, u"category"_s, u"Κατηγορία"_s, {u"κατηγορια"_s, u"category"_s, u"ειδοσ"_s, u"type"_s}},
        {CsvField::area, u"area"_s, u"Περιοχή"_s,
         {u"περιοχη"_s, u"δημοσ"_s, u"πολη"_s, u"area"_s, u"city"_s, u"municipality"_s, u"locality"_s}},
        {CsvField::address, u"address"_s, u"Διεύθυνση"_s, {u"διευθυνση"_s, u"οδοσ"_s, u"address"_s, u"street"_s}},
        {CsvField::lat, u"lat"_s, u"Γεωγρ. πλάτος"_s, {u"lat"_s, u"latitude"_s, u"πλατοσ"_s}},
        {CsvField::lng, u"lng"_s, u"Γεωγρ. μήκος"_s, {u"lng"_s, u"lon"_s, u"long"_s, u"longitude"_s, u"μηκοσ"_s}},
        {CsvField::phone, u"phone"_s, u"Τηλέφωνο"_s,
         {u"τηλεφωνο"_s, u"τηλ"_s, u"phone"_s, u"tel"_s, u"telephone"_s, u"κινητο"_s}},
        {CsvField::email, u"email"_s, u"Email"_s, {u"email"_s, u"e-mail"_s, u"mail"_s}},
        {CsvField::website, u"website"_s, u"Ιστοσελίδα"_s,
         {u"ιστοσελιδα"_s, u"website"_s, u"site"_s, u"url"_s, u"web"_s}},
    }};
    return infos;
}

const FieldInfo &infoOf(CsvField field)
{
    return fieldInfos()[static_cast<size_t>(field)];
}

// Bytes Windows-1253 leaves undefined.
bool undefinedIn1253(uchar b)
{
    return b == 0x81 || b == 0x88 || b == 0x8A || (b >= 0x8C && b <= 0x90) || b == 0x98 || b == 0x9A
           || (b >= 0x9C && b <= 0x9F) || b == 0xAA || b == 0xD2 || b == 0xFF;
}

QString decodeWindows1253(QByteArrayView bytes)
{
    QString text = platform::decodeCharset(bytes, u"windows-1253").value_or(QString());
    if (text.size() != bytes.size()) {
        // One character per byte is what the code page gives; keep that shape.
        text = QString(bytes.size(), QChar(0xFFFD));
    }
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<uchar>(bytes[i]);
        if (undefinedIn1253(b))
            text[i] = QChar(char16_t(b));
    }
    return text;
}

[[noreturn]] void refuse(const QString &text, qsizetype bound)
{
    throw platform::FormatError(trf(text, {QString::number(bound)}));
}

QChar chooseDelimiter(const QString &text)
{
    QStringView first;
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        QStringView line = QStringView(text).mid(start, end - start);
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!line.trimmed().isEmpty()) {
            first = line;
            break;
        }
        start = end + 1;
    }
    QChar best = u';';
    qsizetype bestCount = first.count(u';');
    for (const QChar c : {QChar(u','), QChar(u'\t')}) {
        const qsizetype n = first.count(c);
        if (n > bestCount) {
            best = c;
            bestCount = n;
        }
    }
    return best;
}

} // namespace

QString foldGreek(const QString &text)
{
    QString out = text.toLower();
    for (QChar &c : out)
        c = QChar(foldedGreekLetter(c.unicode()));
    return out;
}

QList<CsvField> csvFields()
{
    QList<CsvField> fields;
    for (const FieldInfo &info : fieldInfos())
        fields << info.field;
    return fields;
}

QString csvFieldKey(CsvField field)
{
    return infoOf(field).key;
}

QString csvFieldLabel(CsvField field)
{
    return tr(infoOf(field).label);
}

QString decodeCsvBytes(QByteArrayView bytes)
{
    if (bytes.size() > maxCsvBytes)
        refuse(u"Το αρχείο CSV είναι πολύ μεγάλο (έως {0} MB)."_s, maxCsvBytes >> 20);
    if (bytes.size() >= 3 && bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return decodeWindows1253(bytes);
}

CsvTable parseCsv(const QString &text)
{
    const QChar delimiter = chooseDelimiter(text);
    QList<QStringList> records;
    QStringList record;
    QString field;
    qsizetype cells = 0;
    const qsizetype n = text.size();
    const auto addToField = [&field](QChar c) {
        if (field.size() >= maxCsvFieldLength)
            refuse(u"Ένα πεδίο του αρχείου CSV είναι πολύ μεγάλο (έως {0} χαρακτήρες). Μήπως λείπει ένα εισαγωγικό;"_s,
                   maxCsvFieldLength);
        field += c;
    };
    auto endField = [&] {
        if (record.size() >= maxCsvColumns)
            refuse(u"Μια γραμμή του αρχείου CSV έχει πάρα πολλές στήλες (έως {0})."_s, maxCsvColumns);
        if (++cells > maxCsvCells)
            refuse(u"Το αρχείο CSV έχει πάρα πολλά κελιά (έως {0})."_s, maxCsvCells);
        record << field.trimmed();
        field.clear();
    };
    auto endRecord = [&] {
        endField();
        const bool blank = std::all_of(record.cbegin(), record.cend(), [](const QString &f) { return f.isEmpty(); });
        if (!blank && records.size() > maxCsvRows)
            refuse(u"Το αρχείο CSV έχει πάρα πολλές γραμμές (έως {0})."_s, maxCsvRows);
        if (!blank)
            records << record;
        record.clear();
    };
    qsizetype i = 0;
    bool atFieldStart = true;
    while (i < n) {
        const QChar c = text.at(i);
        if (atFieldStart && c == u'"') {
            // Quoted: runs to a quote followed by the delimiter, a line end or the end.
            ++i;
            while (i < n) {
                const QChar q = text.at(i);
                if (q == u'"') {
                    if (i + 1 < n && text.at(i + 1) == u'"') {
                        addToField(u'"');
                        i += 2;
                        continue;
                    }
                    if (i + 1 == n || text.at(i + 1) == delimiter || text.at(i + 1) == u'\n'
                        || text.at(i + 1) == u'\r') {
                        ++i;
                        break;
                    }
                }
                addToField(q);
                ++i;
            }
            atFieldStart = false;
            continue;
        }
        atFieldStart = false;
        if (c == delimiter) {
            endField();
            atFieldStart = true;
            ++i;
        } else if (c == u'\r' || c == u'\n') {
            endRecord();
            atFieldStart = true;
            i += (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') ? 2 : 1;
        } else {
            addToField(c);
            ++i;
        }
    }
    if (!atFieldStart || !field.isEmpty() || !record.isEmpty())
        endRecord();

    CsvTable table;
    if (records.isEmpty())
        return table;
    table.header = records.takeFirst();
    table.rows = std::move(records);
    return table;
}

CsvMapping guessMapping(const QStringList &header)
{
    CsvMapping mapping;
    QList<bool> taken(header.size(), false);
    QStringList folded;
    folded.reserve(header.size());
    for (const QString &h : header)
        folded << foldGreek(h).trimmed();
    for (const FieldInfo &info : fieldInfos()) {
        for (qsizetype col = 0; col < header.size(); ++col) {
            if (taken[col])
                continue;
            const QString &h = folded[col];
            const bool match = std::any_of(info.aliases.cbegin(), info.aliases.cend(),
                                           [&h](const QString &alias) { return h.startsWith(alias); });
            if (match) {
                mapping.append({info.field, static_cast<int>(col)});
                taken[col] = true;
                break;
            }
        }
    }
    return mapping;
}

QList<CsvImportRow> buildRows(const CsvTable &table, const CsvMapping &mapping,
                              const std::optional<QString> &defaultCategory)
{
    QList<CsvImportRow> out;
    out.reserve(table.rows.size());
    const QString categoryKey = csvFieldKey(CsvField::category);
    for (const QStringList &row : table.rows) {
        CsvImportRow importRow;
        for (const auto &[field, column] : mapping) {
            if (column >= 0 && column < row.size() && !row[column].isEmpty())
                importRow.insert(infoOf(field).key, row[column]);
        }
        if (defaultCategory) {
            const bool ownCategory = std::any_of(mapping.cbegin(), mapping.cend(), [&row](const auto &entry) {
                return entry.first == CsvField::category && entry.second >= 0 && entry.second < row.size()
                       && !row[entry.second].isEmpty();
            });
            if (!ownCategory)
                importRow.insert(categoryKey, *defaultCategory);
        }
        out << importRow;
    }
    return out;
}

} // namespace prospecting
