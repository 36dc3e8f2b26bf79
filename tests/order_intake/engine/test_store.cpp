#include "order_intake/engine/store.h"
#include "tests/support/test_main.h"

#include <QJsonDocument>
#include <QTest>

#include <thread>

using namespace order_intake;
using namespace Qt::StringLiterals;

class StoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void learnAndRead()
    {
        Store store;
        store.learn(u"ΠΕΛΑΤΗΣ Α"_s, u""_s, u"X1"_s);
        QVERIFY(store.learned().isEmpty());

        store.learn(u"ΠΕΛΑΤΗΣ Α"_s, u"ΦΕΤΑ"_s, u"100"_s);
        store.learn(QString(), u"ΚΑΣΕΡΙ"_s, u"200"_s);
        QCOMPARE(store.learnedCode(u"ΠΕΛΑΤΗΣ Α"_s, u"ΦΕΤΑ"_s), u"100"_s);
        QCOMPARE(store.learnedCode(QString(), u"ΦΕΤΑ"_s), u"100"_s);
        QCOMPARE(store.learnedCode(u"*"_s, u"ΚΑΣΕΡΙ"_s), u"200"_s);
        QCOMPARE(store.learnedCode(u"ΠΕΛΑΤΗΣ Α"_s, u"ΚΑΣΕΡΙ"_s), std::nullopt);
        QCOMPARE(store.learnedCode(u"ΑΓΝΩΣΤΟΣ"_s, u"ΦΕΤΑ"_s), std::nullopt);
        QCOMPARE(store.learned().keys().size(), 2);

        store.learn(u"ΠΕΛΑΤΗΣ Α"_s, u"ΦΕΤΑ"_s, u"101"_s);
        QCOMPARE(store.learnedCode(u"ΠΕΛΑΤΗΣ Α"_s, u"ΦΕΤΑ"_s), u"101"_s);
    }

    void senders()
    {
        const Customer acme{u"C1"_s, u"ACME"_s};
        Store store({}, {}, {u" @Group.GR"_s, u""_s, u"   "_s});
        QCOMPARE(store.sharedDomains(), QSet<QString>{u"group.gr"_s});

        store.rememberCustomer(u"Orders@ACME.gr "_s, acme);
        QCOMPARE(store.senders().size(), 2);
        QCOMPARE(store.customerFor(u"orders@acme.gr"_s), acme);
        QCOMPARE(store.customerFor(u"  Boss@Acme.GR"_s), acme); // through the domain

        const Customer person{u"C2"_s, u"ΠΑΠΑΔΟΠΟΥΛΟΣ"_s};
        store.rememberCustomer(u"papas@gmail.com"_s, person);
        QCOMPARE(store.customerFor(u"papas@gmail.com"_s), person);
        QCOMPARE(store.customerFor(u"other@gmail.com"_s), std::nullopt);
        QVERIFY(!store.senders().contains(u"@gmail.com"_s));

        store.rememberCustomer(u"buyer@group.gr"_s, acme);
        QCOMPARE(store.customerFor(u"buyer@group.gr"_s), std::nullopt);
        store.rememberCustomer(u"x@nameless.gr"_s, Customer{u"C3"_s, QString()});
        QCOMPARE(store.customerFor(u"x@nameless.gr"_s), std::nullopt);

        // An address remembered before its domain became shared no longer counts.
        store.setShared({u"acme.gr"_s});
        QCOMPARE(store.customerFor(u"orders@acme.gr"_s), std::nullopt);
        QCOMPARE(store.customerFor(QString()), std::nullopt);
    }

    void learnKey_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("key");
        QTest::newRow("quantity and unit dropped") << u"2 κιβ. σιρόπι καραμέλα"_s << u"ΣΙΡΟΠΙ ΚΑΡΑΜΕΛΑ"_s;
        QTest::newRow("only a quantity") << u"6 τεμ"_s << QString();
        QTest::newRow("too short") << u"ΤΥΡΙ"_s << u"ΤΥΡΙ"_s;
        QTest::newRow("three letters") << u"3 κιβ ΓΚΟ"_s << QString();
        QTest::newRow("stop words dropped") << u"Θέλουμε και φέτα 2 x12"_s << u"ΦΕΤΑ"_s;
        QTest::newRow("x with digits dropped") << u"Νερό x24 500ml"_s << u"ΝΕΡΟ 500ML"_s;
    }

    void learnKey()
    {
        QFETCH(QString, line);
        QFETCH(QString, key);
        QCOMPARE(order_intake::learnKey(line), key);
    }

    void keyLookup()
    {
        Store store;
        store.learn(u"Α"_s, u"2 ΚΙΒ ΣΙΡΟΠΙ ΚΑΡΑΜΕΛΑ"_s, u"S1"_s);
        store.learn(u"Β"_s, u"ΣΙΡΟΠΙ ΚΑΡΑΜΕΛΑ 5 ΤΕΜ"_s, u"S2"_s);
        QCOMPARE(store.learnedByKey(u"Α"_s, u"ΣΙΡΟΠΙ ΚΑΡΑΜΕΛΑ"_s), u"S1"_s);
        QCOMPARE(store.learnedByKey(u"Β"_s, u"ΣΙΡΟΠΙ ΚΑΡΑΜΕΛΑ"_s), u"S2"_s);
        QCOMPARE(store.learnedByKey(QString(), u"ΣΙΡΟΠΙ ΚΑΡΑΜΕΛΑ"_s), std::nullopt);
        QCOMPARE(store.learnedByKey(u"Α"_s, QString()), std::nullopt);

        // Another line of A with the same key words and another code: no answer for A.
        store.learn(u"Α"_s, u"ΣΙΡΟΠΙ ΚΑΡΑΜΕΛΑ 3 ΚΙΒ"_s, u"S9"_s);
        QCOMPARE(store.learnedByKey(u"Α"_s, u"ΣΙΡΟΠΙ ΚΑΡΑΜΕΛΑ"_s), std::nullopt);
        QCOMPARE(store.learnedByKey(u"Β"_s, u"ΣΙΡΟΠΙ ΚΑΡΑΜΕΛΑ"_s), u"S2"_s);
    }

    // Overwriting a learned line keeps the number of entries; the index must follow.
    void keyIndexFollowsOverwrites()
    {
        Store store;
        store.learn(u"Α"_s, u"ΦΕΤΑ ΔΩΔΩΝΗΣ"_s, u"F1"_s);
        QCOMPARE(store.learnedByKey(u"Α"_s, u"ΦΕΤΑ ΔΩΔΩΝΗΣ"_s), u"F1"_s);
        store.learn(u"Α"_s, u"ΦΕΤΑ ΔΩΔΩΝΗΣ"_s, u"F2"_s);
        QCOMPARE(store.learnedByKey(u"Α"_s, u"ΦΕΤΑ ΔΩΔΩΝΗΣ"_s), u"F2"_s);

        Store copy = store;
        store.learn(u"Α"_s, u"ΦΕΤΑ ΔΩΔΩΝΗΣ"_s, u"F3"_s);
        QCOMPARE(copy.learnedByKey(u"Α"_s, u"ΦΕΤΑ ΔΩΔΩΝΗΣ"_s), u"F2"_s);
        copy = store;
        QCOMPARE(copy.learnedByKey(u"Α"_s, u"ΦΕΤΑ ΔΩΔΩΝΗΣ"_s), u"F3"_s);
    }

    void concurrentReadersShareOneIndex()
    {
        Store store;
        for (int i = 0; i < 500; ++i)
            store.learn(u"Α"_s, u"ΠΡΟΙΟΝ %1 ΓΕΥΣΗ %2"_s.arg(i).arg(QChar(u'Α' + i % 20)), QString::number(i));
        const Store copy = store;
        std::vector<std::thread> readers;
        std::atomic<int> noAnswer = 0;
        for (int t = 0; t < 8; ++t) {
            readers.emplace_back([&] {
                if (!copy.learnedByKey(u"Α"_s, u"ΠΡΟΙΟΝ ΓΕΥΣΗ Γ"_s))
                    ++noAnswer;
            });
        }
        for (auto &reader : readers)
            reader.join();
        QCOMPARE(noAnswer.load(), 8); // 25 lines share that key with different codes
    }

    void documents()
    {
        const QByteArray learned = R"({"*": {"ΦΕΤΑ": 100, "ΚΑΣΕΡΙ": "K1"}, "ΠΕΛΑΤΗΣ": {"ΦΕΤΑ": 1.5}})";
        const QByteArray senders = R"({"a@b.gr": {"code": 7, "name": "ΑΒ"}, "@c.gr": {"name": "Γ"}})";
        const Store store = Store::fromDocuments(QJsonDocument::fromJson(learned).object(),
                                                 QJsonDocument::fromJson(senders).object(), {});
        QCOMPARE(store.learnedCode(QString(), u"ΦΕΤΑ"_s), u"100"_s);
        QCOMPARE(store.learnedCode(u"ΠΕΛΑΤΗΣ"_s, u"ΦΕΤΑ"_s), u"1.5"_s);
        QCOMPARE(store.customerFor(u"a@b.gr"_s), (Customer{u"7"_s, u"ΑΒ"_s}));
        QCOMPARE(store.customerFor(u"x@c.gr"_s), (Customer{QString(), u"Γ"_s}));

        const Store reread = Store::fromDocuments(store.learnedDocument(), store.sendersDocument(), {});
        QCOMPARE(reread.learned(), store.learned());
        QCOMPARE(reread.senders(), store.senders());
        QCOMPARE(store.sendersDocument().value(u"a@b.gr"_s).toObject().value(u"code"_s).toString(), u"7"_s);
    }
};

TESSARO_TEST_GUILESS_MAIN(StoreTest)
#include "test_store.moc"
