#include "platform/mail/mime_message.h"

#include "platform/mail/encoded_words.h"
#include "platform/mail/transfer_encoding.h"
#include "platform/regex/ecma_regex.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

// Deeper multiparts and parts beyond the count are not split.
constexpr int maxDepth = 40;
constexpr int maxParts = 1000;

bool isSpace(QChar c)
{
    return platform::isEcmaSpace(c.unicode());
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A field name: printable ASCII other than the colon.
bool isFieldName(QByteArrayView name)
{
    if (name.isEmpty())
        return false;
    for (const char c : name) {
        if (c < 33 || c > 126)
            return false;
    }
    return true;
}

QByteArrayView trimBlanks(QByteArrayView text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && (isBlank(text[start]) || text[start] == '\r'))
        ++start;
    while (end > start && (isBlank(text[end - 1]) || text[end - 1] == '\r'))
        --end;
    return text.sliced(start, end - start);
}

QString mediaTypeOf(const QString &contentType)
{
    const qsizetype semicolon = contentType.indexOf(u';');
    const QString type = QStringView(contentType).first(semicolon < 0 ? contentType.size() : semicolon).trimmed().toString().toLower();
    if (type.isEmpty() || !type.contains(u'/'))
        return u"text/plain"_s;
    return type;
}

class Parser
{
public:
    explicit Parser(QStringList &problems)
        : m_problems(problems)
    {
    }

    MimePart parse(QByteArrayView bytes, int depth)
    {
        ++m_parts;
        MimePart part;
        part.body = bytes.sliced(readFields(bytes, part.fields));
        if (const auto contentType = part.field(u"content-type"))
            part.mediaType = mediaTypeOf(*contentType);
        if (part.mediaType.startsWith("multipart/"_L1))
            split(part, depth);
        return part;
    }

private:
    void note(const QString &text)
    {
        if (!m_problems.contains(text))
            m_problems.append(text);
    }

    // Reads the header fields; returns where the body begins.
    static qsizetype readFields(QByteArrayView bytes, QList<MimePart::Field> &fields)
    {
        QList<std::pair<QByteArray, QByteArray>> raw;
        qsizetype pos = 0;
        while (pos < bytes.size()) {
            const qsizetype newline = bytes.indexOf('\n', pos);
            const qsizetype next = newline < 0 ? bytes.size() : newline + 1;
            QByteArrayView line = bytes.sliced(pos, (newline < 0 ? bytes.size() : newline) - pos);
            if (line.endsWith('\r'))
                line.chop(1);
            if (line.isEmpty()) {
                pos = next;
                break;
            }
            if (isBlank(line.front())) {
                if (!raw.isEmpty())
                    raw.back().second += line;
                pos = next;
                continue;
            }
            const qsizetype colon = line.indexOf(':');
            const QByteArrayView name = colon < 0 ? QByteArrayView() : trimBlanks(line.first(colon));
            if (!isFieldName(name))
                break; // not a field: the body begins here
            raw.append({name.toByteArray(), line.sliced(colon + 1).toByteArray()});
            pos = next;
        }
        fields.reserve(raw.size());
        for (const auto &[name, value] : raw)
            fields.append({QString::fromUtf8(name), QString::fromUtf8(trimBlanks(value))});
        return pos;
    }

    void split(MimePart &part, int depth)
    {
        if (depth >= maxDepth) {
            note(u"Το μήνυμα έχει πολύ βαθιά ένθεση μερών: τα εσωτερικά μέρη δεν διαβάστηκαν."_s);
            return;
        }
        const QByteArray boundary = part.parameter(u"content-type", u"boundary").value_or(QString()).toUtf8();
        if (boundary.isEmpty()) {
            note(missingBoundary());
            return;
        }
        const QByteArray delimiter = "--" + boundary;
        const QByteArrayView body = part.body;
        qsizetype from = 0;
        qsizetype partStart = -1;
        while (true) {
            const qsizetype at = body.indexOf(delimiter, from);
            if (at < 0)
                break;
            from = at + 1;
            if (at > 0 && body[at - 1] != '\n')
                continue;
            qsizetype end = at + delimiter.size();
            const bool closing = body.sliced(end).startsWith("--");
            if (closing)
                end += 2;
            while (end < body.size() && isBlank(body[end]))
                ++end;
            if (end < body.size() && body[end] == '\r')
                ++end;
            if (end < body.size() && body[end] != '\n')
                continue; // a longer line that only begins like a delimiter
            if (partStart >= 0 && !addChild(part, body.sliced(partStart, contentEnd(body, partStart, at) - partStart), depth))
                return;
            if (closing)
                return;
            partStart = end < body.size() ? end + 1 : end;
            from = partStart;
        }
        if (partStart < 0) {
            note(missingBoundary());
            return;
        }
        note(u"Το μήνυμα είναι κομμένο: το τελευταίο μέρος του ίσως είναι ελλιπές."_s);
        addChild(part, body.sliced(partStart), depth);
    }

    // The end of a part's content: the line break before a delimiter belongs to it.
    static qsizetype contentEnd(QByteArrayView body, qsizetype start, qsizetype delimiter)
    {
        qsizetype end = delimiter;
        if (end > start && body[end - 1] == '\n')
            --end;
        if (end > start && body[end - 1] == '\r')
            --end;
        return end;
    }

    bool addChild(MimePart &part, QByteArrayView bytes, int depth)
    {
        if (m_parts >= maxParts) {
            note(u"Το μήνυμα έχει πάρα πολλά μέρη: διαβάστηκαν μόνο τα πρώτα "_s + QString::number(maxParts)
                 + u"."_s);
            return false;
        }
        part.children.append(parse(bytes, depth + 1));
        return true;
    }

    static QString missingBoundary()
    {
        return u"Ένα σύνθετο μέρος του μηνύματος δεν έχει διαχωριστικά και δεν διαβάστηκε."_s;
    }

    QStringList &m_problems;
    int m_parts = 0;
};

int hexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// The order of an RFC 2231 section, or nullopt when the parameter is no section
// of that name ("name*", "name*0", "name*0*", ...).
std::optional<qint64> sectionOrder(const QString &parameter, const QString &name)
{
    if (!parameter.startsWith(name) || parameter.size() == name.size() || parameter[name.size()] != u'*')
        return std::nullopt;
    QStringView rest = QStringView(parameter).sliced(name.size() + 1);
    if (rest.isEmpty())
        return 0;
    if (rest.endsWith(u'*'))
        rest.chop(1);
    if (rest.isEmpty() || !std::all_of(rest.begin(), rest.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    qint64 order = 0;
    for (const QChar c : rest)
        order = std::min<qint64>(order * 10 + (c.unicode() - u'0'), std::numeric_limits<int>::max());
    return order;
}

} // namespace

std::optional<QString> MimePart::field(QStringView name) const
{
    for (const Field &f : fields) {
        if (QStringView(f.name).compare(name, Qt::CaseInsensitive) == 0)
            return f.value;
    }
    return std::nullopt;
}

std::optional<QString> MimePart::parameter(QStringView fieldName, QStringView parameterName) const
{
    const std::optional<QString> value = field(fieldName);
    if (!value)
        return std::nullopt;
    for (const auto &[name, parameterValue] : headerParameters(*value)) {
        if (name == parameterName)
            return parameterValue;
    }
    return std::nullopt;
}

QByteArray MimePart::content() const
{
    QString encoding = field(u"content-transfer-encoding").value_or(QString()).toLower();
    encoding.removeIf([](QChar c) { return isSpace(c); });
    if (encoding == "base64"_L1)
        return fromBase64(body);
    if (encoding == "quoted-printable"_L1)
        return fromQuotedPrintable(body);
    return body.toByteArray();
}

QList<std::pair<QString, QString>> headerParameters(QStringView value)
{
    QList<std::pair<QString, QString>> parameters;
    QHash<QString, qsizetype> positions;
    const qsizetype n = value.size();
    auto skipSpaces = [&](qsizetype i) {
        while (i < n && isSpace(value[i]))
            ++i;
        return i;
    };
    qsizetype from = 0;
    bool unclosedQuote = false;
    while (true) {
        const qsizetype semicolon = value.indexOf(u';', from);
        if (semicolon < 0)
            break;
        from = semicolon + 1;
        qsizetype i = skipSpaces(semicolon + 1);
        const qsizetype nameStart = i;
        while (i < n && value[i] != u'=' && value[i] != u';' && !isSpace(value[i]))
            ++i;
        const qsizetype nameEnd = i;
        i = skipSpaces(i);
        if (nameEnd == nameStart || i >= n || value[i] != u'=')
            continue;
        const qsizetype valueStart = skipSpaces(i + 1);
        qsizetype valueEnd = -1;
        if (valueStart < n && value[valueStart] == u'"' && !unclosedQuote) {
            for (qsizetype j = valueStart + 1; j < n; ++j) {
                if (value[j] == u'\\') {
                    ++j;
                } else if (value[j] == u'"') {
                    valueEnd = j + 1;
                    break;
                }
            }
            // A later quote lies inside this scan, after an escaping backslash,
            // so a scan from it would run to the end the same way.
            unclosedQuote = valueEnd < 0;
        }
        if (valueEnd < 0) {
            valueEnd = value.indexOf(u';', valueStart);
            if (valueEnd < 0)
                valueEnd = n;
        }
        from = valueEnd;

        QString parameterValue = value.sliced(valueStart, valueEnd - valueStart).trimmed().toString();
        if (parameterValue.size() >= 2 && parameterValue.startsWith(u'"') && parameterValue.endsWith(u'"'))
            parameterValue = parameterValue.sliced(1, parameterValue.size() - 2).replace(u"\\\""_s, u"\""_s);
        const QString name = value.sliced(nameStart, nameEnd - nameStart).toString().toLower();
        const auto known = positions.constFind(name);
        if (known != positions.constEnd()) {
            parameters[*known].second = parameterValue;
        } else {
            positions.insert(name, parameters.size());
            parameters.append({name, parameterValue});
        }
    }
    return parameters;
}

MimeMessage::MimeMessage(QByteArray raw)
    : m_raw(std::move(raw))
{
    Parser parser(m_problems);
    m_root = parser.parse(m_raw, 0);
}

std::optional<QString> MimePart::decodedParameter(QStringView fieldName, const QString &name,
                                                  DecodeIssues *issues) const
{
    const std::optional<QString> value = field(fieldName);
    if (!value)
        return std::nullopt;
    struct Section
    {
        qint64 order;
        bool extended;
        QString value;
    };
    QList<Section> sections;
    for (const auto &[parameterName, parameterValue] : headerParameters(*value)) {
        if (parameterName == name)
            return decodeEncodedWords(parameterValue, issues);
        if (const std::optional<qint64> order = sectionOrder(parameterName, name))
            sections.append({*order, parameterName.endsWith(u'*'), parameterValue});
    }
    if (sections.isEmpty())
        return std::nullopt;
    std::stable_sort(sections.begin(), sections.end(),
                     [](const Section &a, const Section &b) { return a.order < b.order; });

    QByteArray bytes;
    std::optional<QString> charset;
    bool malformed = false;
    auto appendChar = [&](QChar c, char16_t limit) {
        if (c.unicode() <= limit) {
            bytes += static_cast<char>(c.unicode());
        } else {
            bytes += QString(c).toUtf8();
            malformed = true;
        }
    };
    for (const Section &section : sections) {
        QStringView text = section.value;
        if (!section.extended) {
            for (const QChar c : text)
                appendChar(c, 0xFF);
            continue;
        }
        if (!charset && text.count(u'\'') >= 2) {
            const qsizetype first = text.indexOf(u'\'');
            const qsizetype second = text.indexOf(u'\'', first + 1);
            charset = text.first(first).toString();
            text = text.sliced(second + 1);
        }
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == u'%') {
                const int high = i + 2 < text.size() ? hexDigit(text[i + 1]) : -1;
                const int low = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
                if (high >= 0 && low >= 0) {
                    bytes += static_cast<char>(high << 4 | low);
                    i += 2;
                    continue;
                }
                malformed = true;
            }
            appendChar(text[i], 0x7F);
        }
    }
    if (malformed && issues)
        issues->append({DecodeIssue::Kind::Malformed, {}});
    return decodeText(bytes, charset && !charset->isEmpty() ? *charset : u"utf-8"_s, issues);
}


} // namespace platform
