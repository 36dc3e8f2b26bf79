#pragma once

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

// Keys of free text for comparing order lines, items, customers and learned
// corrections. Pure functions over constant tables; safe on any thread.
namespace order_intake {

// Upper case without accents: Unicode upper case, "ß" as "SS", no non-spacing marks.
QString plainUpper(QStringView text);

// The alphanumeric key: plainUpper, every run of characters other than 0-9, A-Z
// and Greek capitals as one space, trimmed.
QString norm(QStringView text);

// The text split at runs of white space, without empty pieces.
QStringList words(QStringView text);

// The norm words, each written in one script where look-alike letters are mixed.
QString oneScript(QStringView text);

// The canonical form of a product description: one script, sizes in millilitres
// (decimal ones read as written), synonyms, simple English plural stems.
QString canon(QStringView text);

// canon of a text whose oneScript form is already known.
QString canon(QStringView text, QStringView oneScriptForm);

// True when the word is made of ASCII letters only (and is not empty).
bool isAsciiAlpha(QStringView word);

// Nearest integer, halves to the even neighbour.
qint64 pyRound(double x);

// Unicode-aware word boundaries ("\b") and bracketed word classes ("[\w", "[^\w").
QString pyRe(QStringView pattern);

// The pyRe form of an ECMAScript pattern, compiled in Unicode mode.
QRegularExpression re(const QString &pattern, bool ignoreCase = false);

// re of "^(?:pattern)$": the pattern must match a whole text.
QRegularExpression reFull(const QString &pattern);

// The text holds a Greek letter, accented or not, of either case.
bool hasGreekLetter(QStringView text);

// The line with its Greek product words spelled in Latin letters; quantities,
// unit words, stop words and words the synonym table knows stay as written.
QString greekToLatin(QStringView line);

// Words that say nothing about which item is meant (upper case, no accents).
const QSet<QString> &stopWords();

// Greek forms, misspellings and variants of product words, mapped to one form.
const QHash<QString, QString> &synonyms();

// Building blocks, public for the tests' cross-checks.
namespace text_detail {

// The words of a oneScript text with every size as one word of millilitres:
// "ΝΕΡΟ 0 5 L" gives "ΝΕΡΟ", "500ML".
QStringList sizedWords(QStringView text);

} // namespace text_detail

} // namespace order_intake
