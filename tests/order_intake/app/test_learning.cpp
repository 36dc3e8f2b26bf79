#include "order_intake/app/ocr_fix.h"
#include "order_intake/app/order.h"
#include "order_intake/app/state.h"
#include "tests/order_intake/app/order_fixture.h"
#include "tests/support/coro_wait.h"
#include "tests/support/test_main.h"
#include "tests/support/xlsx_builder.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <tuple>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::syncAwait;

namespace {

MailHeader headerOf(const QString &id, const QString &from)
{
    return {id, from, QString(), u"Παραγγελία"_s, QDateTime(QDate(2025, 3, 7), QTime(10, 0)), false};
}

MailRead messageOf(const QString &from, const QStringList &lines)
{
    return {from, QString(), u"Παραγγελία"_s, lines.join(u'\n'), lines, {}};
}

Row corrected(const QString &src, const QString &code, const QString &name)
{
    Row row;
    row.src = src;
    row.code = code;
    row.name = name;
    row.score = 100;
    row.how = u"διόρθωση"_s;
    return row;
}

Order orderOf(const QString &id, const std::optional<Customer> &customer = std::nullopt)
{
    Order order;
    order.header.id = id;
    order.customer = customer;
    return order;
}

QJsonArray fixesDocument(const QList<OcrFix> &fixes)
{
    QJsonArray pairs;
    for (const OcrFix &fix : fixes)
        pairs.append(QJsonArray{fix.read, fix.meant});
    return pairs;
}

} // namespace

class LearningTest : public OrderStateTest
{
    Q_OBJECT

private:
    QJsonObject document(const QString &key) { return syncAwait(m_state->storage.readJson(key)); }
    void writeDocument(const QString &key, const QJsonObject &value)
    {
        syncAwait(m_state->storage.writeJson(key, value));
    }
    std::shared_ptr<Order> open(const QString &id, const QString &from, const QStringList &lines)
    {
        m_source->messages.insert(id, messageOf(from, lines));
        return syncAwait(m_state->open(headerOf(id, from)));
    }


private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        startState();
    }

    void correctionMatchesTheNextOrder()
    {
        const QString line = u"3 σιρόπι κόκκινο"_s;
        const std::shared_ptr<Order> first = open(u"m1"_s, u"orders@alfa.gr"_s, {line});
        QVERIFY(first->rows.isEmpty() || first->rows.at(0).code != u"S100"_s || first->rows.at(0).score < 100);
        QSignalSpy changed(m_state.get(), &AppState::changed);

        syncAwait(m_state->learn(*first, corrected(line, u"S100"_s, u"Σιρόπι φράουλα 700ml"_s)));

        QCOMPARE(changed.size(), 1);
        const QJsonObject codes{{u"3 ΣΙΡΟΠΙ ΚΟΚΚΙΝΟ"_s, u"S100"_s}};
        QCOMPARE(document(u"learned"_s), (QJsonObject{{u"*"_s, codes}, {u"Μάρκετ Αλφα"_s, codes}}));
        QVERIFY(document(u"ocr_fixes"_s).isEmpty()); // a mail is never a reading fix

        // The same customer with another quantity, and anybody with the same line.
        for (const auto &[id, from, text] : {std::tuple(u"m2"_s, u"orders@alfa.gr"_s, u"5 σιρόπι κόκκινο"_s),
                                             std::tuple(u"m3"_s, u"shop@gamma.gr"_s, line)}) {
            const std::shared_ptr<Order> next = open(id, from, {text});
            QCOMPARE(next->rows.size(), 1);
            QCOMPARE(next->rows.at(0).code, u"S100"_s);
            QCOMPARE(next->rows.at(0).score, 100);
        }
    }

    void emptyLineLearnsNothingButIsWritten()
    {
        writeDocument(u"learned"_s, QJsonObject{{u"*"_s, QJsonObject{{u"OLD"_s, u"S1"_s}}}});
        QSignalSpy changed(m_state.get(), &AppState::changed);
        syncAwait(m_state->learn(orderOf(u"m1"_s), corrected(QString(), u"S100"_s, u"Σιρόπι φράουλα 700ml"_s)));
        QVERIFY(m_state->store.learned().isEmpty());
        QCOMPARE(document(u"learned"_s), QJsonObject());
        QCOMPARE(changed.size(), 1);
    }

    void readingFixes_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("src");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fixed");
        const QString misread = u"  σιρ. φραουλα  "_s;
        const QString name = u"Σιρόπι φράουλα 700ml"_s;
        QTest::newRow("photo") << u"scan:20251203_101500.jpg"_s << misread << name << true;
        QTest::newRow("pdf") << u"scan:20251203_101500.pdf"_s << misread << name << true;
        QTest::newRow("mail") << u"m1"_s << misread << name << false;
        QTest::newRow("pasted text") << u"scan:20251203_101500.msg"_s << misread << name << false;
        QTest::newRow("voice") << u"scan:20251203_101500.voice"_s << misread << name << false;
        QTest::newRow("repeat") << u"scan:20251203_101500.repeat"_s << misread << name << false;
        QTest::newRow("read right") << u"scan:a.jpg"_s << u"ΣΙΡΟΠΙ-φραουλα 700ML!"_s << name << false;
        QTest::newRow("no item name") << u"scan:a.jpg"_s << misread << QString() << false;
        QTest::newRow("blank line") << u"scan:a.jpg"_s << u"   "_s << name << false;
    }

    void readingFixes()
    {
        QFETCH(QString, id);
        QFETCH(QString, src);
        QFETCH(QString, name);
        QFETCH(bool, fixed);
        syncAwait(m_state->learn(orderOf(id), corrected(src, u"S100"_s, name)));
        const QList<OcrFix> expected = fixed ? QList<OcrFix>{{src.trimmed(), name}} : QList<OcrFix>();
        QCOMPARE(syncAwait(m_state->ocrFixes()), expected);
    }

    void readingFixesAreReplacedAndCapped()
    {
        QList<OcrFix> fixes;
        for (int i = 0; i < 40; ++i)
            fixes.append({u"γραμμή "_s + QString::number(i), u"Είδος "_s + QString::number(i)});
        writeDocument(u"ocr_fixes"_s, QJsonObject{{u"f"_s, fixesDocument(fixes)}});

        // A new reading of line 5 replaces its fix; a 41st fix drops the oldest.
        const Order photo = orderOf(u"scan:a.jpg"_s);
        syncAwait(m_state->learn(photo, corrected(u"ΓΡΑΜΜΗ 5!"_s, u"S100"_s, u"Σιρόπι φράουλα 700ml"_s)));
        fixes.removeAt(5);
        fixes.append({u"ΓΡΑΜΜΗ 5!"_s, u"Σιρόπι φράουλα 700ml"_s});
        QCOMPARE(syncAwait(m_state->ocrFixes()), fixes);

        syncAwait(m_state->learn(photo, corrected(u"νέα γραμμή"_s, u"W300"_s, u"Νερό φυσικό 500ml"_s)));
        fixes.removeFirst();
        fixes.append({u"νέα γραμμή"_s, u"Νερό φυσικό 500ml"_s});
        QCOMPARE(syncAwait(m_state->ocrFixes()), fixes);
    }

    void readingFixesSkipMalformedEntries()
    {
        const QJsonArray entries{QJsonArray{u"α"_s, u"Α"_s}, QJsonArray{u"μόνο"_s}, u"κείμενο"_s,
                                 QJsonArray{2, true, u"τρίτο"_s}};
        writeDocument(u"ocr_fixes"_s, QJsonObject{{u"f"_s, entries}});
        QCOMPARE(syncAwait(m_state->ocrFixes()), (QList<OcrFix>{{u"α"_s, u"Α"_s}, {u"2"_s, u"true"_s}}));
        writeDocument(u"ocr_fixes"_s, QJsonObject{{u"f"_s, u"όχι λίστα"_s}});
        QCOMPARE(syncAwait(m_state->ocrFixes()), QList<OcrFix>());
    }

    void confirmCustomer_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("customer"); // code, name; empty for none
        QTest::addColumn<bool>("sure");
        QTest::addColumn<bool>("remembered");
        QTest::addColumn<QStringList>("keys"); // of the senders document; none when not written
        const QStringList beta{u"3000"_s, u"Beta"_s};
        QTest::newRow("company address") << u" Orders@Beta.gr "_s << beta << true << true
                                         << QStringList{u"@beta.gr"_s, u"orders@beta.gr"_s};
        QTest::newRow("public mail domain") << u"maria@gmail.com"_s << beta << true << true
                                            << QStringList{u"maria@gmail.com"_s};
        QTest::newRow("shared domain") << u"a@group.gr"_s << beta << true << false << QStringList();
        QTest::newRow("no address") << QString() << beta << true << false << QStringList();
        QTest::newRow("unnamed customer") << u"a@beta.gr"_s << QStringList{u"3000"_s, QString()} << true << false
                                          << QStringList();
        QTest::newRow("a guess is not proof") << u"orders@beta.gr"_s << beta << false << false << QStringList();
        QTest::newRow("no customer") << u"orders@beta.gr"_s << QStringList() << true << false << QStringList();
    }

    void confirmCustomer()
    {
        QFETCH(QString, address);
        QFETCH(QStringList, customer);
        QFETCH(bool, sure);
        QFETCH(bool, remembered);
        QFETCH(QStringList, keys);
        m_state->store.setShared({u"group.gr"_s});
        Order order = orderOf(u"m1"_s);
        order.mail.from = address;
        if (!customer.isEmpty())
            order.customer = Customer{customer.at(0), customer.at(1)};
        order.customerSure = sure;

        QCOMPARE(syncAwait(m_state->confirmCustomer(order)), remembered);
        QStringList written = document(u"senders"_s).keys();
        written.sort();
        QCOMPARE(written, keys);
        if (!remembered)
            return;

        // The next mail from the address is this customer's, for sure.
        const std::shared_ptr<Order> next = open(u"m2"_s, address, {u"2 κιβ σιρόπι φράουλα"_s});
        QCOMPARE(next->customer, order.customer);
        QVERIFY(next->customerSure);
    }

    void notItemMarks()
    {
        QSignalSpy changed(m_state.get(), &AppState::changed);
        syncAwait(m_state->setNotItem(u"!!! -- ..."_s, true));
        QVERIFY(document(u"not_items"_s).isEmpty());
        QCOMPARE(changed.size(), 0);

        syncAwait(m_state->setNotItem(u"Σύνολο: 45 τεμ."_s, true));
        syncAwait(m_state->setNotItem(u"Ευχαριστώ"_s, true));
        syncAwait(m_state->setNotItem(u"ΣΥΝΟΛΟ 45 ΤΕΜ"_s, true)); // moves to the newest end
        QCOMPARE(document(u"not_items"_s), (QJsonObject{{u"k"_s, QJsonArray{u"ΕΥΧΑΡΙΣΤΩ"_s, u"ΣΥΝΟΛΟ 45 ΤΕΜ"_s}}}));
        QCOMPARE(changed.size(), 3);
        QVERIFY(syncAwait(m_state->isNotItem(u"σύνολο 45 τεμ!"_s)));
        QVERIFY(!syncAwait(m_state->isNotItem(u"σύνολο 46 τεμ"_s)));

        syncAwait(m_state->setNotItem(u"ευχαριστώ!"_s, false));
        syncAwait(m_state->setNotItem(u"κάτι άλλο"_s, false));
        QCOMPARE(syncAwait(m_state->notItems()), QSet<QString>{u"ΣΥΝΟΛΟ 45 ΤΕΜ"_s});
        QCOMPARE(changed.size(), 5);

        // Entries that are not texts are read in their text form.
        writeDocument(u"not_items"_s, QJsonObject{{u"k"_s, QJsonArray{u"Α"_s, 5, u"Α"_s}}});
        QCOMPARE(syncAwait(m_state->notItems()), (QSet<QString>{u"Α"_s, u"5"_s}));
    }

    void notItemMarksKeepTheNewest2000()
    {
        QJsonArray marks;
        for (int i = 0; i < 2000; ++i)
            marks.append(u"ΓΡΑΜΜΗ "_s + QString::number(i));
        writeDocument(u"not_items"_s, QJsonObject{{u"k"_s, marks}});
        syncAwait(m_state->setNotItem(u"γραμμή 2000"_s, true));
        const QJsonArray kept = document(u"not_items"_s).value(u"k"_s).toArray();
        QCOMPARE(kept.size(), 2000);
        QCOMPARE(kept.first().toString(), u"ΓΡΑΜΜΗ 1"_s);
        QCOMPARE(kept.last().toString(), u"ΓΡΑΜΜΗ 2000"_s);
    }

    void looksMissing()
    {
        const QString line = u"2 κιβ σοκολάτες γάλακτος"_s;
        QVERIFY(syncAwait(m_state->looksMissing(line)));
        QVERIFY(!syncAwait(m_state->looksMissing(u"Καλημέρα σας"_s)));
        syncAwait(m_state->setNotItem(line, true));
        QVERIFY(!syncAwait(m_state->looksMissing(line)));
    }

    void piecesPerBox()
    {
        QSignalSpy changed(m_state.get(), &AppState::changed);
        syncAwait(m_state->setPerBox(u"K400"_s, 50));
        QCOMPARE(m_state->perBoxOf(u"K400"_s), 50.0);
        QCOMPARE(document(u"per_box"_s), (QJsonObject{{u"K400"_s, 50}}));
        QCOMPARE(changed.size(), 1);

        QVERIFY_THROWS_EXCEPTION(platform::AppError, syncAwait(m_state->setPerBox(u"K400"_s, 0)));
        QCOMPARE(document(u"per_box"_s), (QJsonObject{{u"K400"_s, 50}}));

        // Without a catalogue the value is kept for the next load.
        m_state->catalog.reset();
        syncAwait(m_state->setPerBox(u"A2"_s, 6));
        QCOMPARE(document(u"per_box"_s), (QJsonObject{{u"K400"_s, 50}, {u"A2"_s, 6}}));
        const QByteArray items = test_support::XlsxBuilder()
                                     .addSheet(u"Είδη"_s, {{u"Κωδικός"_s, u"Περιγραφή"_s}, {u"A2"_s, u"ΧΥΜΟΣ"_s}})
                                     .build();
        syncAwait(m_state->storage.writeFile(ErpFile::items, items));
        syncAwait(m_state->loadCatalog());
        QCOMPARE(m_state->perBoxOf(u"A2"_s), 6.0);
    }
};

TESSARO_TEST_GUILESS_MAIN(LearningTest)
#include "test_learning.moc"
