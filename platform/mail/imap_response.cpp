#include "platform/mail/imap_response.h"

#include "platform/mail/mail_error.h"

#include <iterator>
#include <vector>

namespace platform {
namespace {

constexpr int maxNesting = 64;

[[noreturn]] void syntaxError()
{
    throw ImapSyntaxError();
}

bool isDigits(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

bool isStatusName(QByteArrayView name)
{
    return name == "OK" || name == "NO" || name == "BAD" || name == "BYE" || name == "PREAUTH";
}

// A cursor over one response.
class Parser
{
public:
    explicit Parser(QByteArrayView input)
        : m_in(input)
    {
    }

    bool atEnd() const { return m_pos >= m_in.size(); }
    bool atLineEnd() const { return atEnd() || peek() == '\r' || peek() == '\n'; }

    bool skip(char c)
    {
        if (atEnd() || peek() != c)
            return false;
        ++m_pos;
        return true;
    }

    void expect(char c)
    {
        if (!skip(c))
            syntaxError();
    }

    void skipSpaces()
    {
        while (skip(' ')) {
        }
    }

    QByteArray atom() { return atomView().toByteArray(); }

    // An atom; a "[" inside it runs to its matching "]" (BODY[HEADER.FIELDS (DATE)]).
    QByteArrayView atomView()
    {
        const qsizetype start = m_pos;
        int brackets = 0;
        while (!atEnd()) {
            const char c = peek();
            if (c == '\r' || c == '\n')
                break;
            if (brackets == 0 && (c == ' ' || c == '(' || c == ')' || c == '"'))
                break;
            if (c == '[')
                ++brackets;
            else if (c == ']' && brackets > 0)
                --brackets;
            ++m_pos;
        }
        if (brackets > 0 || m_pos == start)
            syntaxError();
        return m_in.sliced(start, m_pos - start);
    }

    ImapValue value(int depth = 0)
    {
        if (atLineEnd())
            syntaxError();
        if (++m_values > maxImapValues)
            throw ImapSyntaxError::tooLarge();
        ImapValue result;
        switch (peek()) {
        case '(':
            if (depth >= maxNesting)
                syntaxError();
            ++m_pos;
            result.type = ImapValue::Type::List;
            result.items = listItems(depth);
            break;
        case '"':
            result.type = ImapValue::Type::String;
            result.text = quoted();
            break;
        case '{':
            result.type = ImapValue::Type::String;
            result.text = literal();
            break;
        case ')':
            syntaxError();
        default: {
            const QByteArrayView atom = atomView();
            if (atom.compare("NIL", Qt::CaseInsensitive) != 0) {
                result.type = ImapValue::Type::Atom;
                result.text = atom.toByteArray();
            }
        }
        }
        return result;
    }

    // The members of a list up to its ")". They gather on a stack shared by
    // all levels and move into a list of their exact size: one allocation.
    QList<ImapValue> listItems(int depth)
    {
        const std::size_t base = m_pending.size();
        for (;;) {
            skipSpaces();
            if (skip(')'))
                break;
            m_pending.push_back(value(depth + 1));
        }
        const auto first = m_pending.begin() + qsizetype(base);
        QList<ImapValue> items(std::make_move_iterator(first), std::make_move_iterator(m_pending.end()));
        m_pending.erase(first, m_pending.end());
        return items;
    }

    QList<ImapValue> valuesToLineEnd()
    {
        QList<ImapValue> values;
        for (;;) {
            skipSpaces();
            if (atLineEnd())
                return values;
            values.append(value());
        }
    }

    // What follows a status name: an optional [code] and the text.
    void responseText(ImapResponse &response)
    {
        skipSpaces();
        if (skip('[')) {
            response.code = bracketed();
            skipSpaces();
        }
        response.text = restOfLine();
    }

    QByteArray restOfLine()
    {
        const qsizetype start = m_pos;
        while (!atLineEnd())
            ++m_pos;
        return m_in.sliced(start, m_pos - start).toByteArray();
    }

    void expectLineEnd()
    {
        skip('\r');
        expect('\n');
        if (!atEnd())
            syntaxError();
    }

private:
    char peek() const { return m_in[m_pos]; }

    QByteArray quoted()
    {
        expect('"');
        QByteArray text;
        for (;;) {
            // Everything up to the next quote, backslash or line end in one piece.
            const qsizetype start = m_pos;
            while (!atEnd() && !isQuotedSpecial(peek()))
                ++m_pos;
            const QByteArrayView piece = m_in.sliced(start, m_pos - start);
            if (text.isEmpty() && !atEnd() && peek() == '"') {
                ++m_pos;
                return piece.toByteArray(); // nothing escaped
            }
            text.append(piece);
            if (atLineEnd())
                syntaxError();
            if (m_in[m_pos++] == '"')
                return text;
            if (atLineEnd())
                syntaxError();
            text += m_in[m_pos++]; // escaped
        }
    }

    static bool isQuotedSpecial(char c) { return c == '"' || c == '\\' || c == '\r' || c == '\n'; }

    QByteArray literal()
    {
        expect('{');
        const qsizetype start = m_pos;
        while (!atEnd() && peek() >= '0' && peek() <= '9')
            ++m_pos;
        const QByteArrayView digits = m_in.sliced(start, m_pos - start);
        if (!isDigits(digits))
            syntaxError();
        const qint64 size = digits.toLongLong();
        skip('+');
        expect('}');
        skip('\r');
        expect('\n');
        if (size > m_in.size() - m_pos)
            syntaxError();
        const QByteArray text = m_in.sliced(m_pos, size).toByteArray();
        m_pos += size;
        return text;
    }

    // The inside of [...] up to the matching bracket; the "[" is already read.
    QByteArray bracketed()
    {
        const qsizetype start = m_pos;
        int depth = 1;
        while (!atLineEnd()) {
            const char c = peek();
            if (c == '[') {
                ++depth;
            } else if (c == ']' && --depth == 0) {
                const QByteArray inside = m_in.sliced(start, m_pos - start).toByteArray();
                ++m_pos;
                return inside;
            }
            ++m_pos;
        }
        syntaxError();
    }

    QByteArrayView m_in;
    qsizetype m_pos = 0;
    std::vector<ImapValue> m_pending; // members of the lists being read
    qint64 m_values = 0;              // read so far
};

void parseUntagged(Parser &parser, ImapResponse &response)
{
    const QByteArrayView first = parser.atomView();
    if (isDigits(first)) {
        response.number = first.toLongLong();
        parser.expect(' ');
        response.name = parser.atom().toUpper();
        if (response.name == "FETCH") {
            parser.skipSpaces();
            response.values.append(parser.value());
            if (!response.values.first().isList())
                syntaxError();
        }
        parser.restOfLine();
        return;
    }
    response.name = first.toByteArray().toUpper();
    if (isStatusName(response.name)) {
        parser.responseText(response);
    } else if (response.name == "CAPABILITY" || response.name == "LIST" || response.name == "LSUB"
               || response.name == "SEARCH" || response.name == "ESEARCH" || response.name == "FLAGS") {
        response.values = parser.valuesToLineEnd();
    } else {
        // Responses the client does not use: keep what reads, never fail on them.
        try {
            response.values = parser.valuesToLineEnd();
        } catch (const ImapSyntaxError &) {
            response.values.clear();
        }
        parser.restOfLine();
    }
}

} // namespace

QByteArray ImapValue::textOrEmpty() const
{
    return isAtom() || isString() ? text : QByteArray();
}

std::optional<qint64> ImapValue::number() const
{
    if (!isAtom() || !isDigits(text))
        return std::nullopt;
    return text.toLongLong();
}

bool ImapValue::isAtom(QByteArrayView keyword) const
{
    return isAtom() && text.compare(keyword, Qt::CaseInsensitive) == 0;
}

bool ImapResponse::isStatus() const
{
    return kind != Kind::Continuation && isStatusName(name);
}

std::optional<qint64> trailingLiteralSize(QByteArrayView line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    if (!line.endsWith('}'))
        return std::nullopt;
    line.chop(1);
    if (line.endsWith('+'))
        line.chop(1);
    const qsizetype open = line.lastIndexOf('{');
    if (open < 0)
        return std::nullopt;
    const QByteArrayView digits = line.sliced(open + 1);
    if (!isDigits(digits))
        return std::nullopt;
    const qint64 size = digits.toLongLong();
    if (size > maxImapLiteral)
        syntaxError();
    return size;
}

ImapResponse parseImapResponse(QByteArrayView input)
{
    Parser parser(input);
    ImapResponse response;
    if (parser.skip('+')) {
        response.kind = ImapResponse::Kind::Continuation;
        parser.skipSpaces();
        response.text = parser.restOfLine();
    } else if (parser.skip('*')) {
        response.kind = ImapResponse::Kind::Untagged;
        parser.expect(' ');
        parseUntagged(parser, response);
    } else {
        response.kind = ImapResponse::Kind::Tagged;
        response.tag = parser.atom();
        parser.expect(' ');
        response.name = parser.atom().toUpper();
        if (response.name != "OK" && response.name != "NO" && response.name != "BAD")
            syntaxError();
        parser.responseText(response);
    }
    parser.expectLineEnd();
    return response;
}

} // namespace platform
