#include "order_intake/engine/classify.h"

#include "order_intake/engine/quantities.h"
#include "order_intake/engine/text.h"
#include "platform/regex/ecma_regex.h"

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;
using platform::EcmaFlag;

namespace order_intake {
namespace {

const QStringList &towns()
{
    // Each in norm form, padded with a space on each side for whole-word tests.
    static const QStringList padded = [] {
        const QStringList names = {
            u"ΑΘΗΝΑ"_s, u"ΑΘΗΝΩΝ"_s, u"ATHENS"_s, u"ATHINA"_s, u"ΘΕΣΣΑΛΟΝΙΚΗ"_s, u"ΘΕΣ/ΝΙΚΗ"_s,
            u"THESSALONIKI"_s, u"ΠΕΙΡΑΙΑΣ"_s, u"ΠΕΙΡΑΙΑ"_s, u"PIRAEUS"_s, u"ΠΑΤΡΑ"_s, u"ΗΡΑΚΛΕΙΟ"_s, u"ΛΑΡΙΣΑ"_s,
            u"ΙΩΑΝΝΙΝΑ"_s, u"ΧΑΝΙΑ"_s, u"ΡΕΘΥΜΝΟ"_s, u"ΧΑΛΚΙΔΑ"_s, u"ΚΑΒΑΛΑ"_s, u"ΣΕΡΡΕΣ"_s, u"ΞΑΝΘΗ"_s,
            u"ΚΟΜΟΤΗΝΗ"_s, u"ΑΛΕΞΑΝΔΡΟΥΠΟΛΗ"_s, u"ΚΑΤΕΡΙΝΗ"_s, u"ΒΕΡΟΙΑ"_s, u"ΚΟΖΑΝΗ"_s, u"ΚΑΡΔΙΤΣΑ"_s,
            u"ΤΡΙΚΑΛΑ"_s, u"ΛΑΜΙΑ"_s, u"ΑΓΡΙΝΙΟ"_s, u"ΤΡΙΠΟΛΗ"_s, u"ΣΠΑΡΤΗ"_s, u"ΚΟΡΙΝΘΟΣ"_s, u"ΝΑΥΠΛΙΟ"_s,
            u"ΕΡΜΟΥΠΟΛΗ"_s, u"ΑΡΓΟΣΤΟΛΙ"_s, u"ΜΥΤΙΛΗΝΗ"_s, u"ΓΛΥΦΑΔΑ"_s, u"ΜΑΡΟΥΣΙ"_s, u"ΚΗΦΙΣΙΑ"_s,
            u"ΧΑΛΑΝΔΡΙ"_s, u"ΠΕΡΙΣΤΕΡΙ"_s, u"ΚΑΛΛΙΘΕΑ"_s, u"ΝΕΑ ΣΜΥΡΝΗ"_s, u"ΠΑΛΑΙΟ ΦΑΛΗΡΟ"_s, u"ΑΙΓΑΛΕΩ"_s,
            u"ΧΑΪΔΑΡΙ"_s, u"ΧΑΙΔΑΡΙ"_s, u"ΜΕΤΑΜΟΡΦΩΣΗ"_s, u"ΑΧΑΡΝΕΣ"_s, u"ΑΣΠΡΟΠΥΡΓΟΣ"_s, u"ΕΛΕΥΣΙΝΑ"_s,
            u"ΜΕΓΑΡΑ"_s, u"ΚΟΡΩΠΙ"_s, u"ΠΑΙΑΝΙΑ"_s, u"ΣΠΑΤΑ"_s, u"ΒΟΥΛΑ"_s, u"ΒΑΡΗ"_s, u"ΑΓΙΑ ΠΑΡΑΣΚΕΥΗ"_s,
            u"ΧΟΛΑΡΓΟΣ"_s, u"ΠΑΓΚΡΑΤΙ"_s, u"ΖΩΓΡΑΦΟΥ"_s, u"ΙΛΙΟΝ"_s, u"ΝΙΚΑΙΑ"_s, u"ΚΕΡΑΤΣΙΝΙ"_s, u"ΚΑΛΑΜΑΡΙΑ"_s,
            u"ΕΥΟΣΜΟΣ"_s, u"ΣΤΑΥΡΟΥΠΟΛΗ"_s, u"ΣΙΝΔΟΣ"_s, u"ΘΕΡΜΗ"_s, u"ΠΥΛΑΙΑ"_s, u"ΕΛΛΑΔΑ"_s, u"ΕΛΛΑΣ"_s,
            u"GREECE"_s, u"HELLAS"_s,        };
        QStringList out;
        for (const QString &name : names)
            out.append(u' ' + norm(name) + u' ');
        return out;
    }();
    return padded;
}

const QSet<QString> &totalWords()
{
    static const QSet<QString> words = {
        u"ΚΙΒΩΤΙΩΝ"_s, u"ΚΙΒΩΤΙΑ"_s, u"ΚΙΒΩΤΙΟ"_s, u"ΚΙΒ"_s, u"ΚΙΒΤ"_s, u"ΤΕΜΑΧΙΩΝ"_s, u"ΤΕΜΑΧΙΑ"_s,
        u"ΤΕΜΑΧΙΟ"_s, u"ΤΕΜ"_s, u"ΤΜΧ"_s, u"ΠΟΣΟΤΗΤΑ"_s, u"ΠΟΣΟΤΗΤΑΣ"_s, u"ΠΟΣΟΤΗΤΩΝ"_s, u"ΠΟΣ"_s,
        u"ΠΑΡΑΓΓΕΛΙΑΣ"_s, u"ΠΑΡΑΓΓΕΛΙΑ"_s, u"ΑΞΙΑ"_s, u"ΑΞΙΑΣ"_s, u"ΕΙΔΩΝ"_s, u"ΕΙΔΗ"_s, u"ΓΡΑΜΜΩΝ"_s,
        u"ΚΙΛΑ"_s, u"ΚΙΛΩΝ"_s, u"ΚΙΛ"_s, u"ΛΙΤΡΑ"_s, u"ΛΙΤΡΩΝ"_s, u"ΛΙΤ"_s, u"ΦΙΑΛΕΣ"_s, u"ΦΙΑΛΩΝ"_s,
        u"ΠΑΛΕΤΕΣ"_s, u"ΠΑΛΕΤΩΝ"_s, u"ΕΥΡΩ"_s, u"ΜΕ"_s, u"ΧΩΡΙΣ"_s, u"ΦΠΑ"_s, u"ΚΑΘΑΡΗ"_s, u"ΚΑΘΑΡΟ"_s,
        u"ΤΙΜΗ"_s, u"ΚΑΙ"_s, u"ΣΕ"_s, u"ΤΩΝ"_s, u"ΤΗΣ"_s, u"ΓΙΑ"_s, u"EUR"_s, u"PCS"_s, u"PIECES"_s,
        u"BOXES"_s, u"BOX"_s, u"CASES"_s, u"CASE"_s, u"CTN"_s, u"CARTONS"_s, u"QTY"_s, u"QUANTITY"_s,
        u"AMOUNT"_s, u"ORDER"_s, u"ITEMS"_s, u"UNITS"_s, u"KG"_s, u"LT"_s, u"L"_s, u"VAT"_s, u"EXCL"_s,
        u"INCL"_s, u"NET"_s, u"BOTTLES"_s, u"PALLETS"_s, u"VALUE"_s, u"OF"_s, u"AND"_s,    };
    return words;
}

struct Patterns
{
    QRegularExpression qtyOnly =
        re(uR"re(^\s*\(?\d{1,4}(?:[.,]\d{1,2})?\)?\s*(?:)re"_s + qtyUnits() + uR"re()?\.?\s*$)re"_s);
    QRegularExpression postalComma =
        platform::ecmaRegex(uR"re((?:,\s*)[1-8]\d{2}\s?\d{2}(?!\d)|(?<!\d)[1-8]\d{2}\s?\d{2}\s*,)re");
    QRegularExpression addrWords = platform::ecmaRegex(
        uR"re((?:^|[\s,(])(?:Δ/ΝΣΗ|Δ\.ΝΣΗ|ΟΔ\.|ΠΛ\.|ΠΛΑΤΕΙΑ|ΓΩΝΙΑ|ΕΔΡΑ\s*:|ΥΠΟΚ/ΜΑ|ΥΠΟΚΑΤΑΣΤΗΜΑ|ΒΙ\.?ΠΕ|ΒΙΟΜΗΧΑΝΙΚΗ ΠΕΡΙΟΧΗ|ΧΛΜ|STR\.|ROAD|SQUARE|STRASSE))re");
    QRegularExpression ordinalStreet = platform::ecmaRegex(
        uR"re(\d{1,2}\s?Η[ΣΣ]?\s+(?:ΜΑΡΤΙΟΥ|ΟΚΤΩΒΡΙΟΥ|ΜΑΙΟΥ|ΙΟΥΝΙΟΥ|ΙΟΥΛΙΟΥ|ΑΥΓΟΥΣΤΟΥ|ΝΟΕΜΒΡΙΟΥ|ΣΕΠΤΕΜΒΡΙΟΥ|ΔΕΚΕΜΒΡΙΟΥ|ΙΑΝΟΥΑΡΙΟΥ|ΦΕΒΡΟΥΑΡΙΟΥ|ΑΠΡΙΛΙΟΥ))re");
    QRegularExpression totalLine = platform::ecmaRegex(
        uR"re(^(ΣΥΝΟΛ\p{L}*|ΣΥΝ\.|ΓΕΝΙΚΟ ΣΥΝΟΛ\p{L}*|ΜΕΡΙΚΟ ΣΥΝΟΛ\p{L}*|ΤΕΛΙΚΟ ΣΥΝΟΛ\p{L}*|TOTALS?|SUB ?-?TOTALS?|GRAND TOTALS?)(?![\p{L}\p{N}]))re",
        EcmaFlag::Unicode);
    QRegularExpression leadingNonLetters = platform::ecmaRegex(u"^[^\\p{L}]+", EcmaFlag::Unicode);
    QRegularExpression letterRun = platform::ecmaRegex(u"\\p{L}+", EcmaFlag::Unicode);
    QRegularExpression phone = re(uR"re((?<!\d)(?:2\d{2}\s?\d{7}|69\d{8}|69\d\s\d{3}\s?\d{4})(?!\d))re"_s);
};

const Patterns &patterns()
{
    static const Patterns compiled;
    return compiled;
}

struct ContactWord
{
    QString text;
    bool stem = false; // may run on into a longer word
};

const QList<ContactWord> &contactWords()
{
    static const QList<ContactWord> words = {
        {u"@"_s}, {u"HTTP"_s, true}, {u"WWW."_s}, {u"TEL"_s}, {u"TELEPHONE"_s}, {u"FAX"_s}, {u"MOBILE"_s},
        {u"PHONE"_s}, {u"ΤΗΛ"_s}, {u"ΤΗΛΕΦΩΝ"_s, true}, {u"IBAN"_s}, {u"SWIFT"_s}, {u"VAT"_s}, {u"ΑΦΜ"_s},
        {u"Α.Φ.Μ"_s}, {u"ADDRESS"_s}, {u"ΔΙΕΥΘΥΝΣΗ"_s}, {u"ΔΟΥ"_s}, {u"Δ.Ο.Υ"_s}, {u"ΤΚ "_s}, {u"Τ.Κ."_s},
        {u"GMBH"_s}, {u"STREET"_s}, {u"ΟΔΟΣ"_s}, {u"ΠΑΡΑΔΟΣΗ"_s}, {u"ΑΠΟΘΗΚΗ:"_s}, {u"ΚΑΤΑΣΤΗΜΑ"_s},
        {u"ΛΕΩΦ"_s}, {u"ΛΕΩΦΟΡ"_s, true}, {u"ΠΡΟΜΗΘΕΥΤ"_s, true}, {u"ΣΕΛΙΔΑ"_s}, {u"AVENUE"_s},
        {u"ΗΜΕΡΟΜΗΝΙΑ"_s}, {u"SUBJECT:"_s}, {u"SENT:"_s},
    };
    return words;
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber();
}

} // namespace

bool hasContactWord(QStringView upper)
{
    for (const ContactWord &word : contactWords()) {
        // Letters and digits at the word's ends must not touch others.
        const bool guardStart = isWordChar(word.text.front());
        const bool guardEnd = !word.stem && isWordChar(word.text.back());
        for (qsizetype at = upper.indexOf(word.text); at >= 0; at = upper.indexOf(word.text, at + 1)) {
            const qsizetype end = at + word.text.size();
            if ((!guardStart || at == 0 || !isWordChar(upper[at - 1]))
                && (!guardEnd || end == upper.size() || !isWordChar(upper[end])))
                return true;
        }
    }
    return false;
}

const QRegularExpression &phonePattern()
{
    return patterns().phone;
}

bool isQtyOnly(QStringView line)
{
    return patterns().qtyOnly.match(qline(line)).hasMatch();
}

bool isTotalLine(QStringView line)
{
    const Patterns &p = patterns();
    QString upper = plainUpper(line);
    upper.remove(p.leadingNonLetters);
    const QRegularExpressionMatch keyword = p.totalLine.match(upper);
    if (!keyword.hasMatch())
        return false;
    const QSet<QString> &allowed = totalWords();
    for (auto it = p.letterRun.globalMatch(upper, keyword.capturedEnd()); it.hasNext();) {
        if (!allowed.contains(it.next().captured()))
            return false;
    }
    return true;
}

bool isAddress(QStringView line)
{
    const Patterns &p = patterns();
    const QString upper = plainUpper(line);
    if (p.postalComma.match(upper).hasMatch() || p.addrWords.match(upper).hasMatch()
        || p.ordinalStreet.match(upper).hasMatch())
        return true;
    if (!std::any_of(upper.begin(), upper.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    const QString key = u' ' + norm(upper) + u' ';
    return std::any_of(towns().begin(), towns().end(), [&](const QString &town) { return key.contains(town); });
}

bool looksLikeItem(QStringView line)
{
    const QStringView trimmed = platform::ecmaTrimmed(line);
    if (norm(trimmed).size() < 4 || isQtyOnly(trimmed))
        return false;
    if (!patterns().letterRun.match(trimmed).hasMatch())
        return false;
    if (isTotalLine(trimmed))
        return false;
    if (hasContactWord(trimmed.toString().toUpper()))
        return false;
    if (phonePattern().match(trimmed).hasMatch() || isAddress(trimmed))
        return false;
    const QtyUnit quantity = qtyUnit(trimmed);
    if (quantity.qty.isEmpty())
        return false;
    return !quantity.unit.isEmpty() || words(trimmed).size() <= 6;
}

} // namespace order_intake
