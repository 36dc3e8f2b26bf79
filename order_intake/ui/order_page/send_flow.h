#pragma once

#include "order_intake/app/outcomes.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace order_intake {

class OrderFlowUi;
class OrderPageController;
struct Duplicate;

// The three ways an order leaves the review page (to the office or shared, as
// an Excel file, into Pylon), each behind the same gate: rows still to check,
// inactive items and red mail lines, then an order that looks sent already.
// Busy from the moment an action passed its gate and questions until it
// ended; the layouts disable the actions meanwhile. The page's controller and
// UI outlive it.
class SendFlow : public QObject
{
    Q_OBJECT

public:
    SendFlow(OrderPageController &page, OrderFlowUi &ui, QObject *parent = nullptr);

    bool busy() const { return m_busy; }

    // The gate before every action: true when nothing is wrong or the clerk
    // goes on regardless.
    QCoro::Task<bool> okToGo(QString title);
    // To the office (mailed or handed to the mail program), or with share
    // handed on for sharing; the page closes once the order left.
    QCoro::Task<> send(bool share);
    // Saves the workbook into the export folder; the page stays.
    QCoro::Task<> exportOrder();
    // Enters the order into Pylon, asking for the customer's VAT number when
    // the direct connection needs one; the page stays.
    QCoro::Task<> sendPylon();

    // The gate's text; none when all three counts are 0.
    static std::optional<QString> checkText(qsizetype toCheck, qsizetype inactive, const QStringList &missLines);
    // The warning about an earlier order; codes: this order's distinct item codes.
    static QString duplicateText(const Duplicate &duplicate, qsizetype codes, const QDateTime &now);
    // Without decimals when whole, else the plain decimal form ("2.5").
    static QString plainNumber(double value);

    // What the clerk is told once the order left: a dialog with the title, or
    // a transient message when the title is empty.
    struct Report
    {
        QString title;
        QString text;
    };
    // share: the clerk asked for sharing; error: why the direct sending failed.
    static Report sentReport(SendChannel channel, bool share, const std::optional<QString> &error,
                             const QString &office);

Q_SIGNALS:
    void busyChanged(bool busy);

private:
    QCoro::Task<bool> checked(QString title);
    QCoro::Task<bool> notDuplicate();
    void setBusy(bool busy);

    OrderPageController &m_page;
    OrderFlowUi &m_ui;
    bool m_busy = false;
};

} // namespace order_intake
