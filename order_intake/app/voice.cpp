#include "order_intake/app/voice.h"

#include "order_intake/engine/text.h"
#include "platform/regex/ecma_regex.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <initializer_list>
#include <utility>

using namespace Qt::StringLiterals;

namespace order_intake {
namespace {

constexpr QStringView boxWord = u"κιβώτια";
constexpr QStringView pieceWord = u"τεμάχια";

// One value for each word of a group.
template <typename T>
QHash<QString, T> byWord(std::initializer_list<std::pair<T, std::initializer_list<QString>>> groups)
{
    QHash<QString, T> out;
    for (const auto &[value, groupWords] : groups) {
        for (const QString &word : groupWords)
            out.insert(word, value);
    }
    return out;
}

// Upper case with the Greek accents and diaeresis folded away.
QString key(QStringView word)
{
    static const QHash<QChar, QChar> accentFold = {
        {u'Ά', u'Α'}, {u'Έ', u'Ε'}, {u'Ή', u'Η'}, {u'Ί', u'Ι'}, {u'Ϊ', u'Ι'}, {u'ΐ', u'Ι'},
        {u'Ό', u'Ο'}, {u'Ύ', u'Υ'}, {u'Ϋ', u'Υ'}, {u'ΰ', u'Υ'}, {u'Ώ', u'Ω'},
    };
    QString out = word.toString().toUpper();
    for (QChar &c : out)
        c = accentFold.value(c, c);
    return out;
}

const QHash<QString, int> &numberWords()
{
    static const QHash<QString, int> table = byWord<int>({
        {0, {u"ΜΗΔΕΝ"_s}},
        {1, {u"ΕΝΑ"_s, u"ΕΝΑΣ"_s, u"ΜΙΑ"_s, u"ΜΙΑΝ"_s, u"ΕΝΑΝ"_s}},
        {2, {u"ΔΥΟ"_s}},
        {3, {u"ΤΡΙΑ"_s, u"ΤΡΕΙΣ"_s}},
        {4, {u"ΤΕΣΣΕΡΑ"_s, u"ΤΕΣΣΕΡΙΣ"_s}},
        {5, {u"ΠΕΝΤΕ"_s}},
        {6, {u"ΕΞΙ"_s}},
        {7, {u"ΕΠΤΑ"_s, u"ΕΦΤΑ"_s}},
        {8, {u"ΟΚΤΩ"_s, u"ΟΧΤΩ"_s}},
        {9, {u"ΕΝΝΙΑ"_s, u"ΕΝΝΕΑ"_s}},
        {10, {u"ΔΕΚΑ"_s}},
        {11, {u"ΕΝΤΕΚΑ"_s}},
        {12, {u"ΔΩΔΕΚΑ"_s}},
        {13, {u"ΔΕΚΑΤΡΙΑ"_s, u"ΔΕΚΑΤΡΕΙΣ"_s}},
        {14, {u"ΔΕΚΑΤΕΣΣΕΡΑ"_s, u"ΔΕΚΑΤΕΣΣΕΡΙΣ"_s}},
        {15, {u"ΔΕΚΑΠΕΝΤΕ"_s}},
        {16, {u"ΔΕΚΑΕΞΙ"_s}},
        {17, {u"ΔΕΚΑΕΦΤΑ"_s, u"ΔΕΚΑΕΠΤΑ"_s}},
        {18, {u"ΔΕΚΑΟΧΤΩ"_s, u"ΔΕΚΑΟΚΤΩ"_s}},
        {19, {u"ΔΕΚΑΕΝΝΙΑ"_s, u"ΔΕΚΑΕΝΝΕΑ"_s}},
        {20, {u"ΕΙΚΟΣΙ"_s}},
        {30, {u"ΤΡΙΑΝΤΑ"_s}},
        {40, {u"ΣΑΡΑΝΤΑ"_s}},
        {50, {u"ΠΕΝΗΝΤΑ"_s}},
        {60, {u"ΕΞΗΝΤΑ"_s}},
        {70, {u"ΕΒΔΟΜΗΝΤΑ"_s}},
        {80, {u"ΟΓΔΟΝΤΑ"_s}},
        {90, {u"ΕΝΕΝΗΝΤΑ"_s}},
        {100, {u"ΕΚΑΤΟ"_s, u"ΕΚΑΤΟΝ"_s}},
        {200, {u"ΔΙΑΚΟΣΙΑ"_s, u"ΔΙΑΚΟΣΙΕΣ"_s, u"ΔΙΑΚΟΣΙΟΙ"_s}},
        {300, {u"ΤΡΙΑΚΟΣΙΑ"_s, u"ΤΡΙΑΚΟΣΙΕΣ"_s, u"ΤΡΙΑΚΟΣΙΟΙ"_s}},
        {400, {u"ΤΕΤΡΑΚΟΣΙΑ"_s, u"ΤΕΤΡΑΚΟΣΙΕΣ"_s}},
        {500, {u"ΠΕΝΤΑΚΟΣΙΑ"_s, u"ΠΕΝΤΑΚΟΣΙΕΣ"_s}},
        {600, {u"ΕΞΑΚΟΣΙΑ"_s, u"ΕΞΑΚΟΣΙΕΣ"_s}},
        {700, {u"ΕΠΤΑΚΟΣΙΑ"_s, u"ΕΦΤΑΚΟΣΙΑ"_s}},
        {800, {u"ΟΚΤΑΚΟΣΙΑ"_s, u"ΟΧΤΑΚΟΣΙΑ"_s}},
        {900, {u"ΕΝΝΙΑΚΟΣΙΑ"_s, u"ΕΝΝΙΑΚΟΣΙΕΣ"_s}},
        {1000, {u"ΧΙΛΙΑ"_s, u"ΧΙΛΙΕΣ"_s}},
    });
    return table;
}

const QHash<QString, QString> &halves()
{
    static const QHash<QString, QString> table = byWord<QString>({
        {u"1,5"_s, {u"ΕΝΑΜΙΣΙ"_s, u"ΕΝΑΜΙΣΥ"_s, u"ΕΝΑΜΙΣΗ"_s, u"ΜΙΑΜΙΣΗ"_s, u"ΜΙΑΜΙΣΙ"_s}},
        {u"0,5"_s, {u"ΜΙΣΟ"_s, u"ΜΙΣΗ"_s}},
    });
    return table;
}

// Measure words and the suffix that joins them to the number before them.
const QHash<QString, QString> &measures()
{
    static const QHash<QString, QString> table = byWord<QString>({
        {u"ml"_s, {u"ML"_s, u"ΜΛ"_s, u"ΜΙΛΙΛΙΤΡΑ"_s}},
        {u"cl"_s, {u"CL"_s, u"ΣΙΛ"_s, u"ΣΙ"_s, u"ΕΚΑΤΟΣΤΑ"_s, u"ΕΚΑΤΟΣΤΟΛΙΤΡΑ"_s}},
        {u"L"_s, {u"Λ"_s, u"L"_s, u"LT"_s, u"ΛΙΤΡΟ"_s, u"ΛΙΤΡΑ"_s, u"ΛΙΤΡΟΥ"_s, u"ΛΙΤΡΩΝ"_s}},
        {u"%"_s, {u"ΒΑΘΜΟΙ"_s, u"ΒΑΘΜΟΥΣ"_s, u"ΒΑΘΜΩΝ"_s, u"%"_s}},
        {u"kg"_s, {u"ΚΙΛΑ"_s, u"ΚΙΛΟ"_s, u"ΚΙΛΟΥ"_s, u"KG"_s}},
        {u"g"_s, {u"ΓΡΑΜΜΑΡΙΑ"_s, u"ΓΡΑΜΜΑΡΙΩΝ"_s, u"ΓΡ"_s}},
    });
    return table;
}

const QSet<QString> &boxWords()
{
    static const QSet<QString> table = {
        u"ΚΙΒΩΤΙΟ"_s, u"ΚΙΒΩΤΙΑ"_s, u"ΚΙΒ"_s, u"ΚΟΥΤΑ"_s, u"ΚΟΥΤΕΣ"_s, u"ΚΟΥΤΙ"_s,
        u"ΚΟΥΤΙΑ"_s, u"ΚΑΦΑΣΙ"_s, u"ΚΑΦΑΣΙΑ"_s, u"ΚΑΣΟΝΙ"_s, u"ΚΑΣΟΝΙΑ"_s, u"ΚΑΣΑ"_s,
        u"ΚΑΣΕΣ"_s, u"ΧΑΡΤΟΚΙΒΩΤΙΟ"_s, u"ΧΑΡΤΟΚΙΒΩΤΙΑ"_s, u"ΖΕΛΑΤΙΝΑ"_s, u"ΖΕΛΑΤΙΝΕΣ"_s,
        u"ΕΞΑΔΑ"_s, u"ΕΞΑΔΕΣ"_s, u"ΔΩΔΕΚΑΔΑ"_s, u"ΔΩΔΕΚΑΔΕΣ"_s, u"ΚΙΒΩΤΙΩΝ"_s,
    };
    return table;
}

const QSet<QString> &pieceWords()
{
    static const QSet<QString> table = {
        u"ΤΕΜΑΧΙΟ"_s, u"ΤΕΜΑΧΙΑ"_s, u"ΤΕΜ"_s, u"ΚΟΜΜΑΤΙ"_s, u"ΚΟΜΜΑΤΙΑ"_s, u"ΜΠΟΥΚΑΛΙ"_s,
        u"ΜΠΟΥΚΑΛΙΑ"_s, u"ΦΙΑΛΗ"_s, u"ΦΙΑΛΕΣ"_s, u"ΤΕΜΑΧΙΩΝ"_s, u"ΜΠΟΥΚΑΛΙΩΝ"_s, u"ΦΙΑΛΩΝ"_s,
        u"ΤΕΝΕΚΕΔΕΣ"_s, u"ΚΟΥΤΑΚΙΑ"_s, u"ΑΣΚΟΙ"_s, u"ΑΣΚΟΣ"_s,
    };
    return table;
}

// Words and marks that end an item.
const QSet<QString> &separators()
{
    static const QSet<QString> table = {
        u"ΚΑΙ"_s, u"ΚΙ"_s, u"ΕΠΙΣΗΣ"_s, u"ΑΚΟΜΗ"_s, u"ΑΚΟΜΑ"_s, u"ΜΕΤΑ"_s,
        u"ΣΥΝ"_s, u"ΤΕΛΕΙΑ"_s, u"ΚΟΜΜΑ"_s, u","_s, u"."_s, u";"_s,
    };
    return table;
}

// Words that are never part of a description.
const QSet<QString> &fillerWords()
{
    static const QSet<QString> table = {
        u"ΘΑ"_s, u"ΗΘΕΛΑ"_s, u"ΘΕΛΩ"_s, u"ΘΕΛΟΥΜΕ"_s, u"ΘΕΛΕΙ"_s, u"ΒΑΛΕ"_s, u"ΒΑΛΤΕ"_s,
        u"ΒΑΛΕΜΟΥ"_s, u"ΓΡΑΨΕ"_s, u"ΓΡΑΨΤΕ"_s, u"ΔΩΣΕ"_s, u"ΔΩΣΤΕ"_s, u"ΣΤΕΙΛΕ"_s,
        u"ΣΤΕΙΛΤΕ"_s, u"ΦΕΡΕ"_s, u"ΦΕΡΤΕ"_s, u"ΠΑΡΕ"_s, u"ΜΟΥ"_s, u"ΜΑΣ"_s, u"ΤΟΥ"_s,
        u"ΠΑΡΑΚΑΛΩ"_s, u"ΛΟΙΠΟΝ"_s, u"ΕΕΕ"_s, u"ΕΕ"_s, u"Ε"_s, u"ΕΜ"_s, u"ΕΜΜ"_s, u"ΧΜΜ"_s,
        u"ΑΑ"_s, u"ΑΑΑ"_s, u"ΟΚ"_s, u"ΟΚΕΙ"_s, u"ΕΝΤΑΞΕΙ"_s, u"ΝΑΙ"_s, u"ΚΑΛΑ"_s, u"ΑΣ"_s,
        u"ΠΟΥΜΕ"_s, u"ΠΕΡΙΠΟΥ"_s, u"ΤΟ"_s, u"ΤΑ"_s, u"ΤΗΝ"_s, u"ΤΙΣ"_s, u"ΤΟΝ"_s, u"ΤΩΝ"_s,
        u"ΟΙ"_s, u"Η"_s, u"Ο"_s, u"ΑΠΟ"_s, u"ΑΠ"_s, u"ΑΠ'"_s, u"ΑΚΟΜΗ"_s, u"ΑΚΟΜΑ"_s,
        u"ΕΠΙΣΗΣ"_s, u"ΜΕΤΑ"_s, u"ΚΑΙ"_s, u"ΚΙ"_s, u"ΣΥΝ"_s, u"ΤΕΛΕΙΑ"_s, u"ΚΟΜΜΑ"_s,
        u"ΑΛΛΑ"_s, u"ΑΛΛΟ"_s, u"ΑΛΛΕΣ"_s, u"ΑΛΛΟΙ"_s, u"ΠΑΡΑΓΓΕΛΙΑ"_s,
    };
    return table;
}

const QSet<QString> &deleteWords()
{
    static const QSet<QString> table = {
        u"ΣΒΗΣΕ"_s, u"ΣΒΗΣΤΕ"_s, u"ΔΙΑΓΡΑΨΕ"_s, u"ΔΙΕΓΡΑΨΕ"_s, u"ΑΚΥΡΩΣΕ"_s,
        u"ΑΚΥΡΟ"_s, u"ΒΓΑΛΕ"_s, u"ΒΓΑΛΤΕ"_s, u"ΑΦΑΙΡΕΣΕ"_s,
    };
    return table;
}

const QSet<QString> &allWords()
{
    static const QSet<QString> table = {u"ΟΛΑ"_s, u"ΟΛΕΣ"_s, u"ΟΛΟ"_s, u"ΟΛΟΥΣ"_s, u"ΑΡΧΗ"_s};
    return table;
}

const QSet<QString> &doneWords()
{
    static const QSet<QString> table = {
        u"ΑΥΤΑ"_s, u"ΤΕΛΟΣ"_s, u"ΤΕΛΕΙΩΣΑ"_s, u"ΤΕΛΕΙΩΣΑΜΕ"_s, u"ΤΙΠΟΤΑ"_s, u"ΤΙΠΟΤΕ"_s,
        u"ΟΛΟΚΛΗΡΩΣΗ"_s, u"ΣΤΟΠ"_s, u"STOP"_s, u"ΕΙΝΑΙ"_s, u"ΗΤΑΝ"_s,
    };
    return table;
}

const QSet<QString> &correctionWords()
{
    static const QSet<QString> table = {
        u"ΟΧΙ"_s, u"ΛΑΘΟΣ"_s, u"ΣΥΓΓΝΩΜΗ"_s, u"ΣΥΓΝΩΜΗ"_s, u"ΔΙΟΡΘΩΣΗ"_s,
        u"ΔΙΟΡΘΩΣΕ"_s, u"ΑΛΛΑΞΕ"_s, u"ΚΑΝΕ"_s, u"ΚΑΝΤΟ"_s, u"ΚΑΝΤΑ"_s,
    };
    return table;
}

bool isNumber(const QString &token)
{
    static const QRegularExpression number = platform::ecmaRegex(uR"(^\d+(?:[.,]\d+)?$)");
    return number.match(token).hasMatch();
}

bool isMark(QStringView token)
{
    return token == u"," || token == u"." || token == u";";
}

// Numbers, words and the marks , . ; of an utterance; "!" and "?" vanish.
QStringList tokens(const QString &text)
{
    static const QRegularExpression token =
        platform::ecmaRegex(uR"(\d+(?:[.,]\d+)?|[^\s,.;!?]+|[,.;])", platform::EcmaFlag::Unicode);
    QString percent = text;
    percent.replace(u"τοις εκατό"_s, u"%"_s).replace(u"Τοις εκατό"_s, u"%"_s);
    QStringList out;
    QRegularExpressionMatchIterator matches = token.globalMatch(numbersToDigits(percent));
    while (matches.hasNext())
        out.append(matches.next().captured());
    return out;
}

// One order line while it is being dictated.
struct Item
{
    enum class Unit { None, Box, Piece };

    QString quantity;
    Unit unit = Unit::None;
    QStringList words;
    bool quantityFirst = false; // the quantity came before any description word

    bool hasQuantity() const { return !quantity.isEmpty(); }
    bool hasWords() const { return !words.isEmpty(); }

    QString line() const
    {
        QStringList parts;
        if (hasQuantity())
            parts.append(quantity);
        if (unit != Unit::None)
            parts.append((unit == Unit::Box ? boxWord : pieceWord).toString());
        parts.append(words);
        return platform::ecmaTrimmed(parts.join(u' ')).toString();
    }
};

// The order lines of a run of tokens.
QStringList itemLines(const QStringList &tokenList)
{
    QStringList out;
    Item item;
    const auto finish = [&out, &item] {
        if (item.hasWords())
            out.append(item.line());
        item = Item();
    };
    for (qsizetype i = 0; i < tokenList.size(); ++i) {
        const QString &token = tokenList[i];
        const QString tokenKey = key(token);
        const QString next = i + 1 < tokenList.size() ? tokenList[i + 1] : QString();
        const QString nextKey = key(next);

        if (separators().contains(tokenKey)) {
            if (item.hasWords() && (item.hasQuantity() || isNumber(next) || halves().contains(nextKey)))
                finish();
            else if (item.hasWords() && (tokenKey == u"ΚΑΙ" || tokenKey == u"ΚΙ"))
                item.words.append(token);
            continue;
        }

        if (isNumber(token)) {
            const auto measure = measures().constFind(nextKey);
            if (measure != measures().cend()) {
                if (item.hasQuantity() && item.hasWords() && !item.quantityFirst)
                    finish();
                item.words.append(token + *measure);
                ++i;
                continue;
            }
            if (item.hasQuantity() && item.hasWords())
                finish();
            if (!item.hasQuantity() || item.hasWords()) {
                item.quantityFirst = !item.hasWords();
                item.quantity = token;
            } else {
                item.words.append(token);
            }
            continue;
        }

        const bool box = boxWords().contains(tokenKey);
        if (box || pieceWords().contains(tokenKey)) {
            const Item::Unit unit = box ? Item::Unit::Box : Item::Unit::Piece;
            if (!item.hasQuantity()) {
                item.quantity = u"1"_s;
                item.unit = unit;
                item.quantityFirst = !item.hasWords();
            } else if (item.unit == Item::Unit::None) {
                item.unit = unit;
            }
            continue;
        }

        if (fillerWords().contains(tokenKey))
            continue;

        if (item.hasQuantity() && item.hasWords() && !item.quantityFirst)
            finish();
        item.words.append(token);
    }
    finish();
    return out;
}

// A correction: new lines in place of the last one, or a new quantity and unit for it.
VoiceUpdate correction(const QStringList &tokenList)
{
    const auto start = std::find_if(tokenList.cbegin(), tokenList.cend(), [](const QString &token) {
        return !isMark(token) && !correctionWords().contains(key(token));
    });
    const QStringList rest(start, tokenList.cend());

    VoiceUpdate update;
    update.items = itemLines(rest);
    if (!update.items.isEmpty()) {
        update.replaceLast = true;
        return update;
    }
    const auto quantity = std::find_if(rest.cbegin(), rest.cend(), isNumber);
    if (quantity == rest.cend()) {
        update.undo = true; // a bare "όχι" takes the last line back
        return update;
    }
    update.quantity = *quantity;
    for (const QString &token : rest) {
        const QString tokenKey = key(token);
        if (pieceWords().contains(tokenKey))
            update.unit = pieceWord.toString();
        else if (boxWords().contains(tokenKey))
            update.unit = boxWord.toString();
    }
    return update;
}

} // namespace

QString numbersToDigits(const QString &text)
{
    constexpr int none = -1;
    QStringList out;
    int running = none;
    const auto writeRunning = [&out, &running] {
        if (running != none)
            out.append(QString::number(running));
        running = none;
    };
    for (const QString &word : words(text)) {
        const QString wordKey = key(word);
        const auto number = numberWords().constFind(wordKey);
        if (number == numberWords().cend()) {
            writeRunning();
            out.append(halves().value(wordKey, word));
            continue;
        }
        const int value = *number;
        if (running != none && value == 1000 && running <= 999)
            running *= 1000;
        else if (running >= 1000 && running % 1000 == 0 && value <= 999)
            running += value;
        else if (running >= 100 && running % 100 == 0 && value <= 99)
            running += value;
        else if (running >= 20 && running % 10 == 0 && value >= 1 && value <= 9)
            running += value;
        else {
            writeRunning();
            running = value;
        }
    }
    writeRunning();
    return out.join(u' ');
}

VoiceUpdate parseSpoken(const QString &utterance)
{
    static const QRegularExpression customerCue = platform::ecmaRegex(
        uR"(^(?:για\s+(?:τον|την|το)\s+)?πελάτη[ςσ]?\s*:?\s+(.+)$)",
        platform::EcmaFlag::IgnoreCase | platform::EcmaFlag::Unicode);

    const QString text = platform::ecmaTrimmed(utterance).toString();
    if (text.isEmpty())
        return {};

    const QRegularExpressionMatch customer = customerCue.match(text);
    if (customer.hasMatch()) {
        VoiceUpdate update;
        update.customer = platform::ecmaTrimmed(customer.capturedView(1)).toString();
        return update;
    }

    const QStringList tokenList = tokens(text);
    QStringList keys;
    for (const QString &token : tokenList) {
        if (!isMark(token))
            keys.append(key(token));
    }
    if (keys.isEmpty())
        return {};

    const auto anyIn = [&keys](const QSet<QString> &table) {
        return std::any_of(keys.cbegin(), keys.cend(), [&table](const QString &k) { return table.contains(k); });
    };

    if (deleteWords().contains(keys.first()) || (keys.size() >= 3 && keys[0] == u"ΑΠΟ" && keys[2] == u"ΑΡΧΗ")) {
        VoiceUpdate update;
        if (anyIn(allWords()))
            update.clear = true;
        else
            update.undo = true;
        return update;
    }

    QStringList said = keys;
    said.removeIf([](const QString &k) { return fillerWords().contains(k); });
    if (!said.isEmpty()
        && std::all_of(said.cbegin(), said.cend(), [](const QString &k) { return doneWords().contains(k); })) {
        VoiceUpdate update;
        update.done = true;
        return update;
    }

    if (correctionWords().contains(keys.first()))
        return correction(tokenList);

    VoiceUpdate update;
    update.items = itemLines(tokenList);
    return update;
}

QStringList applyVoice(const QStringList &lines, const VoiceUpdate &update)
{
    static const QRegularExpression linePattern = platform::ecmaRegex(
        uR"(^(\d+(?:[.,]\d+)?)\s+(κιβώτια|τεμάχια)?\s*(.*)$)", platform::EcmaFlag::Unicode);

    QStringList out = lines;
    if (update.clear)
        out.clear();
    if (update.undo && !out.isEmpty())
        out.removeLast();
    if (update.quantity && !out.isEmpty()) {
        const QString old = out.takeLast();
        const QRegularExpressionMatch parts = linePattern.match(old);
        const QString unit = update.unit ? *update.unit : parts.captured(2);
        QStringList line = {*update.quantity};
        if (!unit.isEmpty())
            line.append(unit);
        line.append(parts.hasMatch() ? parts.captured(3) : old);
        out.append(platform::ecmaTrimmed(line.join(u' ')).toString());
    }
    if (update.replaceLast && !out.isEmpty())
        out.removeLast();
    out.append(update.items);
    return out;
}

} // namespace order_intake
