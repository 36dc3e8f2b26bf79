// ECMAScript patterns on PCRE2 must find what an ECMAScript engine finds.
// Node.js, where present, is the reference engine for the whole table.
#include "platform/regex/ecma_regex.h"
#include "tests/support/node_script.h"
#include "tests/support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using platform::EcmaFlag;
using platform::EcmaFlags;
using namespace Qt::StringLiterals;

namespace {

struct Case
{
    const char *name;
    QString pattern;
    QString flags; // ECMAScript flag letters: u, i, m, s
    QString input;
    QList<QPair<int, int>> matches; // [start, end) of every match, in UTF-16 units
};

QList<Case> cases()
{
    return {
        {"\\s is the ECMAScript set", u"\\s+"_s, u""_s, u"a\u00A0b\u2028c\u180Ed\uFEFFe"_s, {{1, 2}, {3, 4}, {7, 8}}},
        {"\\S is its complement", u"\\S+"_s, u""_s, u"a\u00A0bc"_s, {{0, 1}, {2, 4}}},
        {"\\s inside a class", u"[\\s|;]+"_s, u""_s, u"a \u00A0|;b"_s, {{1, 5}}},
        {"$ is the end of input", u"^a$"_s, u""_s, u"a\n"_s, {}},
        {". stops at line terminators", u"a.b"_s, u""_s, u"a\u2028b a\rb a b"_s, {{8, 11}}},
        {"dotAll", u"a.b"_s, u"s"_s, u"a\u2028b"_s, {{0, 3}}},
        {"\\d is ASCII", u"\\d+"_s, u"u"_s, u"12٣4"_s, {{0, 2}, {3, 4}}},
        {"\\w is ASCII", u"\\w+"_s, u"u"_s, u"ab αβ_1"_s, {{0, 2}, {5, 7}}},
        {"\\b is ASCII", u"\\bfoo\\b"_s, u""_s, u"foo αfoo xfoo"_s, {{0, 3}, {5, 8}}},
        {"empty class", u"a[]"_s, u""_s, u"a[]"_s, {}},
        {"any-character class", u"a[^]b"_s, u""_s, u"a\nb"_s, {{0, 3}}},
        {"[ inside a class", u"[a[]+"_s, u""_s, u"x[a[y"_s, {{1, 4}}},
        {"multiline anchors", u"^\\w+$"_s, u"m"_s, u"ab\ncd\u2028ef"_s, {{0, 2}, {3, 5}, {6, 8}}},
        {"multiline $ before CR", u"x$"_s, u"m"_s, u"x\r\nx"_s, {{0, 1}, {3, 4}}},
        {"\\u escape", u"\\u0391+"_s, u""_s, u"ΑΑB"_s, {{0, 2}}},
        {"\\u{} escape", u"\\u{1F600}"_s, u"u"_s, u"a😀"_s, {{1, 3}}},
        {"ignore case greek", u"σ+"_s, u"iu"_s, u"ΣσA"_s, {{0, 2}}},
        {"unicode property", u"\\p{Mn}"_s, u"u"_s, u"e\u0301"_s, {{1, 2}}},
        {"look-behind class", u"(?<![\\w.,])\\d+"_s, u""_s, u"a1 2 .3 44"_s, {{3, 4}, {8, 10}}},
        {"named group", u"(?<n>a)\\k<n>"_s, u""_s, u"aab"_s, {{0, 2}}},
        {"escaped slash and dollar", u"\\/\\$"_s, u""_s, u"a/$"_s, {{1, 3}}},
    };
}

QList<QPair<int, int>> pcreMatches(const Case &c)
{
    EcmaFlags flags;
    if (c.flags.contains(u'u'))
        flags |= EcmaFlag::Unicode;
    if (c.flags.contains(u'i'))
        flags |= EcmaFlag::IgnoreCase;
    if (c.flags.contains(u'm'))
        flags |= EcmaFlag::MultiLine;
    if (c.flags.contains(u's'))
        flags |= EcmaFlag::DotAll;
    const QRegularExpression re = platform::ecmaRegex(c.pattern, flags);
    QList<QPair<int, int>> out;
    for (auto it = re.globalMatch(c.input); it.hasNext();) {
        const auto m = it.next();
        out.append({int(m.capturedStart()), int(m.capturedEnd())});
    }
    return out;
}

} // namespace

class EcmaRegexTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void matchesAsEcmaScript_data()
    {
        QTest::addColumn<int>("index");
        const QList<Case> all = cases();
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(all[i].name) << i;
    }

    void matchesAsEcmaScript()
    {
        QFETCH(int, index);
        const Case c = cases().at(index);
        const QString pcre = platform::ecmaToPcre(c.pattern);
        QVERIFY2(platform::ecmaRegex(c.pattern).isValid(), qPrintable(pcre));
        QCOMPARE(pcreMatches(c), c.matches);
    }

    // The expected offsets above are checked against a real ECMAScript engine.
    void tableAgreesWithNode()
    {
        QJsonArray input;
        for (const Case &c : cases())
            input.append(QJsonObject{{u"p"_s, c.pattern}, {u"f"_s, c.flags}, {u"s"_s, c.input}});
        const test_support::NodeRun run = test_support::evaluateInNode(
            u"input.map(c => [...c.s.matchAll(new RegExp(c.p, c.f + 'g'))]"
            u"  .map(m => [m.index, m.index + m[0].length]))"_s,
            QJsonDocument(input));
        if (!run.installed)
            QSKIP("node is not installed");
        QVERIFY(run.succeeded);
        const QJsonArray results = run.output.array();
        const QList<Case> all = cases();
        QCOMPARE(results.size(), all.size());
        for (int i = 0; i < all.size(); ++i) {
            QList<QPair<int, int>> expected;
            for (const QJsonValue &m : results[i].toArray())
                expected.append({m[0].toInt(), m[1].toInt()});
            QVERIFY2(expected == all[i].matches, all[i].name);
        }
    }

    void replaceMatches()
    {
        const QRegularExpression digits = platform::ecmaRegex(u"\\d+");
        const auto bracket = [](const QRegularExpressionMatch &m) { return u'<' + m.captured() + u'>'; };
        QCOMPARE(platform::replaceMatches(u"a1b22"_s, digits, bracket), u"a<1>b<22>"_s);
        QCOMPARE(platform::replaceMatches(u"12"_s, digits, bracket), u"<12>"_s);
        QCOMPARE(platform::replaceMatches(u"none"_s, digits, bracket), u"none"_s);
        const QRegularExpression start = platform::ecmaRegex(u"^");
        QCOMPARE(platform::replaceMatches(u"ab"_s, start, [](const auto &) { return u">"_s; }), u">ab"_s);
    }
};

TESSARO_TEST_GUILESS_MAIN(EcmaRegexTest)
#include "test_ecma_regex.moc"
