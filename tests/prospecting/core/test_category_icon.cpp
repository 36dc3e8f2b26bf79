#include "platform/ui/fonts.h"
#include "platform/ui/icons.h"
#include "prospecting/core/category_icon.h"
#include "tests/support/test_main.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace prospecting;

// The icon of a business category from its name, else its section.
class CategoryIconTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { platform::ui::installKit(); }

    void iconOfCategory_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("icon");
        const auto row = [](const char *name, const QString &category, const QString &section, const char *icon) {
            QTest::newRow(name) << category << section << QString::fromLatin1(icon);
        };
        row("a café", u"Καφετέρια"_s, {}, "local_cafe");
        row("the earlier rule wins", u"Ζαχαροπλαστείο - Καφέ"_s, {}, "icecream");
        row("grill", u"Ψητοπωλείο"_s, {}, "lunch_dining");
        row("pizza", u"Πιτσαρία"_s, {}, "local_pizza");
        row("accented ή is not κινητ", u"Συνεργείο αυτοκινήτων"_s, {}, "car_repair");
        row("technical office", u"Τεχνικό γραφείο"_s, {}, "architecture");
        row("capitals lose their accents", u"ΦΟΥΡΝΟΣ"_s, u"Λιανική"_s, "storefront");
        row("a bakery", u"Φούρνος"_s, {}, "bakery_dining");
        row("café as a word after a dash", u"Καφέ-Μπαρ"_s, {}, "local_cafe");
        row("IT as a word", u"Υπηρεσίες IT"_s, {}, "computer");
        row("a pet shop", u"Pet shop"_s, {}, "pets");
        row("section health", u"Άγνωστο"_s, u"Υγεία"_s, "medical_services");
        row("section food", u"Άγνωστο"_s, u"Εστίαση"_s, "restaurant");
        row("section retail", u"Άγνωστο"_s, u"Λιανική"_s, "storefront");
        row("section compared exactly", u"Άγνωστο"_s, u"υγεία"_s, "business");
        row("no section", u"Άγνωστο"_s, {}, "business");
        row("nothing at all", {}, {}, "business");
        // A fragment inside a longer word belongs to that word, not to the rule.
        row("κινητ inside αυτοκινητ", u"ΑΝΤΙΠΡΟΣΩΠΕΙΑ ΑΥΤΟΚΙΝΗΤΩΝ"_s, {}, "car_repair");
        row("μηχανικ inside βιομηχανικ", u"Βιομηχανικά είδη"_s, {}, "factory");
        row("ιατρ inside κτηνιατρ", u"Κτηνιατρείο"_s, u"Υπηρεσίες"_s, "business");
        row("μπαρ inside μπαρμπέρικο", u"Μπαρμπέρικο"_s, u"Υπηρεσίες"_s, "business");
        row("ταξί is not ταξίδια", u"Ταξίδια"_s, u"Υπηρεσίες"_s, "business");
        row("it inside italian", u"Italian restaurant"_s, {}, "business");
        row("spa inside space", u"Space coworking"_s, {}, "business");
        row("pet inside petrol", u"Petrol station"_s, {}, "business");
    }

    void iconOfCategory()
    {
        QFETCH(QString, category);
        QFETCH(QString, section);
        const QString icon = categoryIcon(category, section);
        QTEST(icon, "icon");
        QVERIFY2(platform::ui::hasIcon(icon), qPrintable(icon));
    }
};

TESSARO_TEST_MAIN(CategoryIconTest)
#include "test_category_icon.moc"
