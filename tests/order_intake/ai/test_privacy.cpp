#include "order_intake/ai/privacy.h"
#include "tests/support/node_script.h"
#include "tests/support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace order_intake;
using namespace Qt::StringLiterals;

namespace {

const QString customer = u"Πελάτης"_s;
const QString senderKind = u"Αποστολέας"_s;

// Texts without known names: what the six patterns make of them.
struct PatternCase
{
    const char *name;
    QString text;
    QString redacted;
};

QList<PatternCase> patternCases()
{
    return {
        {"e-mail", u"Στείλτε στο orders.alfa+x@mail.example.gr σήμερα"_s, u"Στείλτε στο [EMAIL] σήμερα"_s},
        {"e-mail with a Greek domain is left", u"info@καφέ.gr"_s, u"info@καφέ.gr"_s},
        {"IBAN in groups", u"IBAN GR16 0110 1250 0000 0001 2300 695 ευχαριστώ"_s, u"IBAN [IBAN] ευχαριστώ"_s},
        {"IBAN in one piece", u"IBAN: GR1601101250000000012300695"_s, u"IBAN: [IBAN]"_s},
        {"IBAN in lower case", u"iban gr16 0110 1250 0000 0001 2300 695"_s, u"iban [IBAN]"_s},
        {"VAT label with colon", u"ΑΦΜ: 094012345 ΔΟΥ Α"_s, u"ΑΦΜ [ΑΦΜ] ΔΟΥ Α"_s},
        {"VAT dotted label", u"Α.Φ.Μ. 094012345"_s, u"ΑΦΜ [ΑΦΜ]"_s},
        {"VAT No EL", u"VAT No EL094012345"_s, u"ΑΦΜ [ΑΦΜ]"_s},
        {"vat gr in lower case", u"vat: gr 094012345"_s, u"ΑΦΜ [ΑΦΜ]"_s},
        {"VAT of eight digits is left", u"ΑΦΜ: 09401234"_s, u"ΑΦΜ: 09401234"_s},
        {"VAT dotted label, digits in threes", u"Α.Φ.Μ.: 123 456 789"_s, u"ΑΦΜ [ΑΦΜ]"_s},
        {"postal code dotted", u"Τ.Κ. 546 25 Θεσσαλονίκη"_s, u"[ΤΚ] Θεσσαλονίκη"_s},
        {"postal code lower case", u"τκ 546 25"_s, u"[ΤΚ]"_s},
        {"postal code Latin", u"TK:54625"_s, u"[ΤΚ]"_s},
        {"postal code before its town", u"Ερμού 15\n10434 Αθήνα"_s, u"Ερμού 15\n[ΤΚ] Αθήνα"_s},
        {"postal code before a town and a comma", u"546 25 Νέα Ιωνία, Βόλος"_s, u"[ΤΚ] Νέα Ιωνία, Βόλος"_s},
        {"item code before a description is left", u"10434 Γάλα φρέσκο 2 κιβ"_s, u"10434 Γάλα φρέσκο 2 κιβ"_s},
        {"street", u"οδός Εγνατίας 12Α"_s, u"[ΔΙΕΥΘΥΝΣΗ]"_s},
        {"avenue up to the comma", u"Λεωφ. Κηφισίας 100, Αθήνα"_s, u"[ΔΙΕΥΘΥΝΣΗ], Αθήνα"_s},
        {"square", u"Πλατεία Αριστοτέλους 5"_s, u"[ΔΙΕΥΘΥΝΣΗ]"_s},
        {"landline in one piece", u"τηλ 2310123456."_s, u"τηλ [ΤΗΛ]."_s},
        {"mobile grouped with spaces", u"697 123 4567"_s, u"[ΤΗΛ]"_s},
        {"landline grouped with hyphens", u"231-012-3456"_s, u"[ΤΗΛ]"_s},
        {"mobile after +30, three and seven", u"+30 697 1234567"_s, u"[ΤΗΛ]"_s},
        {"mobile after 0030", u"00306971234567"_s, u"[ΤΗΛ]"_s},
        {"landline four and six", u"2310 123456"_s, u"[ΤΗΛ]"_s},
        {"mobile two, four and four", u"69 1234 5678"_s, u"[ΤΗΛ]"_s},
        {"mobile with no-break spaces and dots", u"697\u00A0123.45.67"_s, u"[ΤΗΛ]"_s},
        {"eleven digits are left", u"69712345678"_s, u"69712345678"_s},
        {"order line is left", u"2 κιβ Σιρόπι φράουλα 700ml"_s, u"2 κιβ Σιρόπι φράουλα 700ml"_s},
    };
}

} // namespace

class PrivacyTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void patterns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("redacted");
        for (const PatternCase &c : patternCases())
            QTest::newRow(c.name) << c.text << c.redacted;
    }

    void patterns()
    {
        QFETCH(QString, text);
        QFETCH(QString, redacted);
        const Privacy privacy;
        QCOMPARE(privacy.redact(text), redacted);
        QCOMPARE(privacy.restore(text), text);
    }

    // The expected texts above are what the patterns give in a real ECMAScript engine.
    void patternsAgreeWithNode()
    {
        QJsonArray texts;
        for (const PatternCase &c : patternCases())
            texts.append(c.text);
        const QString expression = uR"js(input.map(t => [
              [/[\w.+-]+@[\w-]+(?:\.[\w-]+)+/gu, '[EMAIL]'],
              [/\b[A-Z]{2}\d{2}(?:[ ]?[0-9A-Z]{4}){3,7}(?:[ ]?[0-9A-Z]{1,3})?\b/gi, '[IBAN]'],
              [/(?:Α\.?\s?Φ\.?\s?Μ\.?|VAT(?:\s?No)?|ΑΦΜ)\s*[:.]?\s*(?:EL|GR)?\s*\d(?:[ .\u00A0]?\d){8}\b/giu, 'ΑΦΜ [ΑΦΜ]'],
              [/(?:Τ\.?\s?Κ\.?|T\.?K\.?)\s*[:.]?\s*\d{3}\s?\d{2}\b/giu, '[ΤΚ]'],
              [/(?<![\d.,])\d{3}[ \u00A0]?\d{2}(?=[ \u00A0]+\p{Lu}[\p{L}.\-]*(?:[ \u00A0]+\p{Lu}[\p{L}.\-]*)?[ \u00A0]*(?:$|,))/gmu, '[ΤΚ]'],
              [/(?:οδός|οδ\.|Λεωφ(?:όρος|\.)|Λ\.|πλατεία|πλ\.)\s+[^\d,\n]{2,40}?\s*\d{1,4}[α-ωΑ-Ωa-zA-Z]?/giu, '[ΔΙΕΥΘΥΝΣΗ]'],
              [/(?<![\d])(?:(?:\+|00)30[\s-]?)?(?:2(?:[ .\u00A0-]?\d){9}|6[ .\u00A0-]?9(?:[ .\u00A0-]?\d){8})(?![\d])/g, '[ΤΗΛ]'],
            ].reduce((s, [p, r]) => s.replace(p, r), t)))js"_s;
        const test_support::NodeRun run = test_support::evaluateInNode(expression, QJsonDocument(texts));
        if (!run.installed)
            QSKIP("node is not installed");
        QVERIFY(run.succeeded);
        const QJsonArray results = run.output.array();
        const QList<PatternCase> all = patternCases();
        QCOMPARE(results.size(), all.size());
        for (int i = 0; i < all.size(); ++i)
            QVERIFY2(results[i].toString() == all[i].redacted, all[i].name);
    }

    void names_data()
    {
        QTest::addColumn<QStringList>("names"); // given aliases of kind Πελάτης, in this order
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("redacted");
        QTest::newRow("Greek name in lower case, dots as dots")
            << QStringList{u"ΜΑΡΚΕΤ ΑΛΦΑ Α.Ε."_s} << u"Από μαρκετ αλφα α.ε., 2 κιβ"_s << u"Από Πελάτης 1, 2 κιβ"_s;
        QTest::newRow("dots match only dots")
            << QStringList{u"ΜΑΡΚΕΤ ΑΛΦΑ Α.Ε."_s} << u"μαρκετ αλφα αxεx"_s << u"μαρκετ αλφα αxεx"_s;
        QTest::newRow("final sigma folds with capital sigma")
            << QStringList{u"ΟΛΥΜΠΟΣ ΑΕ"_s} << u"ο Ολυμπος αε ζητά"_s << u"ο Πελάτης 1 ζητά"_s;
        QTest::newRow("Latin name in capitals")
            << QStringList{u"Blue Sky Cafe"_s} << u"BLUE SKY CAFE order"_s << u"Πελάτης 1 order"_s;
        QTest::newRow("not inside a longer Greek word")
            << QStringList{u"Ηλία"_s} << u"Ηλίας, Ηλία."_s << u"Ηλίας, Πελάτης 1."_s;
        QTest::newRow("not inside a longer Latin word")
            << QStringList{u"Max"_s} << u"Maxim max_1 Max-2"_s << u"Maxim max_1 Πελάτης 1-2"_s;
        QTest::newRow("not after a digit") << QStringList{u"Ανθός"_s} << u"3Ανθός Ανθός"_s << u"3Ανθός Πελάτης 1"_s;
        QTest::newRow("two characters stay") << QStringList{u"ΑΒ"_s} << u"ΑΒ και αβ"_s << u"ΑΒ και αβ"_s;
        QTest::newRow("longest first")
            << QStringList{u"Γιώργος"_s, u"Γιώργος Παπάς"_s} << u"Γιώργος Παπάς και Γιώργος"_s
            << u"Πελάτης 2 και Πελάτης 1"_s;
        QTest::newRow("pattern characters are literal")
            << QStringList{u"Bar (Central)*"_s} << u"bar (central)* και Bar Central"_s
            << u"Πελάτης 1 και Bar Central"_s;
        QTest::newRow("without accents") << QStringList{u"Καφέ Λιμάνι"_s} << u"ο καφε λιμανι ζητά"_s
                                         << u"ο Πελάτης 1 ζητά"_s;
        QTest::newRow("in capitals with accents") << QStringList{u"Καφέ Λιμάνι"_s} << u"ΚΑΦΈ ΛΙΜΆΝΙ"_s
                                                  << u"Πελάτης 1"_s;
        QTest::newRow("no-break and double spaces") << QStringList{u"Καφέ Λιμάνι"_s}
                                                    << u"Καφέ\u00A0Λιμάνι και Καφέ  Λιμάνι"_s
                                                    << u"Πελάτης 1 και Πελάτης 1"_s;
        QTest::newRow("decomposed accents") << QStringList{u"Καφέ Λιμάνι"_s}
                                            << u"Καφε\u0301 Λιμα\u0301νι."_s << u"Πελάτης 1."_s;
        QTest::newRow("names, then personal data")
            << QStringList{u"Καφέ Λιμάνι"_s} << u"Καφέ Λιμάνι, τηλ. 2104123456, kafe@limani.gr"_s
            << u"Πελάτης 1, τηλ. [ΤΗΛ], [EMAIL]"_s;
    }

    void names()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, text);
        QFETCH(QString, redacted);
        Privacy privacy;
        for (const QString &name : std::as_const(names))
            privacy.alias(name, customer);
        QCOMPARE(privacy.redact(text), redacted);
    }

    void aliases()
    {
        Privacy privacy;
        QCOMPARE(privacy.alias(u"  Μάρκετ Άλφα "_s, senderKind), u"Αποστολέας 1"_s);
        QCOMPARE(privacy.alias(u"Μάρκετ Άλφα"_s, customer), u"Αποστολέας 1"_s);
        QCOMPARE(privacy.alias(u"Καφέ Λιμάνι"_s, customer), u"Πελάτης 2"_s);
        QCOMPARE(privacy.alias(u"Νίκος"_s, senderKind), u"Αποστολέας 3"_s);
        QCOMPARE(privacy.alias(u"  "_s, senderKind), QString());
        QCOMPARE(privacy.alias(u"Καφέ Νέος"_s, senderKind), u"Αποστολέας 4"_s);
        QCOMPARE(privacy.restore(u"Ο Αποστολέας 1 και ο Πελάτης 2."_s), u"Ο Μάρκετ Άλφα και ο Καφέ Λιμάνι."_s);
        // Aliases are case-sensitive.
        QCOMPARE(privacy.restore(u"πελάτης 2"_s), u"πελάτης 2"_s);
    }

    void restoreTellsNumbersApart()
    {
        Privacy privacy;
        for (int i = 1; i <= 12; ++i)
            privacy.alias(u"Πελάτισσα %1"_s.arg(QChar(u'Α' + i)), customer);
        QCOMPARE(privacy.restore(u"Πελάτης 12 και Πελάτης 1"_s), u"Πελάτισσα Ν και Πελάτισσα Β"_s);
        // A number that no alias has stays as written.
        QCOMPARE(privacy.restore(u"Πελάτης 13, Πελάτης 1"_s), u"Πελάτης 13, Πελάτισσα Β"_s);
        // Names and aliases go back and forth.
        const QString text = u"Η Πελάτισσα Ε έστειλε, η πελάτισσα ν όχι."_s;
        QCOMPARE(privacy.redact(text), u"Η Πελάτης 4 έστειλε, η Πελάτης 12 όχι."_s);
        QCOMPARE(privacy.restore(privacy.redact(text)), u"Η Πελάτισσα Ε έστειλε, η Πελάτισσα Ν όχι."_s);
    }

    void surrogatesPass()
    {
        Privacy privacy;
        privacy.alias(u"Ζαχαροπλαστείο 🍰"_s, customer);
        QCOMPARE(privacy.redact(u"🍰 ζαχαροπλαστείο 🍰 ok 𝐀"_s), u"🍰 Πελάτης 1 ok 𝐀"_s);
    }
};

TESSARO_TEST_GUILESS_MAIN(PrivacyTest)
#include "test_privacy.moc"
