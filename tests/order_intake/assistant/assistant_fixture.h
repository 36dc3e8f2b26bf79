#pragma once

// What the assistant's tests work on: an open order with a customer, a sender
// and four scored rows of its mail's lines, on the order tests' state.

#include "order_intake/app/order.h"
#include "order_intake/app/state.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <memory>

namespace assistant_fixture {

using namespace Qt::StringLiterals;

inline const QStringList &mailLines()
{
    static const QStringList lines{u"Καλημέρα σας,"_s, u"Σιρόπι φράουλα 2 κιβ"_s, u"καραμελα 3"_s,
                                   u"τηλ 2310123456"_s, u"νερο 1 κιβ"_s,          u"κυπελλα 50 τεμ"_s,
                                   u""_s,               u"Ευχαριστώ"_s};
    return lines;
}

inline order_intake::Row row(const QString &src, const QString &code, const QString &name, const QString &qty,
                             const QString &unit, int score)
{
    order_intake::Row row;
    row.src = src;
    row.code = code;
    row.name = name;
    row.qty = qty;
    row.unit = unit;
    row.score = score;
    return row;
}

inline order_intake::MailHeader header(const QString &id, const QString &name, const QString &subject,
                                       const QDateTime &date)
{
    order_intake::MailHeader header;
    header.id = id;
    header.name = name;
    header.from = u"mail@"_s + id + u".gr"_s;
    header.subject = subject;
    header.date = date;
    return header;
}

// The order of customer Μάρκετ Αλφα, sent by Γιώργος Παππάς, opened in the state.
inline void openFixtureOrder(order_intake::AppState &state)
{
    const QStringList &lines = mailLines();
    auto order = std::make_shared<order_intake::Order>();
    order->header = header(u"id-1"_s, u"Γιώργος Παππάς"_s, u"Παραγγελία 17"_s, QDateTime(QDate(2026, 3, 5), QTime(9, 41)));
    order->mail.name = u"Γιώργος Παππάς"_s;
    order->mail.from = u"g.pappas@alfa.gr"_s;
    order->mail.subject = u"Παραγγελία 17"_s;
    order->mail.lines = lines;
    order->customer = order_intake::Customer{u"1024"_s, u"Μάρκετ Αλφα"_s};
    order->orderNo = u"17"_s;
    order->rows = {row(lines[1], u"S100"_s, u"Σιρόπι φράουλα 700ml"_s, u"2"_s, u"ΚΙΒ"_s, 100),
                   row(lines[2], u"S101"_s, u"Σιρόπι καραμέλα 700ml"_s, u"3"_s, u"ΤΕΜ"_s, 70),
                   row(lines[4], u"W300"_s, u"Νερό φυσικό 500ml"_s, u"1"_s, u"ΚΙΒ"_s, 95),
                   row(lines[5], u"K400"_s, u"Κύπελλα χάρτινα"_s, u"50"_s, u"ΤΕΜ"_s, 89)};
    for (order_intake::Row &line : order->rows)
        state.fillTotals(line);
    state.openOrder = order;
}

// JSON written with single quotes, for readability.
inline QByteArray quoted(QByteArray json)
{
    return json.replace('\'', '"');
}

inline QJsonObject objectOf(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        qWarning("not JSON: %s", json.constData());
    return document.object();
}

} // namespace assistant_fixture
