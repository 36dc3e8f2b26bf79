#include "prospecting/core/card_enums.h"
#include "prospecting/core/i18n.h"
#include "tests/support/test_main.h"

#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;
using namespace prospecting;

using MaybeText = std::optional<QString>;
Q_DECLARE_METATYPE(MaybeText)
Q_DECLARE_METATYPE(std::optional<DealStage>)

// The stored forms and labels of deal stages, call outcomes and report kinds,
// in both languages.
class CardEnumsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { I18n::setLang(AppLang::el); }

    void dealStageParsesOnlyTheExactStoredForm_data()
    {
        QTest::addColumn<MaybeText>("text");
        QTest::addColumn<std::optional<DealStage>>("stage");
        QTest::newRow("won") << MaybeText(u"won"_s) << std::optional(DealStage::won);
        QTest::newRow("lead") << MaybeText(u"lead"_s) << std::optional(DealStage::lead);
        QTest::newRow("other case") << MaybeText(u"Won"_s) << std::optional<DealStage>();
        QTest::newRow("leading space") << MaybeText(u" won"_s) << std::optional<DealStage>();
        QTest::newRow("empty") << MaybeText(u""_s) << std::optional<DealStage>();
        QTest::newRow("none") << MaybeText() << std::optional<DealStage>();
    }

    void dealStageParsesOnlyTheExactStoredForm()
    {
        QFETCH(MaybeText, text);
        QTEST(dealStage::parse(text), "stage");
    }

    void everyMemberReadsBackFromItsStoredForm()
    {
        for (int i = 0; i < 5; ++i) {
            const auto stage = static_cast<DealStage>(i);
            QCOMPARE(dealStage::parse(dealStage::wire(stage)), stage);
            const auto kind = static_cast<ReportKind>(i);
            QCOMPARE(reportKind::labelOf(reportKind::wire(kind)), reportKind::label(kind));
            const auto outcome = static_cast<CallOutcome>(i);
            QCOMPARE(callOutcomeLabelOf(callOutcomeWire(outcome)), callOutcomeLabel(outcome));
        }
    }

    void storedFormsShowAsLabels_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<MaybeText>("outcome");
        QTest::addColumn<QString>("outcomeText");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("kindText");
        QTest::addColumn<QString>("stageText");
        QTest::newRow("greek") << false << MaybeText(u"not_interested"_s) << u"Δεν ενδιαφέρεται"_s
                               << u"wrong_location"_s << u"Λάθος θέση στον χάρτη"_s << u"Κλείσιμο (κερδήθηκε)"_s;
        QTest::newRow("english") << true << MaybeText(u"not_interested"_s) << u"Not interested"_s
                                 << u"wrong_location"_s << u"Wrong map location"_s << u"Closed (won)"_s;
        QTest::newRow("dialled, greek") << false << MaybeText(u"dialed"_s) << u"Κλήση"_s << u"closed"_s
                                        << u"Έκλεισε"_s << u"Κλείσιμο (κερδήθηκε)"_s;
        QTest::newRow("dialled, english") << true << MaybeText(u"dialed"_s) << u"Call"_s << u"duplicate"_s
                                          << u"Duplicate"_s << u"Closed (won)"_s;
        QTest::newRow("unknown forms stay") << true << MaybeText(u"voicemail"_s) << u"voicemail"_s
                                            << u"Wrong_Phone"_s << u"Wrong_Phone"_s << u"Closed (won)"_s;
        QTest::newRow("no outcome") << false << MaybeText() << QString() << QString() << QString()
                                    << u"Κλείσιμο (κερδήθηκε)"_s;
    }

    void storedFormsShowAsLabels()
    {
        QFETCH(bool, english);
        QFETCH(MaybeText, outcome);
        QFETCH(QString, kind);
        I18n::setLang(english ? AppLang::en : AppLang::el);
        QTEST(callOutcomeLabelOf(outcome), "outcomeText");
        QTEST(reportKind::labelOf(kind), "kindText");
        QTEST(dealStage::label(DealStage::won), "stageText");
    }
};

TESSARO_TEST_GUILESS_MAIN(CardEnumsTest)
#include "test_card_enums.moc"
