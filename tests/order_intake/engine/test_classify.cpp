#include "order_intake/engine/classify.h"
#include "tests/support/test_main.h"

#include <QTest>

using namespace order_intake;
using namespace Qt::StringLiterals;

class ClassifyTest : public QObject
{
    Q_OBJECT

private:
    static void addLines(std::initializer_list<std::pair<const char *, bool>> rows)
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("expected");
        for (const auto &[line, expected] : rows)
            QTest::newRow(line) << QString::fromUtf8(line) << expected;
    }

private Q_SLOTS:
    void totalLines_data()
    {
        addLines({
            {"Σύνολο: 25 κιβώτια", true},
            {"Συνολικά 3 τεμ", true},
            {"- ΣΥΝ. 5", true},
            {"Total amount excl. VAT: 120,50", true},
            {"SUBTOTAL", true},
            {"Sub-totals", true},
            {"ΓΕΝΙΚΟ ΣΥΝΟΛΟ ΑΞΙΑΣ ΜΕ ΦΠΑ", true},
            {"Σύνολο φέτα 2", false},
            {"Συντήρηση", false},
            {"Totally 5", false},
            {"Total2", false},
            {"Φέτα σύνολο 3", false},
        });
    }

    void totalLines()
    {
        QFETCH(QString, line);
        QFETCH(bool, expected);
        QCOMPARE(isTotalLine(line), expected);
    }

    void quantityOnly_data()
    {
        addLines({
            {"12", true},
            {"(3)", true},
            {"5 κιβ.", true},
            {"2,5", true},
            {"δύο κιβώτια", true},
            {"  7 τεμάχια  ", true},
            {"12345", false},
            {"2,555", false},
            {"5 φέτα", false},
            {"", false},
        });
    }

    void quantityOnly()
    {
        QFETCH(QString, line);
        QFETCH(bool, expected);
        QCOMPARE(isQtyOnly(line), expected);
    }

    void addresses_data()
    {
        addLines({
            {"Λεωφ. Κηφισίας 100, 151 25 Μαρούσι", true},
            {"ΑΘΗΝΑ", false},
            {"ΑΘΗΝΑ 11527", true},
            {"Θεσ/νίκη 54622", true},
            {"Χαϊδάρι 12461", true},
            {"Νέα Σμύρνη 17121", true},
            {"Οδ. Ερμού 5", true},
            {"28ης Οκτωβρίου 14", true},
            {"ΒΙΠΕ Σίνδου", true},
            {"Αθηναϊκή φέτα 2", false},
            {"Φέτα 400 γρ 5", false},
        });
    }

    void addresses()
    {
        QFETCH(QString, line);
        QFETCH(bool, expected);
        QCOMPARE(isAddress(line), expected);
    }

    void looksLikeItem_data()
    {
        addLines({
            {"Φέτα 2 κιβ", true},
            {"Φέτα", false},
            {"Φέτα Δωδώνης σε βάρελο των δεκαπέντε κιλών 3", false},
            {"Φέτα Δωδώνης σε βάρελο των δεκαπέντε κιλών 3 κιβ", true},
            {"Τηλ. 2101234567", false},
            {"Κάλεσε 6971234567 φέτα 2", false},
            {"Διεύθυνση παράδοσης 2", true},
            {"ΔΙΕΥΘΥΝΣΗ ΠΑΡΑΔΟΣΗΣ 2", false},
            {"Σύνολο: 25 κιβώτια", false},
            {"5 κιβ.", false},
            {"1234 5678", false},
            {"ΑΘΗΝΑ 11527 φέτα", false},
            {"info@example.gr 3", false},
            {"ab1", false},
            {"ab 1", true},
            // Contact words count only as words of their own.
            {"Χαρτομάντηλα 2 κιβ", true},
            {"PASTELLA 3 τεμ", true},
            {"Tel. 2 κιβ", false},
        });
    }

    void looksLikeItem()
    {
        QFETCH(QString, line);
        QFETCH(bool, expected);
        QCOMPARE(order_intake::looksLikeItem(line), expected);
    }

    void contactWords_data()
    {
        addLines({
            {"ΤΗΛ. 2101234567", true},
            {"ΤΗΛ:2101234567", true},
            {"TEL 2101234567", true},
            {"ΤΗΛΕΦΩΝΟ ΕΠΙΚΟΙΝΩΝΙΑΣ", true},
            {"ΤΗΛΈΦΩΝΟ", false}, // accents kept, as looksLikeItem passes them
            {"VAT: EL801234567", true},
            {"ΑΦΜ 801234567", true},
            {"Α.Φ.Μ. 801234567", true},
            {"INFO@SHOP.GR", true},
            {"HTTPS://SHOP.GR", true},
            {"ΛΕΩΦ. ΚΗΦΙΣΙΑΣ 100", true},
            {"ΛΕΩΦΟΡΟΣ ΚΗΦΙΣΙΑΣ 100", true},
            {"ΠΡΟΜΗΘΕΥΤΗΣ: ΑΛΦΑ", true},
            {"ΤΚ 11527", true},
            {"SUBJECT: ΠΑΡΑΓΓΕΛΙΑ", true},
            {"ΜΑΝΤΗΛΑ 2 ΚΙΒ", false},
            {"PASTELLA 3", false},
            {"SAVVATIANO 750ML", false},
            {"ΔΟΥΚΙΣΣΑ 2", false},
            {"ΑΤΚ 5", false},
            {"TELEMEA 2", false},
            {"ΤΗΛΕΧΕΙΡΙΣΤΗΡΙΟ 1", false},
        });
    }

    void contactWords()
    {
        QFETCH(QString, line);
        QFETCH(bool, expected);
        QCOMPARE(hasContactWord(line), expected);
    }

    void phones_data()
    {
        addLines({
            {"210 1234567", true},
            {"2101234567", true},
            {"6971234567", true},
            {"697 123 4567", true},
            {"697 1234567", true},
            {"21012345678", false},
            {"12101234567", false},
        });
    }

    void phones()
    {
        QFETCH(QString, line);
        QFETCH(bool, expected);
        QCOMPARE(phonePattern().match(line).hasMatch(), expected);
    }
};

TESSARO_TEST_GUILESS_MAIN(ClassifyTest)
#include "test_classify.moc"
