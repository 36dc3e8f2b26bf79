/*
 * Qt Test cases for a set of search filters, mostly driven by tables: a row holds a function that
 * edits a default Filters object, and the text that object must turn into. One table goes from
 * filter to location and back, one reads loose query maps, and one compares the parameters as JSON
 * text. The remaining tests compare fields, counts and lists directly. The area tree is static
 * state shared by all Filters objects, so tests that expand areas install it first and cleanup
 * empties it again.
 */
#include "platform/json/ordered_json.h"
#include "prospecting/browse/filters.h"
#include "tests/support/test_main.h"

#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;
using namespace prospecting;

using Edit = std::function<void(Filters &)>;
using Query = QMap<QString, QString>;
// Test columns store their values in QVariant, so the function type is declared to the meta-type
// system.
Q_DECLARE_METATYPE(Edit)

namespace {

// The id doubles as the name, and an area given no parent is a root of the tree.
Area area(const QString &id, const std::optional<QString> &parent = std::nullopt)
{
    Area read;
    read.id = id;
    read.name = id;
    read.parentId = parent;
    return read;
}

// Comparing serialised text rather than a map also pins the order of the keys and the presence of
// empty arrays.
QByteArray paramsText(const Filters &filters, const QSet<QString> &assigned)
{
    return platform::orderedJson(filters.toRpcParams(assigned));
}

} // namespace

// The browse filter's three forms: the location's query both ways, the
// backend's nine parameters with the area tree, and its own comparisons.
class FiltersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test function and each data row. Without it, a tree installed by one row
    // would still expand areas in the next test.
    void cleanup() { Filters::useAreaTree({}); }

    void eachFieldTravelsThroughTheLocation_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("location");
        QTest::newRow("nothing") << Edit([](Filters &) {}) << u"/"_s;
        // Ids are written sorted, so the same choice gives the same location whatever order it was
        // made in: b, a becomes a,b with the comma escaped as %2C.
        QTest::newRow("categories sorted") << Edit([](Filters &f) { f.categoryIds = {u"b"_s, u"a"_s}; })
                                           << u"/?cat=a%2Cb"_s;
        // A space becomes a plus and Greek letters become their UTF-8 bytes. The Latin z sorts
        // before the Greek capital.
        QTest::newRow("areas") << Edit([](Filters &f) { f.areaIds = {u"z 1"_s, u"Αθήνα"_s}; })
                               << u"/?area=z+1%2C%CE%91%CE%B8%CE%AE%CE%BD%CE%B1"_s;
        QTest::newRow("chains") << Edit([](Filters &f) { f.includeChains = true; }) << u"/?chains=1"_s;
        QTest::newRow("statuses") << Edit([](Filters &f) { f.statuses = {LeadStatus::rejected, LeadStatus::open}; })
                                  << u"/?status=open%2Crejected"_s;
        QTest::newRow("callbacks")
            << Edit([](Filters &f) { f.callbacks = {CallbackFilter::today, CallbackFilter::appointments}; })
            << u"/?cb=appointments%2Ctoday"_s;
        // The location carries the stored form platform_only, not the enumerator's spelling.
        QTest::newRow("web") << Edit([](Filters &f) { f.web = {WebStatus::platformOnly, WebStatus::dead}; })
                             << u"/?web=dead%2Cplatform_only"_s;
        QTest::newRow("mine") << Edit([](Filters &f) { f.mine = true; }) << u"/?mine=1"_s;
        QTest::newRow("only new") << Edit([](Filters &f) { f.onlyNew = true; }) << u"/?new=1"_s;
        QTest::newRow("tags") << Edit([](Filters &f) { f.tagIds = {u"t-2"_s, u"t.1~"_s}; })
                              << u"/?tag=t-2%2Ct.1~"_s;
        QTest::newRow("stages") << Edit([](Filters &f) { f.stages = {u"won"_s, u"lead"_s}; })
                                << u"/?stage=lead%2Cwon"_s;
        QTest::newRow("list view") << Edit([](Filters &f) { f.view = ViewMode::list; }) << u"/?view=list"_s;
        QTest::newRow("selection") << Edit([](Filters &f) { f.selectedId = u"b&1=2"_s; }) << u"/?b=b%261%3D2"_s;
        // A literal plus must become %2B, because a bare plus reads back as a space. An unescaped
        // ampersand or equals sign would split the value into further keys.
        QTest::newRow("plus, ampersand, equals and Greek") << Edit([](Filters &f) {
            f.tagIds = {u"a+b"_s};
            f.selectedId = u"1+2&x=y Ζ"_s;
        }) << u"/?tag=a%2Bb&b=1%2B2%26x%3Dy+%CE%96"_s;
        // The edit sets the selection first and the categories third, yet the output runs cat,
        // mine, view, b.
        QTest::newRow("keys in their order") << Edit([](Filters &f) {
            f.selectedId = u"b1"_s;
            f.mine = true;
            f.categoryIds = {u"a"_s, u"b"_s};
            f.view = ViewMode::list;
        }) << u"/?cat=a%2Cb&mine=1&view=list&b=b1"_s;
    }

    // The parsed copy may hold its lists in another order, b, a coming back as a, b, so sameSearch
    // is used instead of comparing lists, and in both directions to show it is symmetric. It
    // ignores view and selection, which therefore get their own checks.
    void eachFieldTravelsThroughTheLocation()
    {
        QFETCH(Edit, edit);
        QFETCH(QString, location);
        Filters filters;
        edit(filters);
        QCOMPARE(filters.toLocation(), location);
        const Filters back = Filters::fromLocation(location);
        QVERIFY(back.sameSearch(filters));
        QVERIFY(filters.sameSearch(back));
        QCOMPARE(back.view, filters.view);
        QCOMPARE(back.selectedId, filters.selectedId);
        QCOMPARE(back.toLocation(), location);
    }

    void queriesAreReadLeniently_data()
    {
        QTest::addColumn<Query>("query");
        QTest::addColumn<QString>("location");
        // Splitting at commas gives " a ", an empty piece and " b"; trimming and dropping the
        // empty one leaves a and b.
        QTest::newRow("pieces trimmed, empty ones dropped") << Query{{u"cat"_s, u" a ,, b"_s}} << u"/?cat=a%2Cb"_s;
        QTest::newRow("empty selection") << Query{{u"b"_s, u""_s}} << u"/"_s;
        QTest::newRow("chains only as 1") << Query{{u"chains"_s, u"true"_s}, {u"new"_s, u"yes"_s}} << u"/"_s;
        QTest::newRow("view only as list") << Query{{u"view"_s, u"LIST"_s}} << u"/"_s;
        QTest::newRow("unknown status dropped") << Query{{u"status"_s, u"rejected,open,lost"_s}}
                                                << u"/?status=open%2Crejected"_s;
        // Matching is by exact stored text, so platformOnly is dropped and platform_only is kept.
        QTest::newRow("web by stored form") << Query{{u"web"_s, u"platformOnly,platform_only"_s}}
                                            << u"/?web=platform_only"_s;
        QTest::newRow("callbacks by stored form") << Query{{u"cb"_s, u"Today,overdue"_s}} << u"/?cb=overdue"_s;
    }

    // Writing the parsed filter out again shows what was accepted: default values are left out, so
    // a bare slash means nothing in the query took effect.
    void queriesAreReadLeniently()
    {
        QFETCH(Query, query);
        QTEST(Filters::fromQuery(query).toLocation(), "location");
    }

    // These are list comparisons, so order counts. The result ok, none follows neither the query's
    // order nor the alphabet.
    void enumerationsReadInDeclarationOrder()
    {
        const Filters read = Filters::fromQuery({{u"status"_s, u"rejected,open"_s}, {u"web"_s, u"none,ok"_s}});
        QCOMPARE(read.statuses, (QList<LeadStatus>{LeadStatus::open, LeadStatus::rejected}));
        QCOMPARE(read.web, (QList<WebStatus>{WebStatus::ok, WebStatus::none}));
    }

    void countsAndComparisonsIgnoreViewAndSelection()
    {
        Filters filters;
        QCOMPARE(filters.activeCount(), 0);
        filters.view = ViewMode::list;
        filters.selectedId = u"b1"_s;
        QCOMPARE(filters.activeCount(), 0);
        QVERIFY(filters.sameSearch(Filters()));
        filters.categoryIds = {u"a"_s, u"b"_s};
        filters.includeChains = filters.mine = filters.onlyNew = true;
        filters.statuses = {LeadStatus::client};
        filters.callbacks = {CallbackFilter::overdue};
        filters.web = {WebStatus::ok};
        filters.areaIds = {u"x"_s};
        filters.tagIds = {u"t"_s};
        filters.stages = {u"won"_s};
        // Each group counts once however many values it holds: two categories still add one, and
        // the three switches add one each.
        QCOMPARE(filters.activeCount(), 10);
        Filters reordered = filters;
        reordered.categoryIds = {u"b"_s, u"a"_s};
        QVERIFY(reordered.sameSearch(filters));
        // Same length as before but a different member, so comparing sizes alone would not pass.
        reordered.categoryIds = {u"b"_s, u"c"_s};
        QVERIFY(!reordered.sameSearch(filters));

        // Clearing returns a filter without search criteria but keeps the view and the open
        // selection, so the user's place is not lost.
        const Filters cleared = filters.cleared();
        QCOMPARE(cleared.activeCount(), 0);
        QCOMPARE(cleared.view, ViewMode::list);
        QCOMPARE(cleared.selectedId, u"b1"_s);
        QCOMPARE(filters.withoutSelection().selectedId, std::nullopt);
    }

    // A present value is removed and an absent one is appended at the end; the list passed in
    // stays as it was.
    void toggledCopiesTheSet()
    {
        const QStringList one{u"x"_s};
        QCOMPARE(toggled(one, u"x"_s), QStringList());
        QCOMPARE(toggled(one, u"y"_s), (QStringList{u"x"_s, u"y"_s}));
        QCOMPARE(one, QStringList{u"x"_s});
    }

    void theBackendGetsNineParameters_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QStringList>("assigned");
        QTest::addColumn<QByteArray>("params");
        const QByteArray rest = R"("p_include_chains":false,"p_statuses":[],"p_callbacks":[],"p_web":[],)"
                                R"("p_only_new":false,"p_tag_ids":[],"p_stages":[]})";
        // Builds the expected text for rows where only the area ids differ from the defaults.
        const auto areas = [&rest](const char *ids) {
            return QByteArray(R"({"p_category_ids":[],"p_area_ids":)") + ids + "," + rest;
        };
        // The empty filter sends an empty area list, so a restriction that leaves no area must
        // send something else: a list with one id.
        const QByteArray none = areas(R"(["00000000-0000-0000-0000-000000000000"])");
        QTest::newRow("empty filter") << Edit([](Filters &) {}) << QStringList() << areas("[]");
        // Categories keep the order they were given, c2 before c1, unlike in the location. View
        // and selection are set here to show that they do not reach the parameters.
        QTest::newRow("every group") << Edit([](Filters &f) {
            f.categoryIds = {u"c2"_s, u"c1"_s};
            f.includeChains = f.onlyNew = true;
            f.statuses = {LeadStatus::client, LeadStatus::open};
            f.callbacks = {CallbackFilter::overdue, CallbackFilter::today};
            f.web = {WebStatus::platformOnly};
            f.tagIds = {u"t1"_s};
            f.stages = {u"offer"_s};
            f.view = ViewMode::list;
            f.selectedId = u"b1"_s;
        }) << QStringList()
           << QByteArray(R"({"p_category_ids":["c2","c1"],"p_area_ids":[],"p_include_chains":true,)"
                         R"("p_statuses":["client","open"],"p_callbacks":["overdue","today"],)"
                         R"("p_web":["platform_only"],"p_only_new":true,"p_tag_ids":["t1"],"p_stages":["offer"]})");
        // Expansion goes down one level: A adds A1 and A2, while A1a, a child of A1, stays out.
        QTest::newRow("a parent brings its children, not grandchildren")
            << Edit([](Filters &f) { f.areaIds = {u"A"_s}; }) << QStringList() << areas(R"(["A","A1","A2"])");
        QTest::newRow("a child brings its own") << Edit([](Filters &f) { f.areaIds = {u"A1"_s}; }) << QStringList()
                                                << areas(R"(["A1","A1a"])");
        QTest::newRow("mine without assignments sees nothing") << Edit([](Filters &f) { f.mine = true; })
                                                                << QStringList() << none;
        QTest::newRow("mine alone: the assigned areas and children")
            << Edit([](Filters &f) { f.mine = true; }) << QStringList{u"A"_s} << areas(R"(["A","A1","A2"])");
        // The assigned A expands to A, A1 and A2. Of the chosen B and A2, only A2 is in that set.
        QTest::newRow("mine narrows the chosen areas") << Edit([](Filters &f) {
            f.mine = true;
            f.areaIds = {u"B"_s, u"A2"_s};
        }) << QStringList{u"A"_s} << areas(R"(["A2"])");
        // B and the expansion of A share nothing. Sending the empty result as an empty list would
        // look the same as no area filter.
        QTest::newRow("mine never widens to everything") << Edit([](Filters &f) {
            f.mine = true;
            f.areaIds = {u"B"_s};
        }) << QStringList{u"A"_s} << none;
    }

    void theBackendGetsNineParameters()
    {
        QFETCH(Edit, edit);
        QFETCH(QStringList, assigned);
        // Installed for every row, since cleanup empties the tree between rows. The size check
        // confirms that all five areas were taken in.
        QCOMPARE(Filters::useAreaTree({area(u"A"_s), area(u"A1"_s, u"A"_s), area(u"A2"_s, u"A"_s),
                                       area(u"A1a"_s, u"A1"_s), area(u"B"_s)})
                     .size(),
                 5);
        Filters filters;
        edit(filters);
        QTEST(paramsText(filters, QSet<QString>(assigned.begin(), assigned.end())), "params");
    }

    // Starts with no tree, so the chosen id passes through unchanged. The last step shows that
    // installing a tree replaces the earlier one instead of merging: A1 no longer appears.
    void withoutAnAreaTreeAreasGoAlone()
    {
        Filters filters;
        filters.areaIds = {u"A"_s};
        QCOMPARE(filters.effectiveAreaIds({}), QStringList{u"A"_s});
        Filters::useAreaTree({area(u"A"_s), area(u"A1"_s, u"A"_s)});
        QCOMPARE(filters.effectiveAreaIds({}), (QStringList{u"A"_s, u"A1"_s}));
        Filters::useAreaTree({area(u"A"_s)});
        QCOMPARE(filters.effectiveAreaIds({}), QStringList{u"A"_s});
    }
};

// The Q_OBJECT class is defined in a source file, so its moc output is included below, after the
// full definition.
TESSARO_TEST_GUILESS_MAIN(FiltersTest)
#include "test_filters.moc"
