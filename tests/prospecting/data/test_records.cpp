#include "prospecting/data/records.h"
#include "prospecting/data/row_reader.h"
#include "tests/support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace prospecting;

namespace {

QJsonObject parsed(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// A complete catalogue row of a business without team status.
QJsonObject businessRow()
{
    return parsed(R"({"id":"b1","name":"Φούρνος","category_id":"c1","area_id":"a1","lat":37.98,"lng":23.72,
                      "address":null,"phone":"2101234567","website_status":"ok","is_chain":null})");
}

QJsonObject with(QJsonObject row, const QString &key, const QJsonValue &value)
{
    if (value.isUndefined())
        row.remove(key);
    else
        row.insert(key, value);
    return row;
}

QString isoDaysAgo(int days)
{
    return QDateTime::currentDateTimeUtc().addDays(-days).toString(Qt::ISODate);
}

} // namespace

class RecordsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void businessReadsCatalogueAndStatus()
    {
        const Business business = Business::fromRow(parsed(R"({
            "id":"b1","name":"Φούρνος","category_id":"c1","area_id":"a1","lat":37,"lng":23.5,
            "address":"Ερμού 1","phone":"210","email":null,"website_status":"platform_only",
            "social":{"facebook":"fb.com/x","followers":120},"is_chain":true,"google_place_id":"gp",
            "status":"client","notes":"καλός","callback_date":"2025-03-07T10:00:00Z",
            "last_called_at":"2025-03-07T12:00:00","appointment_at":"2025-03-08T09:30:00+02:00",
            "deal_stage":"won","deal_value":1500.5,"tag_ids":[1,"a",1],"discovered":true,
            "first_seen_at":"not a date"})"));
        QCOMPARE(business.lat, 37.0);
        QCOMPARE(business.websiteStatus, WebStatus::platformOnly);
        QCOMPARE(business.social, (QMap<QString, QString>{{u"facebook"_s, u"fb.com/x"_s}}));
        QVERIFY(business.isChain);
        QCOMPARE(business.status, LeadStatus::client);
        QCOMPARE(business.email, std::nullopt);
        QCOMPARE(business.tagIds, (QSet<QString>{u"1"_s, u"a"_s}));
        QCOMPARE(business.dealValue, 1500.5);
        QCOMPARE(business.callbackDate->timeSpec(), Qt::UTC);
        QCOMPARE(business.lastCalledAt->timeSpec(), Qt::LocalTime);
        QCOMPARE(*business.appointmentAt, QDateTime(QDate(2025, 3, 8), QTime(7, 30), Qt::UTC));
        QCOMPARE(business.appointmentAt->timeSpec(), Qt::UTC);
        QCOMPARE(business.firstSeenAt, std::nullopt);
        QVERIFY(!business.isNew());
    }

    void malformedRowsFailTheRead_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("missing id") << u"id"_s << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("null name") << u"name"_s << QJsonValue(QJsonValue::Null);
        QTest::newRow("number as id") << u"id"_s << QJsonValue(7);
        QTest::newRow("latitude as text") << u"lat"_s << QJsonValue(u"37.9"_s);
        QTest::newRow("missing longitude") << u"lng"_s << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("phone as number") << u"phone"_s << QJsonValue(2101234567.0);
        QTest::newRow("status as number") << u"status"_s << QJsonValue(1);
        QTest::newRow("tags as text") << u"tag_ids"_s << QJsonValue(u"a,b"_s);
        QTest::newRow("deal value as text") << u"deal_value"_s << QJsonValue(u"1500"_s);
        QTest::newRow("social as list") << u"social"_s << QJsonValue(QJsonArray{u"x"_s});
    }

    void malformedRowsFailTheRead()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QVERIFY_THROWS_EXCEPTION(RowError, Business::fromRow(with(businessRow(), key, value)));
    }

    void statusAndWebStatusFallBack_data()
    {
        QTest::addColumn<QJsonValue>("status");
        QTest::addColumn<QJsonValue>("web");
        QTest::addColumn<LeadStatus>("lead");
        QTest::addColumn<WebStatus>("site");
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QJsonValue(QJsonValue::Undefined)
                                 << LeadStatus::open << WebStatus::none;
        QTest::newRow("unknown names") << QJsonValue(u"won"_s) << QJsonValue(u"platformOnly"_s) << LeadStatus::open
                                       << WebStatus::none;
        QTest::newRow("known") << QJsonValue(u"rejected"_s) << QJsonValue(u"dead"_s) << LeadStatus::rejected
                               << WebStatus::dead;
    }

    void statusAndWebStatusFallBack()
    {
        QFETCH(QJsonValue, status);
        QFETCH(QJsonValue, web);
        const Business business = Business::fromRow(with(with(businessRow(), u"status"_s, status),
                                                         u"website_status"_s, web));
        QTEST(business.status, "lead");
        QTEST(business.websiteStatus, "site");
    }

    void isNewWithinThirtyDays_data()
    {
        QTest::addColumn<QJsonValue>("discovered");
        QTest::addColumn<QJsonValue>("firstSeen");
        QTest::addColumn<bool>("isNew");
        QTest::newRow("29 days") << QJsonValue(true) << QJsonValue(isoDaysAgo(29)) << true;
        QTest::newRow("31 days") << QJsonValue(true) << QJsonValue(isoDaysAgo(31)) << false;
        QTest::newRow("no first seen") << QJsonValue(true) << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("not discovered") << QJsonValue(false) << QJsonValue(isoDaysAgo(1)) << false;
        QTest::newRow("unparseable") << QJsonValue(true) << QJsonValue(u"gestern"_s) << false;
    }

    void isNewWithinThirtyDays()
    {
        QFETCH(QJsonValue, discovered);
        QFETCH(QJsonValue, firstSeen);
        const Business business = Business::fromRow(
            with(with(businessRow(), u"discovered"_s, discovered), u"first_seen_at"_s, firstSeen));
        QTEST(business.isNew(), "isNew");
        QTEST(MapPin::of(business).isNew, "isNew");
    }

    void dialPhone_data()
    {
        QTest::addColumn<QJsonValue>("phone");
        QTest::addColumn<QJsonValue>("corrected");
        QTest::addColumn<QJsonValue>("dial");
        QTest::addColumn<bool>("hasPhone");
        QTest::newRow("blank correction") << QJsonValue(u"210"_s) << QJsonValue(u"   "_s) << QJsonValue(u"210"_s) << true;
        QTest::newRow("padded correction") << QJsonValue(u"210"_s) << QJsonValue(u" 699 "_s) << QJsonValue(u"699"_s)
                                           << true;
        QTest::newRow("empty catalogue phone") << QJsonValue(u""_s) << QJsonValue(QJsonValue::Null)
                                               << QJsonValue(u""_s) << false;
        QTest::newRow("blank catalogue phone") << QJsonValue(u" "_s) << QJsonValue(QJsonValue::Null)
                                               << QJsonValue(u" "_s) << true;
        QTest::newRow("none") << QJsonValue(QJsonValue::Null) << QJsonValue(QJsonValue::Null)
                              << QJsonValue(QJsonValue::Null) << false;
    }

    void dialPhone()
    {
        QFETCH(QJsonValue, phone);
        QFETCH(QJsonValue, corrected);
        QFETCH(QJsonValue, dial);
        const Business business = Business::fromRow(
            with(with(businessRow(), u"phone"_s, phone), u"corrected_phone"_s, corrected));
        QCOMPARE(business.dialPhone(), dial.isNull() ? std::nullopt : std::optional(dial.toString()));
        QTEST(business.hasPhone(), "hasPhone");
    }

    void withStatusRowKeepsOrReplaces()
    {
        const Business known = Business::fromRow(
            with(with(with(businessRow(), u"google_place_id"_s, u"gp"_s), u"tag_ids"_s, QJsonArray{u"t1"_s}),
                 u"notes"_s, u"σημείωση"_s));
        const Business kept = known.withStatusRow(parsed(R"({"status":"client"})"));
        QCOMPARE(kept.googlePlaceId, u"gp"_s);
        QCOMPARE(kept.tagIds, QSet<QString>{u"t1"_s});
        QCOMPARE(kept.status, LeadStatus::client);
        QCOMPARE(kept.notes, std::nullopt);
        QCOMPARE(kept.name, known.name);
        const Business cleared = known.withStatusRow(parsed(R"({"google_place_id":null,"tag_ids":null})"));
        QCOMPARE(cleared.googlePlaceId, std::nullopt);
        QVERIFY(cleared.tagIds.isEmpty());
        QCOMPARE(cleared.status, LeadStatus::open);
    }

    void statusRowRoundTripsInUtc()
    {
        Business business = Business::fromRow(businessRow());
        business.status = LeadStatus::rejected;
        business.notes = u"όχι"_s;
        business.callbackDate = QDateTime(QDate(2025, 3, 7), QTime(10, 0), Qt::LocalTime);
        business.lastCalledAt = QDateTime(QDate(2025, 3, 7), QTime(8, 0), Qt::UTC);
        business.appointmentAt = QDateTime(QDate(2025, 7, 1), QTime(12, 0), Qt::LocalTime);
        business.dealValue = 250;
        const platform::OrderedMembers row = business.statusRow();
        QStringList keys;
        QJsonObject object;
        for (const auto &[key, value] : row) {
            keys.append(key);
            object.insert(key, value);
        }
        QCOMPARE(keys, (QStringList{u"status"_s, u"notes"_s, u"callback_date"_s, u"corrected_phone"_s,
                                    u"last_called_by"_s, u"last_called_at"_s, u"contact_name"_s, u"contact_phone"_s,
                                    u"contact_role"_s, u"appointment_at"_s, u"appointment_note"_s, u"deal_stage"_s,
                                    u"deal_value"_s}));
        // Athens is UTC+2 in March and UTC+3 in July; no time goes without its zone.
        QCOMPARE(object.value("callback_date"_L1).toString(), u"2025-03-07T08:00:00.000Z"_s);
        QCOMPARE(object.value("appointment_at"_L1).toString(), u"2025-07-01T09:00:00.000Z"_s);
        QVERIFY(object.value("contact_name"_L1).isNull());

        const Business back = Business::fromRow(businessRow()).withStatusRow(object);
        QCOMPARE(back.status, business.status);
        QCOMPARE(back.notes, business.notes);
        QCOMPARE(back.callbackDate, business.callbackDate);
        QCOMPARE(back.lastCalledAt, business.lastCalledAt);
        QCOMPARE(back.appointmentAt, business.appointmentAt);
        QCOMPARE(back.appointmentAt->timeSpec(), Qt::UTC);
        QCOMPARE(back.dealValue, 250.0);
        QCOMPARE(back.contactName, std::nullopt);
    }

    void smallRecordsWithDefaults()
    {
        QCOMPARE(TeamTag::fromRow(parsed(R"({"id":"t","name":"VIP"})")).color, u"#5B8DEF"_s);
        QVERIFY(AlertSubscription::fromRow(parsed(R"({"id":"s","area_ids":["a",3]})")).active);
        QCOMPARE(AlertSubscription::fromRow(parsed(R"({"id":"s","area_ids":["a",3]})")).areaIds,
                 (QSet<QString>{u"a"_s, u"3"_s}));
        QVERIFY(!TeamMember::fromRow(parsed(R"({"id":"m","team_id":"t","user_id":"u","display_name":"Ana",
                                                "role":"admin"})")).isOwner);
        QVERIFY(TeamMember::fromRow(parsed(R"({"id":"m","team_id":"t","user_id":"u","display_name":"Ana",
                                               "role":"owner"})")).isOwner);
        const MapCluster cluster = MapCluster::fromRow(
            parsed(R"({"lat":1,"lng":2,"total":12.9,"client":-1.5,"rejected":0,"new_count":3})"));
        QCOMPARE(cluster.total, 12);
        QCOMPARE(cluster.client, -1);
        QCOMPARE(cluster.businessId, std::nullopt);
        QVERIFY_THROWS_EXCEPTION(RowError, MapCluster::fromRow(parsed(R"({"lat":1,"lng":2,"total":"12",
                                                                  "client":0,"rejected":0,"new_count":0})")));
        const MapPin pin = MapPin::fromRow(parsed(R"({"id":"p","lat":1,"lng":2,"category_id":"c","name":"n",
                                                      "is_new":"true","status":"client"})"));
        QVERIFY(!pin.isNew);
        QCOMPARE(pin.status, LeadStatus::client);
    }

    void pinListReadsLikeFromRow_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("complete") << QByteArray(R"([{"id":"p","lat":37,"lng":23.5,"category_id":"c","name":"Ψ",
                                                    "status":"client","is_new":true},
                                                   {"id":"q","lat":-1e2,"lng":0,"category_id":"c","name":"n",
                                                    "status":null,"is_new":"true"}])");
        QTest::newRow("empty") << QByteArray("[]");
        QTest::newRow("unknown status") << QByteArray(R"([{"id":"p","lat":1,"lng":2,"category_id":"c","name":"n",
                                                          "status":"won"}])");
        QTest::newRow("latitude as text") << QByteArray(R"([{"id":"p","lat":"1","lng":2,"category_id":"c","name":"n"}])");
        QTest::newRow("id as number") << QByteArray(R"([{"id":7,"lat":1,"lng":2,"category_id":"c","name":"n"}])");
        QTest::newRow("missing name") << QByteArray(R"([{"id":"p","lat":1,"lng":2,"category_id":"c"}])");
        QTest::newRow("status as number") << QByteArray(R"([{"id":"p","lat":1,"lng":2,"category_id":"c","name":"n",
                                                            "status":1}])");
        QTest::newRow("row not an object") << QByteArray("[1]");
        QTest::newRow("object") << QByteArray(R"({"id":"p"})");
        QTest::newRow("not json") << QByteArray("[{");
    }

    // The fast reader of the map's pins and fromRow agree, failures included.
    void pinListReadsLikeFromRow()
    {
        QFETCH(QByteArray, json);
        const QJsonDocument document = QJsonDocument::fromJson(json);
        const QJsonValue answer = document.isArray()    ? QJsonValue(document.array())
                                  : document.isObject() ? QJsonValue(document.object())
                                                        : QJsonValue();
        bool rowsFailed = false;
        QList<MapPin> expected;
        try {
            expected = rows::records<MapPin>(answer);
        } catch (const RowError &) {
            rowsFailed = true;
        }
        if (rowsFailed) {
            QVERIFY_THROWS_EXCEPTION(RowError, MapPin::listFromJson(json));
            return;
        }
        const QList<MapPin> read = MapPin::listFromJson(json);
        QCOMPARE(read.size(), expected.size());
        for (qsizetype i = 0; i < read.size(); ++i) {
            QCOMPARE(read[i].id, expected[i].id);
            QCOMPARE(read[i].lat, expected[i].lat);
            QCOMPARE(read[i].lng, expected[i].lng);
            QCOMPARE(read[i].status, expected[i].status);
            QCOMPARE(read[i].categoryId, expected[i].categoryId);
            QCOMPARE(read[i].name, expected[i].name);
            QCOMPARE(read[i].isNew, expected[i].isNew);
        }
    }

    void datedRecords()
    {
        const QJsonObject unread = parsed(R"({"id":"n","business_id":"b","business_name":"Φούρνος","category":"c",
                                             "area":"a","lat":1,"lng":2,"created_at":"2025-03-07","read_at":null})");
        const AppNotification notification = AppNotification::fromRow(unread);
        QCOMPARE(notification.readAt, std::nullopt);
        QCOMPARE(notification.createdAt.date(), QDate(2025, 3, 7));
        QVERIFY_THROWS_EXCEPTION(RowError, AppNotification::fromRow(with(unread, u"read_at"_s, u"soon"_s)));

        const QJsonValue agenda = QJsonDocument::fromJson(R"([
            {"kind":"callback","due":"2025-03-07T10:00:00Z","business_id":"b","name":"n","category":"c","area":"a",
             "lat":1,"lng":2,"address":null},
            {"kind":"callback","due":"tomorrow","business_id":"b","name":"n","category":"c","area":"a",
             "lat":1,"lng":2}])").array();
        QVERIFY_THROWS_EXCEPTION(RowError, rows::records<AgendaItem>(agenda));
        QCOMPARE(rows::records<AgendaItem>(QJsonArray{agenda.toArray().first()}).size(), 1);
        QVERIFY_THROWS_EXCEPTION(RowError, AgendaItem::fromRow(with(agenda.toArray().first().toObject(),
                                                                    u"address"_s, 5)));
        QVERIFY_THROWS_EXCEPTION(RowError, rows::records<AgendaItem>(QJsonObject()));

        const HistoryEntry entry = HistoryEntry::fromRow(parsed(R"({"at":"2025-03-07T10:00:00.123456+00:00",
                                                                    "kind":"call","who":null})"));
        QCOMPARE(entry.at, QDateTime(QDate(2025, 3, 7), QTime(10, 0, 0, 123), Qt::UTC));
    }

    void labelsAndNames()
    {
        QCOMPARE(leadStatus::label(LeadStatus::client), u"Πελάτης"_s);
        QCOMPARE(leadStatus::name(LeadStatus::rejected), u"rejected"_s);
        QCOMPARE(leadStatus::color(LeadStatus::open), QRgb(0xFF9AA0AE));
        QCOMPARE(webStatus::label(WebStatus::platformOnly), u"Μόνο πλατφόρμα"_s);
        QCOMPARE(webStatus::wire(WebStatus::platformOnly), u"platform_only"_s);
        const TeamContext team{{}, {{u"m1"_s, u"t"_s, u"u1"_s, u"Ana"_s, true}, {u"m2"_s, u"t"_s, u"u1"_s, u"B"_s, false}}};
        QCOMPARE(team.nameOf(u"u1"_s), u"Ana"_s);
        QCOMPARE(team.nameOf(u"u9"_s), std::nullopt);
    }
};

TESSARO_TEST_GUILESS_MAIN(RecordsTest)
#include "test_records.moc"
