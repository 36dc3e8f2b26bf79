#include "platform/regex/ecma_regex.h"

namespace platform {
namespace {

// The members of ECMAScript's \s, as the inside of a PCRE2 character class.
constexpr QStringView spaceClassBody =
    u"\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}";
constexpr QStringView lineTerminators = u"\\n\\r\\x{2028}\\x{2029}";

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

bool isEcmaSpace(char32_t c)
{
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

QStringView ecmaTrimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isEcmaSpace(text[begin].unicode()))
        ++begin;
    while (end > begin && isEcmaSpace(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin);
}

QString ecmaToPcre(QStringView pattern, EcmaFlags flags)
{
    QString out;
    out.reserve(pattern.size() * 2);
    bool inClass = false;
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = pattern[i];
        if (c == u'\\' && i + 1 < n) {
            const QChar e = pattern[++i];
            if (e == u's') {
                if (inClass)
                    out += spaceClassBody;
                else
                    out += u'[' + spaceClassBody + u']';
            } else if (e == u'S' && !inClass) { // inside a class \S keeps PCRE2's ASCII meaning
                out += u"[^" + spaceClassBody + u']';
            } else if (e == u'u' && i + 1 < n && pattern[i + 1] == u'{') {
                const qsizetype close = pattern.indexOf(u'}', i + 2);
                if (close < 0) {
                    out += u"\\u";
                    continue;
                }
                out += u"\\x{" + pattern.sliced(i + 2, close - i - 2) + u'}';
                i = close;
            } else if (e == u'u' && i + 4 < n && isHex(pattern[i + 1]) && isHex(pattern[i + 2])
                       && isHex(pattern[i + 3]) && isHex(pattern[i + 4])) {
                out += u"\\x{" + pattern.sliced(i + 1, 4) + u'}';
                i += 4;
            } else if (e == u'/') {
                out += u'/';
            } else if (e == u'0' && (i + 1 >= n || !pattern[i + 1].isDigit())) {
                out += u"\\x{0}";
            } else {
                out += u'\\';
                out += e;
            }
            continue;
        }
        if (inClass) {
            if (c == u']')
                inClass = false;
            else if (c == u'[')
                out += u'\\'; // literal in ECMAScript, POSIX class syntax in PCRE2
            out += c;
            continue;
        }
        switch (c.unicode()) {
        case u'[':
            if (pattern.sliced(i).startsWith(u"[]")) {
                out += u"(?!)";
                ++i;
            } else if (pattern.sliced(i).startsWith(u"[^]")) {
                out += u"(?s:.)";
                i += 2;
            } else {
                inClass = true;
                out += c;
                if (i + 1 < n && pattern[i + 1] == u'^') {
                    out += u'^';
                    ++i;
                }
            }
            break;
        case u'.':
            if (flags.testFlag(EcmaFlag::DotAll))
                out += u"(?s:.)";
            else
                out += u"[^" + lineTerminators + u']';
            break;
        case u'$':
            if (flags.testFlag(EcmaFlag::MultiLine))
                out += u"(?=[" + lineTerminators + u"]|\\z)";
            else
                out += u"\\z";
            break;
        case u'^':
            if (flags.testFlag(EcmaFlag::MultiLine))
                out += u"(?:\\A|(?<=[" + lineTerminators + u"]))";
            else
                out += u"\\A";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QRegularExpression ecmaRegex(QStringView pattern, EcmaFlags flags)
{
    QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
    if (flags.testFlag(EcmaFlag::IgnoreCase))
        options |= QRegularExpression::CaseInsensitiveOption;
    QRegularExpression compiled(ecmaToPcre(pattern, flags), options);
    Q_ASSERT_X(compiled.isValid(), "ecmaRegex", qPrintable(compiled.errorString()));
    compiled.optimize();
    return compiled;
}

QString replaceMatches(const QString &text, const QRegularExpression &pattern,
                       const std::function<QString(const QRegularExpressionMatch &)> &replacement)
{
    auto it = pattern.globalMatch(text);
    if (!it.hasNext())
        return text;
    QString out;
    qsizetype last = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(text).sliced(last, match.capturedStart() - last);
        out += replacement(match);
        last = match.capturedEnd();
    }
    out += QStringView(text).sliced(last);
    return out;
}

} // namespace platform
