#pragma once

#include "prospecting/browse/browse_controller.h"
#include "tests/prospecting/data/repository_stand.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QTest>

#include <chrono>
#include <memory>

// A browse controller over the lead repository of the stand-in backend,
// where Ana is the owner-member m1 of team t1 with area A (and its child A1)
// assigned; the waits are short.
struct BrowseStand : RepositoryStand
{
    std::unique_ptr<prospecting::BrowseController> controller;
    // Box loads that have ended (loading went from on to off).
    int loadsEnded = 0;

    explicit BrowseStand(std::chrono::milliseconds boxSettle = std::chrono::milliseconds(100))
    {
        using namespace Qt::StringLiterals;
        using namespace std::chrono_literals;
        backend->addTable(u"categories"_s, {},
                          {{{u"id"_s, u"c1"_s}, {u"name"_s, u"Φούρνος"_s}, {u"section"_s, u"Εστίαση"_s}},
                           {{u"id"_s, u"c2"_s}, {u"name"_s, u"Καφετέρια"_s}, {u"section"_s, u"Εστίαση"_s}}});
        backend->addTable(u"areas"_s, {},
                          {areaRow(u"A"_s, QJsonValue()), areaRow(u"A1"_s, u"A"_s), areaRow(u"B"_s, QJsonValue())});
        backend->addTable(u"team_members"_s, teamTable(),
                          {{{u"id"_s, u"m1"_s},
                            {u"team_id"_s, u"t1"_s},
                            {u"user_id"_s, userId()},
                            {u"display_name"_s, u"Ana"_s},
                            {u"role"_s, u"owner"_s},
                            {u"created_at"_s, u"2025-01-01T00:00:00Z"_s}}});
        backend->addTable(u"area_assignments"_s, {}, {{{u"member_id"_s, u"m1"_s}, {u"area_id"_s, u"A"_s}}});
        backend->addTable(u"team_tags"_s, teamTable(),
                          {{{u"id"_s, u"g1"_s}, {u"team_id"_s, u"t1"_s}, {u"name"_s, u"VIP"_s}, {u"color"_s, u"#112233"_s}}});
        backend->addTable(u"call_scripts"_s, teamTable(),
                          {{{u"id"_s, u"s1"_s}, {u"team_id"_s, u"t1"_s}, {u"category_id"_s, QJsonValue()},
                            {u"body"_s, u"Καλημέρα"_s}},
                           {{u"id"_s, u"s2"_s}, {u"team_id"_s, u"t1"_s}, {u"category_id"_s, u"c1"_s},
                            {u"body"_s, u"Για φούρνους"_s}}});
        test_support::StandInTableOptions own;
        own.userColumn = u"user_id"_s;
        own.key = {u"business_id"_s, u"user_id"_s};
        backend->addTable(u"business_favorites"_s, own);
        backend->addTable(u"business_status"_s, teamTable({u"business_id"_s, u"team_id"_s}));
        backend->addTable(u"call_log"_s, teamTable());
        backend->addTable(u"business_tags"_s, teamTable({u"team_id"_s, u"business_id"_s, u"tag_id"_s}));
        backend->addTable(u"business_reports"_s, teamTable());
        test_support::StandInTableOptions inbox;
        inbox.userColumn = u"user_id"_s;
        backend->addTable(u"notifications"_s, inbox);
        answer(u"is_app_admin"_s, false);
        answer(u"current_team_interests"_s, QJsonArray());
        answer(u"today_agenda"_s, QJsonArray());
        answer(u"my_day"_s, QJsonObject{{u"goal"_s, 20}});
        answer(u"my_notifications"_s, QJsonArray());
        answer(u"database_ping"_s, true);
        answer(u"status_counts"_s, QJsonObject{{u"total"_s, 3}, {u"open"_s, 2}, {u"client"_s, 1}});
        answer(u"business_pins"_s, QJsonArray{pinRow(u"b1"_s), pinRow(u"b2"_s)});
        answer(u"business_by_id"_s, QJsonArray{businessRow(u"b1"_s)});

        prospecting::BrowseTimings timings;
        timings.pingTimeout = 300ms;
        timings.boxSettle = boxSettle;
        timings.viewSave = 100ms;
        controller = std::make_unique<prospecting::BrowseController>(*repository, timings);
        QObject::connect(controller.get(), &prospecting::BrowseController::changed,
                         [this, was = false]() mutable {
                             if (was && !controller->query().loading())
                                 ++loadsEnded;
                             was = controller->query().loading();
                         });
    }

    ~BrowseStand()
    {
        controller.reset();
        // The controller leaves its channels as it goes: let the leaves be
        // answered (the client then closes its socket) before the backend
        // goes, so that no leave waits on forever.
        if (!QTest::qWaitFor([this] { return backend->openRealtimeSockets() == 0; }, 2000))
            qWarning("channels still joined as the backend goes");
        // Background reads still in flight fail once the backend is gone: let
        // them end while the client they return to is still there.
        backend.reset();
        QTest::qWait(300);
    }

    static QJsonObject areaRow(const QString &id, const QJsonValue &parent)
    {
        using namespace Qt::StringLiterals;
        return {{u"id"_s, id}, {u"name"_s, u"Περιοχή "_s + id}, {u"region"_s, u"Αττική"_s},
                {u"center_lat"_s, 38.0}, {u"center_lng"_s, 23.7}, {u"parent_id"_s, parent}};
    }

    static QJsonObject pinRow(const QString &id, const QString &status = QStringLiteral("open"))
    {
        using namespace Qt::StringLiterals;
        return {{u"id"_s, id},           {u"lat"_s, 37.98},   {u"lng"_s, 23.72},  {u"status"_s, status},
                {u"category_id"_s, u"c1"_s}, {u"name"_s, u"Φούρνος "_s + id}, {u"is_new"_s, false}};
    }

    static QJsonObject businessRow(const QString &id)
    {
        using namespace Qt::StringLiterals;
        return {{u"id"_s, id},          {u"name"_s, u"Φούρνος "_s + id}, {u"category_id"_s, u"c1"_s},
                {u"area_id"_s, u"A"_s}, {u"lat"_s, 37.98},                {u"lng"_s, 23.72},
                {u"status"_s, u"open"_s}};
    }

    // Signs the controller in with the given filter and waits for its loads.
    void start(const prospecting::Filters &filters = {})
    {
        test_support::syncAwait(controller->init(filters));
    }
};
