#pragma once

// What the settings screens' check buttons are tested against: a stand-in
// server answering the relay, the AI providers, the local model server and
// Pylon, and the checks with the line each shows once it passed.

#include "order_intake/app/state.h"
#include "order_intake/ui/settings/settings_form.h"
#include "platform/ai/cloud_ai.h"
#include "tests/support/http_stand_in.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QList>
#include <QWidget>

#include <functional>

namespace check_stand_in {

// One check: its button, what the form is given first and the line shown.
struct Check
{
    const char *name;
    QString button;
    std::function<void(order_intake::SettingsDraft &)> edit;
    QString shown;
};

// The checks that ask the stand-in; the relay's uses the stored key.
inline QList<Check> checks()
{
    using namespace Qt::StringLiterals;
    using order_intake::SettingsDraft;
    return {
        {"relay", u"relay-check"_s, [](SettingsDraft &) {}, u"✔ Η υπηρεσία απαντά. Πατήστε «Αποθήκευση»."_s},
        {"AI key", u"ai-check-key"_s, [](SettingsDraft &d) { d.aiKey = u"key-1"_s; },
         u"✔ Σωστό κλειδί. Μοντέλο: "_s + platform::ai::claudeModel() + u"."_s},
        {"local AI", u"ai-check-local"_s, [](SettingsDraft &d) { d.localAi = true; },
         u"✔ Το τοπικό AI είναι έτοιμο: qwen2.5vl:7b για φωτογραφίες, qwen3:8b για τον βοηθό."_s},
        {"Pylon", u"pylon-check"_s,
         [](SettingsDraft &d) {
             d.pylon[u"pylon_apicode"_s] = u"code"_s;
             d.pylon[u"pylon_db"_s] = u"DB"_s;
             d.pylon[u"pylon_user"_s] = u"api"_s;
             d.pylonPassword = u"pw"_s;
         },
         u"✔ Η σύνδεση με το Pylon πέτυχε."_s},
    };
}

// The stand-in, with the state's relay, Pylon and AI addresses pointed at it.
class CheckServer
{
public:
    explicit CheckServer(order_intake::AppState &state)
    {
        using namespace Qt::StringLiterals;
        using Reply = test_support::HttpStandIn::Reply;
        m_server.on("GET", "/poll", Reply::json(QJsonDocument(QJsonObject{{u"messages"_s, QJsonArray{}}})));
        m_server.on("GET", "/v1/models", Reply::json(QJsonDocument(QJsonObject{{u"data"_s, QJsonArray{}}})));
        m_server.on("GET", "/api/tags",
                    Reply::json(QJsonDocument(QJsonObject{
                        {u"models"_s, QJsonArray{QJsonObject{{u"name"_s, u"qwen3:8b"_s}},
                                                 QJsonObject{{u"name"_s, u"qwen2.5vl:7b"_s}}}}})));
        m_server.on("POST", "/exesjson/elogin", Reply::json(QJsonDocument(QJsonObject{{u"cookie"_s, u"c"_s}})));
        state.settings.relayUrl = m_server.url().toString();
        state.settings.pylon = {{u"pylon_url"_s, m_server.url().toString()}};
        state.aiAddresses.cloud.anthropic = m_server.url();
        state.aiAddresses.local = m_server.url();
    }

private:
    test_support::HttpStandIn m_server;
};

// Whether a shown label inside the widget reads the text.
inline bool shows(const QWidget *in, const QString &text)
{
    for (const QLabel *label : in->findChildren<QLabel *>()) {
        if (label->text() == text && label->isVisibleTo(in))
            return true;
    }
    return false;
}

} // namespace check_stand_in
