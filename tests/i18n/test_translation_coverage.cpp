#include "order_intake/app/i18n.h"
#include "prospecting/core/i18n.h"
#include "tests/support/test_main.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

// Reads the sources of both applications and checks that every Greek text
// they look up has its English text, except the ones kept Greek on purpose.
namespace {

struct Token
{
    enum Kind { literal, identifier, punctuation };
    Kind kind;
    QString text;
    int line;
};

bool isHexDigit(QChar c)
{
    return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f');
}

bool isIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

bool isGreek(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return (c.unicode() >= 0x0370 && c.unicode() <= 0x03FF) || (c.unicode() >= 0x1F00 && c.unicode() <= 0x1FFF);
    });
}

// A C++ source as string literals (adjacent ones joined, escapes decoded),
// identifiers and punctuation; comments, character literals and numbers go.
class Lexer
{
public:
    explicit Lexer(const QString &source) : m_src(source) {}

    QList<Token> tokens()
    {
        QList<Token> out;
        while (m_at < m_src.size()) {
            const QChar c = m_src.at(m_at);
            if (c == u'\n') {
                ++m_line;
                ++m_at;
            } else if (c.isSpace()) {
                ++m_at;
            } else if (startsWith(u"//")) {
                while (m_at < m_src.size() && m_src.at(m_at) != u'\n')
                    ++m_at;
            } else if (startsWith(u"/*")) {
                const qsizetype end = m_src.indexOf(u"*/"_s, m_at + 2);
                skipTo(end < 0 ? m_src.size() : end + 2);
            } else if (c == u'"') {
                append(out, {Token::literal, quoted(), m_line});
            } else if (c == u'\'') {
                quoted();
            } else if (c.isDigit()) {
                while (m_at < m_src.size() && (isIdentifierChar(m_src.at(m_at)) || m_src.at(m_at) == u'.'
                                               || m_src.at(m_at) == u'\''))
                    ++m_at;
            } else if (isIdentifierChar(c)) {
                const qsizetype start = m_at;
                while (m_at < m_src.size() && isIdentifierChar(m_src.at(m_at)))
                    ++m_at;
                const QString word = m_src.sliced(start, m_at - start);
                const bool quote = m_at < m_src.size() && m_src.at(m_at) == u'"';
                static const QSet<QString> prefixes = {u"u"_s, u"u8"_s, u"U"_s, u"L"_s};
                static const QSet<QString> rawPrefixes = {u"R"_s, u"uR"_s, u"u8R"_s, u"UR"_s, u"LR"_s};
                if (quote && prefixes.contains(word))
                    append(out, {Token::literal, quoted(), m_line});
                else if (quote && rawPrefixes.contains(word))
                    append(out, {Token::literal, raw(), m_line});
                else
                    out.append({Token::identifier, word, m_line});
            } else {
                out.append({Token::punctuation, QString(c), m_line});
                ++m_at;
            }
        }
        return out;
    }

private:
    bool startsWith(QStringView text) const { return QStringView(m_src).sliced(m_at).startsWith(text); }

    void skipTo(qsizetype end)
    {
        m_line += int(QStringView(m_src).sliced(m_at, end - m_at).count(u'\n'));
        m_at = end;
    }

    // A literal right after another one continues it.
    static void append(QList<Token> &out, Token token)
    {
        if (!out.isEmpty() && out.last().kind == Token::literal)
            out.last().text += token.text;
        else
            out.append(std::move(token));
    }

    void skipSuffix()
    {
        while (m_at < m_src.size() && isIdentifierChar(m_src.at(m_at)))
            ++m_at;
    }

    // A "..." or '...' literal from its opening quote, decoded.
    QString quoted()
    {
        const QChar quote = m_src.at(m_at++);
        QString text;
        while (m_at < m_src.size() && m_src.at(m_at) != quote && m_src.at(m_at) != u'\n') {
            const QChar c = m_src.at(m_at++);
            if (c != u'\\' || m_at == m_src.size()) {
                text += c;
                continue;
            }
            const QChar e = m_src.at(m_at++);
            const auto hex = [this](qsizetype most) {
                qsizetype end = m_at;
                while (end < m_src.size() && end - m_at < most && isHexDigit(m_src.at(end)))
                    ++end;
                const uint value = m_src.sliced(m_at, end - m_at).toUInt(nullptr, 16);
                m_at = end;
                return value;
            };
            if (e == u'n')
                text += u'\n';
            else if (e == u't')
                text += u'\t';
            else if (e == u'r')
                text += u'\r';
            else if (e == u'0')
                text += QChar(0);
            else if (e == u'x')
                text += QChar(char16_t(hex(4)));
            else if (e == u'u')
                text += QChar(char16_t(hex(4)));
            else if (e == u'U') {
                const char32_t point = hex(8);
                text += QString::fromUcs4(&point, 1);
            }
            else
                text += e;
        }
        ++m_at;
        skipSuffix();
        return text;
    }

    // A raw literal from its opening quote.
    QString raw()
    {
        const qsizetype open = m_src.indexOf(u'(', m_at);
        const QString close = u")"_s + m_src.sliced(m_at + 1, open - m_at - 1) + u'"';
        const qsizetype end = m_src.indexOf(close, open);
        const QString text = m_src.sliced(open + 1, end - open - 1);
        skipTo(end + close.size());
        skipSuffix();
        return text;
    }

    const QString &m_src;
    qsizetype m_at = 0;
    int m_line = 1;
};

struct Found
{
    QString text;
    QString where;
};

// The literals of the arguments a lookup takes as texts: tr(text), trf(text,
// args), trn(count, one, many, args) and OrderI18n::translate(text).
QList<Found> lookedUp(const QList<Token> &tokens, const QString &file)
{
    QList<Found> found;
    const auto is = [&tokens](qsizetype at, Token::Kind kind, QStringView text) {
        return at >= 0 && at < tokens.size() && tokens.at(at).kind == kind && tokens.at(at).text == text;
    };
    for (qsizetype k = 0; k + 1 < tokens.size(); ++k) {
        const Token &name = tokens.at(k);
        if (name.kind != Token::identifier || !is(k + 1, Token::punctuation, u"("))
            continue;
        const bool scoped = is(k - 1, Token::punctuation, u":") && is(k - 2, Token::punctuation, u":");
        QList<int> texts;
        if (name.text == u"tr" || name.text == u"trf")
            texts = {0};
        else if (name.text == u"trn")
            texts = {1, 2};
        else if (name.text == u"translate" && scoped && is(k - 3, Token::identifier, u"OrderI18n"))
            texts = {0};
        // A member's lookup or Qt's own.
        if (texts.isEmpty() || is(k - 1, Token::punctuation, u".") || is(k - 1, Token::punctuation, u">")
            || (scoped && is(k - 3, Token::identifier, u"QObject")))
            continue;
        int depth = 0;
        int argument = 0;
        for (qsizetype at = k + 1; at < tokens.size(); ++at) {
            const Token &token = tokens.at(at);
            if (token.kind == Token::punctuation && u"([{"_s.contains(token.text)) {
                ++depth;
            } else if (token.kind == Token::punctuation && u")]}"_s.contains(token.text)) {
                if (--depth == 0)
                    break;
            } else if (depth == 1 && token.kind == Token::punctuation && token.text == u",") {
                ++argument;
            } else if (token.kind == Token::literal && texts.contains(argument)) {
                found.append({token.text, u"%1:%2"_s.arg(file).arg(token.line)});
            }
        }
    }
    return found;
}

struct Application
{
    QString name;
    const platform::Translator &translator;
    QStringList folders;       // where its sources are
    QStringList screenFolders; // where every Greek literal is a user text
    QString table;             // the file of its table
};

QList<Application> applications()
{
    return {
        {u"order_intake"_s, order_intake::OrderI18n::instance(), {u"order_intake"_s}, {u"order_intake/ui"_s},
         u"order_intake/app/i18n.cpp"_s},
        {u"prospecting"_s, prospecting::I18n::language(), {u"prospecting"_s},
         {u"prospecting/widgets"_s, u"prospecting/ui"_s}, u"prospecting/core/i18n.cpp"_s},
    };
}

QStringList sources(const QStringList &folders)
{
    const QDir root(QStringLiteral(TESSARO_SOURCE_DIR));
    QStringList files;
    for (const QString &folder : folders) {
        QDirIterator it(root.filePath(folder), {u"*.cpp"_s, u"*.h"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = root.relativeFilePath(it.next());
            if (!path.contains(u"node_modules/"))
                files.append(path);
        }
    }
    files.sort();
    return files;
}

QList<Token> tokensOf(const QString &file)
{
    QFile source(QStringLiteral(TESSARO_SOURCE_DIR) + u'/' + file);
    if (!source.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file));
    return Lexer(QString::fromUtf8(source.readAll())).tokens();
}

// The texts kept Greek on purpose, by application.
QHash<QString, QSet<QString>> keptGreek()
{
    QFile file(QStringLiteral(KEPT_GREEK_FILE));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        qFatal("cannot read the list of texts kept Greek");
    QHash<QString, QSet<QString>> kept;
    QString section;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']'))
            section = line.sliced(1, line.size() - 2);
        else
            kept[section].insert(QString(line).replace(u"\\n"_s, u"\n"_s));
    }
    return kept;
}

QString listed(const QList<Found> &found)
{
    QString text;
    for (const Found &one : found)
        text += u"\n  "_s + one.where + u": "_s + QString(one.text).replace(u'\n', u"\\n"_s);
    return text;
}

} // namespace

class TranslationCoverageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The scanner itself, on the shapes the sources use.
        const QList<Found> found = lookedUp(
            Lexer(uR"src(
                // tr(u"σχόλιο"_s)
                a = order_intake::tr(flag ? u"ναι"_s : u"όχι"_s);
                b = trf(u"{0} και "
                        u"{1}"_s, {u"όρισμα"_s, QString(u"x"_s)});
                c = trn(n, u"{0} είδος"_s, u"{0} είδη"_s, {u"τρία"_s});
                d = QObject::tr("Qt"); e = m.tr(u"μέλος"_s); f = OrderI18n::translate(uR"(ωμό\n)"_s);
                g = tr(u"\u03b1\x3b2'"_s); h = '"'; i = 1'000; j = tr(u"τέλος"_s);
            )src"_s).tokens(),
            u"f"_s);
        QStringList texts;
        for (const Found &one : found)
            texts.append(one.text);
        QCOMPARE(texts, (QStringList{u"ναι"_s, u"όχι"_s, u"{0} και {1}"_s, u"{0} είδος"_s, u"{0} είδη"_s,
                                     uR"(ωμό\n)"_s, u"αβ'"_s, u"τέλος"_s}));
        QCOMPARE(found.last().where, u"f:8"_s);
    }

    void application_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < applications().size(); ++i)
            QTest::newRow(qPrintable(applications().at(i).name)) << i;
    }

    // Every Greek text looked up, and every Greek literal of the screens, has
    // its English text or is on the list of texts kept Greek.
    void application()
    {
        QFETCH(int, index);
        const Application app = applications().at(index);
        const QSet<QString> kept = keptGreek().value(app.name);
        QList<Found> missing;
        QSet<QString> seen;
        QSet<QString> reported; // a looked-up literal of a screen is found twice
        const auto check = [&](const Found &one) {
            seen.insert(one.text);
            const QString place = one.where + u'\t' + one.text;
            if (isGreek(one.text) && !app.translator.hasEnglish(one.text) && !kept.contains(one.text)
                && !reported.contains(place)) {
                reported.insert(place);
                missing.append(one);
            }
        };
        for (const QString &file : sources(app.folders)) {
            if (file == app.table)
                continue;
            const QList<Token> tokens = tokensOf(file);
            for (const Found &one : lookedUp(tokens, file))
                check(one);
            if (std::none_of(app.screenFolders.begin(), app.screenFolders.end(),
                             [&file](const QString &folder) { return file.startsWith(folder + u'/'); }))
                continue;
            for (const Token &token : tokens) {
                if (token.kind == Token::literal)
                    check({token.text, u"%1:%2"_s.arg(file).arg(token.line)});
            }
        }
        if (!missing.isEmpty())
            QFAIL(qPrintable(u"%1 Greek texts without English:"_s.arg(missing.size()) + listed(missing)));

        QList<Found> wrongKept;
        for (const QString &text : kept) {
            if (app.translator.hasEnglish(text))
                wrongKept.append({text, u"kept Greek but translated"_s});
            else if (!seen.contains(text))
                wrongKept.append({text, u"kept Greek but no longer in the sources"_s});
        }
        if (!wrongKept.isEmpty())
            QFAIL(qPrintable(u"The list of texts kept Greek is out of date:"_s + listed(wrongKept)));
    }

    // One row per Greek text, and its English text has the same placeholders.
    void tables_data() { application_data(); }

    void tables()
    {
        QFETCH(int, index);
        const Application app = applications().at(index);
        static const QRegularExpression placeholder(u"\\{\\d+\\}"_s);
        const auto placeholders = [](QStringView text) {
            QStringList found;
            for (const QRegularExpressionMatch &match : placeholder.globalMatch(text.toString()))
                found.append(match.captured(0));
            found.sort();
            return found;
        };
        QList<Found> wrong;
        QSet<QStringView> keys;
        for (const std::span<const platform::Translation> table : app.translator.tables()) {
            for (const platform::Translation &row : table) {
                const QStringView greek(row.greek.data(), qsizetype(row.greek.size()));
                const QStringView english(row.english.data(), qsizetype(row.english.size()));
                if (keys.contains(greek))
                    wrong.append({greek.toString(), u"twice"_s});
                keys.insert(greek);
                if (placeholders(greek) != placeholders(english))
                    wrong.append({greek.toString(), u"other placeholders in English"_s});
            }
        }
        if (!wrong.isEmpty())
            QFAIL(qPrintable(u"Rows of the table to mend:"_s + listed(wrong)));
    }
};

TESSARO_TEST_GUILESS_MAIN(TranslationCoverageTest)
#include "test_translation_coverage.moc"
