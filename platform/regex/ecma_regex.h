#pragma once

#include <QFlags>
#include <QRegularExpression>
#include <QString>
#include <QStringView>

#include <functional>

namespace platform {

// Patterns are written in ECMAScript syntax; QRegularExpression is PCRE2.
// ecmaRegex() translates one into the other so that the ECMAScript meaning holds:
// - \s and \S are ECMAScript's fixed set of white space and line terminators;
// - \d, \w and \b stay ASCII (PCRE2 runs without Unicode properties);
// - . stops at all four ECMAScript line terminators (unless DotAll);
// - $ means end of input (PCRE2's $ also matches before a final line feed), and
//   with MultiLine, ^ and $ stop at every line terminator;
// - \uXXXX and \u{X...} become PCRE2 code point escapes; [] and [^] keep their meaning.
// Matching always runs on code points; in non-Unicode ECMAScript patterns only
// an unpaired surrogate could tell the difference.
enum class EcmaFlag {
    NoFlags = 0,
    Unicode = 0x1,
    IgnoreCase = 0x2,
    MultiLine = 0x4,
    DotAll = 0x8,
};
Q_DECLARE_FLAGS(EcmaFlags, EcmaFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(EcmaFlags)

// The PCRE2 text of an ECMAScript pattern.
QString ecmaToPcre(QStringView pattern, EcmaFlags flags = {});

// The compiled pattern, ready for concurrent use (compiled and optimised at once).
// An invalid pattern is a programming error and asserts in debug builds.
QRegularExpression ecmaRegex(QStringView pattern, EcmaFlags flags = {});

// ECMAScript white space and line terminators (the members of \s).
bool isEcmaSpace(char32_t c);

// The text without leading and trailing ECMAScript white space (String.prototype.trim).
QStringView ecmaTrimmed(QStringView text);

// The text with every match of the pattern replaced by what the function makes of it.
QString replaceMatches(const QString &text, const QRegularExpression &pattern,
                       const std::function<QString(const QRegularExpressionMatch &)> &replacement);

} // namespace platform
