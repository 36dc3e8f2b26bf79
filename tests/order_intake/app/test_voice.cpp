#include "order_intake/app/voice.h"
#include "tests/support/test_main.h"

#include <QTest>

using namespace order_intake;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(order_intake::VoiceUpdate)

namespace {

// One line per update, naming only what is set: "items=2 νερό | 3 σόδα ; replaceLast".
QString describe(const VoiceUpdate &update)
{
    QStringList parts;
    if (!update.customer.isEmpty())
        parts.append(u"customer="_s + update.customer);
    if (!update.items.isEmpty())
        parts.append(u"items="_s + update.items.join(u" | "_s));
    if (update.undo)
        parts.append(u"undo"_s);
    if (update.clear)
        parts.append(u"clear"_s);
    if (update.done)
        parts.append(u"done"_s);
    if (update.quantity)
        parts.append(u"quantity="_s + *update.quantity);
    if (update.unit)
        parts.append(u"unit="_s + *update.unit);
    if (update.replaceLast)
        parts.append(u"replaceLast"_s);
    return parts.join(u" ; "_s);
}

VoiceUpdate itemsUpdate(const QStringList &items, bool replaceLast = false)
{
    VoiceUpdate update;
    update.items = items;
    update.replaceLast = replaceLast;
    return update;
}

VoiceUpdate quantityUpdate(const QString &quantity, std::optional<QString> unit = std::nullopt)
{
    VoiceUpdate update;
    update.quantity = quantity;
    update.unit = std::move(unit);
    return update;
}

} // namespace

class VoiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void numbersToDigits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tens and units") << u"είκοσι πέντε"_s << u"25"_s;
        QTest::newRow("hundreds and tens") << u"τριακόσια τριάντα"_s << u"330"_s;
        QTest::newRow("thousand and hundreds") << u"χίλια πεντακόσια"_s << u"1500"_s;
        QTest::newRow("every rule") << u"δύο χίλια τριακόσια σαράντα πέντε κιβώτια"_s << u"2345 κιβώτια"_s;
        QTest::newRow("hundred and one") << u"εκατόν ένα"_s << u"101"_s;
        QTest::newRow("hundred thousand") << u"εκατό χίλια"_s << u"100000"_s;
        QTest::newRow("plural thousands not a number") << u"δύο χιλιάδες"_s << u"2 χιλιάδες"_s;
        QTest::newRow("ten five are two numbers") << u"δέκα πέντε"_s << u"10 5"_s;
        QTest::newRow("twenty ten are two numbers") << u"είκοσι δέκα"_s << u"20 10"_s;
        QTest::newRow("zero is not added") << u"μηδέν πέντε είκοσι μηδέν"_s << u"0 5 20 0"_s;
        QTest::newRow("case and accents") << u"Δώδεκα ΤΈΣΣΕΡΙΣ Οχτώ"_s << u"12 4 8"_s;
        QTest::newRow("halves") << u"ενάμισι κιλό και μισή"_s << u"1,5 κιλό και 0,5"_s;
        QTest::newRow("half after a number") << u"δύο ΜΙΣΟ"_s << u"2 0,5"_s;
        QTest::newRow("words between numbers") << u"  δύο   νερά\tτρία "_s << u"2 νερά 3"_s;
        QTest::newRow("digits and punctuation kept") << u"330ml δύο, τρία"_s << u"330ml δύο, 3"_s;
        QTest::newRow("empty") << u"   "_s << QString();
    }

    void numbersToDigits()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(order_intake::numbersToDigits(text), expected);
    }

    void parseSpoken_data()
    {
        QTest::addColumn<QString>("utterance");
        QTest::addColumn<QString>("expected");

        // Order lines.
        QTest::newRow("two lines") << u"δύο κιβώτια μπίρα μύθος και τρία τεμάχια νερό"_s
                                   << u"items=2 κιβώτια μπίρα μύθος | 3 τεμάχια νερό"_s;
        QTest::newRow("trailing quantities") << u"μπίρα δύο κιβώτια νερό τρία"_s
                                             << u"items=2 κιβώτια μπίρα | 3 νερό"_s;
        QTest::newRow("measure after description") << u"είκοσι πέντε κιβώτια κόκα κόλα τριακόσια τριάντα μλ"_s
                                                   << u"items=25 κιβώτια κόκα κόλα 330ml"_s;
        QTest::newRow("per cent") << u"θέλω ένα κιβώτιο ούζο σαράντα τοις εκατό"_s
                                  << u"items=1 κιβώτια ούζο 40%"_s;
        QTest::newRow("half measure") << u"ενάμισι κιλό φέτα"_s << u"items=1,5kg φέτα"_s;
        QTest::newRow("decimal measure") << u"ένα κουτί νερό μισό λίτρο"_s << u"items=1 κιβώτια νερό 0,5L"_s;
        QTest::newRow("digits glued to a measure") << u"330ml κόκα κόλα"_s << u"items=330ml κόκα κόλα"_s;
        QTest::newRow("measure ends a trailing quantity") << u"νερό δύο πέντε λίτρα"_s
                                                          << u"items=2 νερό | 5L"_s;
        QTest::newRow("separator before a number") << u"ψωμί και 3 κιβώτια γάλα"_s
                                                   << u"items=ψωμί | 3 κιβώτια γάλα"_s;
        QTest::newRow("και inside a description") << u"νερό και σόδα"_s << u"items=νερό και σόδα"_s;
        QTest::newRow("comma without a quantity") << u"νερό, σόδα"_s << u"items=νερό σόδα"_s;
        QTest::newRow("marks end lines") << u"δύο κιβώτια νερό; τρία σόδα!"_s
                                         << u"items=2 κιβώτια νερό | 3 σόδα"_s;
        QTest::newRow("new quantity starts a line") << u"δύο νερό πέντε μπίρα"_s << u"items=2 νερό | 5 μπίρα"_s;
        QTest::newRow("number in a description") << u"δύο 7 up"_s << u"items=2 7 up"_s;
        QTest::newRow("unit word alone is one") << u"κιβώτιο μπίρα"_s << u"items=1 κιβώτια μπίρα"_s;
        QTest::newRow("unit word after description") << u"μπίρα μπουκάλι"_s << u"items=1 τεμάχια μπίρα"_s;
        QTest::newRow("second unit ignored") << u"νερό τρία κιβώτια τεμάχια"_s << u"items=3 κιβώτια νερό"_s;
        QTest::newRow("fillers") << u"ε θέλουμε λοιπόν δύο κιβώτια από το νερό παρακαλώ"_s
                                 << u"items=2 κιβώτια νερό"_s;
        QTest::newRow("quantity without description") << u"χίλια πεντακόσια τεμάχια"_s << QString();

        // Commands.
        QTest::newRow("correction with lines") << u"όχι, δύο κιβώτια φάντα"_s
                                               << u"items=2 κιβώτια φάντα ; replaceLast"_s;
        QTest::newRow("correction of quantity and unit") << u"όχι πέντε κιβώτια"_s
                                                         << u"quantity=5 ; unit=κιβώτια"_s;
        QTest::newRow("correction, last unit wins") << u"λάθος, τρία κιβώτια τεμάχια"_s
                                                    << u"quantity=3 ; unit=τεμάχια"_s;
        QTest::newRow("correction of quantity only") << u"Συγγνώμη δεκαοχτώ"_s << u"quantity=18"_s;
        QTest::newRow("bare no") << u"όχι"_s << u"undo"_s;
        QTest::newRow("no with words only") << u"όχι όχι, το"_s << u"undo"_s;
        QTest::newRow("delete last") << u"σβήσε"_s << u"undo"_s;
        QTest::newRow("delete last item") << u"Βγάλε τη μπίρα"_s << u"undo"_s;
        QTest::newRow("delete all") << u"σβήσε τα όλα"_s << u"clear"_s;
        QTest::newRow("from the start") << u"από την αρχή"_s << u"clear"_s;
        QTest::newRow("done") << u"αυτά είναι"_s << u"done"_s;
        QTest::newRow("done with fillers and marks") << u"εεε, ΤΈΛΟΣ."_s << u"done"_s;
        QTest::newRow("done word in an item") << u"τέλος μπίρα"_s << u"items=τέλος μπίρα"_s;

        // Customer.
        QTest::newRow("customer with colon") << u"πελάτης: Καφενείο Πλατεία"_s << u"customer=Καφενείο Πλατεία"_s;
        QTest::newRow("customer for") << u"για τον πελάτη Καφενείο Πλατεία "_s << u"customer=Καφενείο Πλατεία"_s;
        QTest::newRow("customer capitals") << u"ΠΕΛΆΤΗΣ Μάρκος"_s << u"customer=Μάρκος"_s;
        QTest::newRow("customer word alone") << u"πελάτης"_s << u"items=πελάτης"_s;

        // Nothing.
        QTest::newRow("empty") << u"  "_s << QString();
        QTest::newRow("marks only") << u", . ; ! ?"_s << QString();
        QTest::newRow("fillers only") << u"εε λοιπόν"_s << QString();
    }

    void parseSpoken()
    {
        QFETCH(QString, utterance);
        QFETCH(QString, expected);
        QCOMPARE(describe(order_intake::parseSpoken(utterance)), expected);
    }

    void applyVoice_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<VoiceUpdate>("update");
        QTest::addColumn<QStringList>("expected");

        const QStringList two = {u"2 κιβώτια μπίρα"_s, u"2 τεμάχια νερό"_s};
        VoiceUpdate clear;
        clear.clear = true;
        VoiceUpdate undo;
        undo.undo = true;

        QTest::newRow("nothing") << two << VoiceUpdate() << two;
        QTest::newRow("append") << two << itemsUpdate({u"3 σόδα"_s, u"ψωμί"_s})
                                << QStringList{two[0], two[1], u"3 σόδα"_s, u"ψωμί"_s};
        QTest::newRow("clear") << two << clear << QStringList();
        QTest::newRow("undo") << two << undo << QStringList{two[0]};
        QTest::newRow("undo without lines") << QStringList() << undo << QStringList();
        QTest::newRow("replace last") << two << itemsUpdate({u"2 κιβώτια φάντα"_s}, true)
                                      << QStringList{two[0], u"2 κιβώτια φάντα"_s};
        QTest::newRow("replace without lines") << QStringList() << itemsUpdate({u"φάντα"_s}, true)
                                               << QStringList{u"φάντα"_s};
        QTest::newRow("quantity and unit") << two << quantityUpdate(u"5"_s, u"κιβώτια"_s)
                                           << QStringList{two[0], u"5 κιβώτια νερό"_s};
        QTest::newRow("quantity keeps the unit") << two << quantityUpdate(u"5"_s)
                                                 << QStringList{two[0], u"5 τεμάχια νερό"_s};
        QTest::newRow("quantity on a decimal line") << QStringList{u"2,5 νερό"_s}
                                                    << quantityUpdate(u"4"_s, u"τεμάχια"_s)
                                                    << QStringList{u"4 τεμάχια νερό"_s};
        QTest::newRow("quantity on a line without one") << QStringList{u"νερό"_s} << quantityUpdate(u"3"_s)
                                                        << QStringList{u"3 νερό"_s};
        QTest::newRow("quantity on a unit-only line") << QStringList{u"1 κιβώτια"_s} << quantityUpdate(u"2"_s)
                                                      << QStringList{u"2 κιβώτια"_s};
        QTest::newRow("quantity without lines") << QStringList() << quantityUpdate(u"5"_s, u"κιβώτια"_s)
                                                << QStringList();
    }

    void applyVoice()
    {
        QFETCH(QStringList, lines);
        QFETCH(VoiceUpdate, update);
        QFETCH(QStringList, expected);
        const QStringList before = lines;
        QCOMPARE(order_intake::applyVoice(lines, update), expected);
        QCOMPARE(lines, before);
    }

    // A dictation as the screen runs it: each utterance parsed and applied in turn.
    void dictation()
    {
        const QList<std::pair<QString, QStringList>> steps = {
            {u"πελάτης Καφενείο Πλατεία"_s, {}},
            {u"δύο κιβώτια μπίρα μύθος και τρία τεμάχια νερό"_s, {u"2 κιβώτια μπίρα μύθος"_s, u"3 τεμάχια νερό"_s}},
            {u"όχι πέντε κιβώτια"_s, {u"2 κιβώτια μπίρα μύθος"_s, u"5 κιβώτια νερό"_s}},
            {u"όχι, δύο κιβώτια φάντα"_s, {u"2 κιβώτια μπίρα μύθος"_s, u"2 κιβώτια φάντα"_s}},
            {u"όχι"_s, {u"2 κιβώτια μπίρα μύθος"_s}},
            {u"ένα κιβώτιο ούζο σαράντα βαθμούς"_s, {u"2 κιβώτια μπίρα μύθος"_s, u"1 κιβώτια ούζο 40%"_s}},
            {u"σβήσε τα όλα"_s, {}},
            {u"μπίρα δύο κιβώτια"_s, {u"2 κιβώτια μπίρα"_s}},
        };
        QStringList lines;
        for (const auto &[utterance, expected] : steps) {
            const VoiceUpdate update = order_intake::parseSpoken(utterance);
            QVERIFY(!update.done);
            lines = order_intake::applyVoice(lines, update);
            QCOMPARE(lines, expected);
        }
        QVERIFY(order_intake::parseSpoken(u"τελειώσαμε"_s).done);
    }
};

TESSARO_TEST_GUILESS_MAIN(VoiceTest)
#include "test_voice.moc"
