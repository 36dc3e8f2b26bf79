#include "platform/xlsx/xlsx_reader.h"
#include "prospecting/core/i18n.h"
#include "prospecting/data/business_workbook.h"
#include "tests/support/test_main.h"
#include "tests/support/workbook_readers.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace prospecting;

// The business export as the project's reader and SheetJS read it back.
class BusinessWorkbookTest : public QObject
{
    Q_OBJECT

    static QJsonObject sheetNamed(const QJsonArray &sheets, const QString &name)
    {
        for (const QJsonValue &sheet : sheets) {
            if (sheet[u"name"_s].toString() == name)
                return sheet.toObject();
        }
        return {};
    }

    // The cell of the only business row under the column of this key.
    static QString cellOf(const QJsonObject &row, QLatin1StringView key)
    {
        const QList<ExportColumn> columns = exportColumns();
        const platform::Grid grid = platform::readXlsxGrids(buildWorkbook({row}, QString())).value(0);
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (columns[i].key == key)
                return grid.value(1).value(i);
        }
        return u"(no column)"_s;
    }

private Q_SLOTS:
    void cleanup() { I18n::setLang(AppLang::el); }

    void emptyExport()
    {
        const QByteArray bytes = buildWorkbook({}, u"Περιοχή: Αθήνα"_s);
        const QList<platform::Grid> grids = platform::readXlsxGrids(bytes);
        QCOMPARE(grids.size(), 2);
        QCOMPARE(grids[0].size(), 1);
        QCOMPARE(grids[0][0].size(), 27);
        QCOMPARE(grids[0][0].first(), u"Επωνυμία"_s);
        QCOMPARE(grids[0][0][8], u"Email"_s);
        QCOMPARE(grids[0][0].last(), u"Γεωγρ. μήκος"_s);
        const platform::Grid summary = grids[1];
        QCOMPARE(summary.size(), 3);
        QCOMPARE(summary[0][0], u"Εξαγωγή Prospira"_s);
        QVERIFY2(QRegularExpression(u"^\\d{1,2}/\\d{1,2}/\\d{4} \\d\\d:\\d\\d$"_s).match(summary[0][1]).hasMatch(),
                 qPrintable(summary[0][1]));
        QCOMPARE(summary[1], (QStringList{u"Γραμμές"_s, u"0"_s}));
        QCOMPARE(summary[2], (QStringList{u"Φίλτρα"_s, u"Περιοχή: Αθήνα"_s}));
    }

    void layoutAsSheetJsReadsIt()
    {
        const QJsonObject row{{u"name"_s, u"Φούρνος"_s}, {u"lat"_s, 37.9838}, {u"lng"_s, 23.7275},
                              {u"deal_value"_s, 1500}};
        const test_support::SheetJsReading reading = test_support::readWithSheetJs(buildWorkbook({row}, u"—"_s));
        if (!reading.failure.isEmpty())
            QSKIP(qPrintable(reading.failure));
        QCOMPARE(reading.sheets.size(), 2);
        QCOMPARE(reading.sheets[0][u"name"_s].toString(), u"Επιχειρήσεις"_s);
        QCOMPARE(reading.sheets[1][u"name"_s].toString(), u"Φίλτρα"_s);
        const QJsonObject businesses = reading.sheets[0].toObject();
        const QJsonObject cells = businesses[u"cells"_s].toObject();
        // Headers on the dark fill; every cell a text, coordinates included.
        QVERIFY(cells[u"A1"_s][u"fill"_s].toString().endsWith(u"1B1E2E"_s));
        QVERIFY(cells[u"A2"_s][u"fill"_s].isNull());
        for (auto it = cells.begin(); it != cells.end(); ++it)
            QVERIFY2(it.value()[u"t"_s].toString() == u"s"_s, qPrintable(it.key()));
        QCOMPARE(cells[u"Z2"_s][u"v"_s].toString(), u"37.9838"_s);
        QCOMPARE(cells[u"AA2"_s][u"v"_s].toString(), u"23.7275"_s);
        QCOMPARE(cells[u"U2"_s][u"v"_s].toString(), u"1500"_s);
        QJsonArray widths = businesses[u"widths"_s].toArray();
        QCOMPARE(widths.size(), 27);
        for (int i = 0; i < 27; ++i) {
            const bool wide = i == 0 || i == 5 || i == 19;
            QVERIFY2(qAbs(widths[i].toDouble() - (wide ? 34 : 18)) < 1, qPrintable(QString::number(i)));
        }
        QVERIFY(sheetNamed(reading.sheets, u"Φίλτρα"_s)[u"cells"_s][u"B2"_s][u"v"_s] == u"1"_s);
    }

    void values_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("missing status is open") << u"status"_s << QJsonValue(QJsonValue::Undefined) << u"Ανοιχτό"_s;
        QTest::newRow("known status") << u"status"_s << QJsonValue(u"client"_s) << u"Πελάτης"_s;
        QTest::newRow("unknown web status") << u"website_status"_s << QJsonValue(u"zzz"_s) << u"Χωρίς ιστοσελίδα"_s;
        QTest::newRow("null web status") << u"website_status"_s << QJsonValue() << QString();
        QTest::newRow("chain true") << u"is_chain"_s << QJsonValue(true) << u"Ναι"_s;
        QTest::newRow("chain as text") << u"is_chain"_s << QJsonValue(u"true"_s) << QString();
        QTest::newRow("known stage") << u"deal_stage"_s << QJsonValue(u"won"_s) << u"Κλείσιμο (κερδήθηκε)"_s;
        QTest::newRow("unknown stage") << u"deal_stage"_s << QJsonValue(u"maybe"_s) << u"maybe"_s;
        QTest::newRow("date") << u"callback_date"_s << QJsonValue(u"2025-03-05"_s) << u"5/3/2025"_s;
        QTest::newRow("date as number") << u"callback_date"_s << QJsonValue(20250305) << QString();
        QTest::newRow("date unparsable") << u"callback_date"_s << QJsonValue(u"abc"_s) << QString();
        QTest::newRow("date and time in local time")
            << u"appointment_at"_s << QJsonValue(u"2025-03-05T08:07:00Z"_s) << u"5/3/2025 10:07"_s;
        QTest::newRow("list") << u"tags"_s << QJsonValue(QJsonArray{u"VIP"_s, 2}) << u"[VIP, 2]"_s;
        QTest::newRow("boolean as text") << u"notes"_s << QJsonValue(false) << u"false"_s;
        QTest::newRow("integer number") << u"deal_value"_s << QJsonValue(2500.0) << u"2500"_s;
    }
    void values()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(QString, shown);
        QJsonObject row{{u"name"_s, u"x"_s}};
        if (!value.isUndefined())
            row.insert(key, value);
        QCOMPARE(cellOf(row, QLatin1StringView(key.toLatin1())), shown);
    }

    void englishTexts()
    {
        I18n::setLang(AppLang::en);
        const QJsonObject row{{u"name"_s, u"Φούρνος Α"_s}, {u"email"_s, u"a@b.gr"_s}, {u"is_chain"_s, true},
                              {u"category"_s, u"Φούρνος"_s}};
        const QList<platform::Grid> grids = platform::readXlsxGrids(buildWorkbook({row}, u"Φίλτρο"_s));
        QCOMPARE(grids[0][0].first(), u"Name"_s);
        QCOMPARE(grids[0][0][8], u"Email"_s);
        QCOMPARE(grids[0][1][0], u"Φούρνος Α"_s);
        QCOMPARE(grids[0][1][2], u"Bakery"_s);
        QCOMPARE(grids[0][1][8], u"a@b.gr"_s);
        QCOMPARE(grids[0][1][11], u"Yes"_s);
        QCOMPARE(grids[0][1][12], u"Open"_s);
        QCOMPARE(grids[1][1][0], u"Rows"_s);
        QCOMPARE(grids[1][2], (QStringList{u"Filters"_s, u"Φίλτρο"_s}));
    }
};

TESSARO_TEST_GUILESS_MAIN(BusinessWorkbookTest)
#include "test_business_workbook.moc"
