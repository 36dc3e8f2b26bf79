#pragma once

#include "order_intake/app/i18n.h"
#include "order_intake/engine/customer.h"
#include "platform/concurrency/lifetime_guard.h"
#include "platform/ui/screen_context.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <type_traits>
#include <variant>

namespace order_intake {

// A question with its answers as buttons, the last the main one.
struct Question
{
    enum class Kind {
        check,     // rows to check, inactive items, red lines before the order leaves
        duplicate, // the order looks like one sent already
        changes,   // another customer would drop the clerk's changes to the rows
    };
    Kind kind = Kind::check;
    QString title;
    QString text;
    QStringList answers;
    QStringList tips; // the answers' tooltips, at their positions; may be shorter
};

// The dates the delivery calendar offers and the one it opens on.
struct DeliveryCalendar
{
    QDate first;
    QDate last;
    QDate start;          // within first..last
    bool hasDate = false; // the order has a date: cancelling removes it
};

// What the delivery calendar gave: a date, or none for the cancel button
// ("Χωρίς ημερομηνία" when the order has a date).
using PickedDate = std::optional<QDate>;

// The screen side of the send actions and of the order's header: the
// questions, pickers and messages they show. The order page answers with its
// dialogs and pages.
class OrderFlowUi
{
public:
    virtual ~OrderFlowUi() = default;

    // The position of the answer chosen; -1 when closed otherwise.
    virtual QCoro::Task<int> question(Question question) = 0;
    // The customer's VAT number as typed; none when cancelled.
    virtual QCoro::Task<std::optional<QString>> askVat(QString customer) = 0;
    // None when closed without a choice.
    virtual QCoro::Task<std::optional<PickedDate>> pickDate(DeliveryCalendar calendar) = 0;
    // The customer picker page over the list; none when left without a choice.
    virtual QCoro::Task<std::optional<Customer>> pickCustomer(QList<Customer> customers) = 0;
    virtual QCoro::Task<> info(QString title, QString text) = 0;
    // A transient message; it stays when the page closes.
    virtual void toast(QString text) = 0;
    // A short note for the status bar of the window that embeds the page.
    virtual void showStatus(QString text) = 0;
    virtual void closePage() = 0;
};

// The wording with its "{0}" replaced by the text, translated.
inline QString worded(const QString &wording, const QString &text)
{
    return trf(wording, {text});
}

// What work without a result gives once done.
template<typename T>
using DoneWith = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

// Awaits the work while the owner lives. Its failure is shown in an
// information dialog with the title and the wording ("{0}": the failure's
// text); the result is then none, as when the owner went meanwhile.
template<typename T>
QCoro::Task<std::optional<DoneWith<T>>> showingFailure(const QObject *owner, OrderFlowUi &ui, QString title,
                                                        QString wording, QCoro::Task<T> work)
{
    const platform::LifetimeGuard alive(owner);
    std::optional<DoneWith<T>> result;
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<T>) {
            if (co_await alive(std::move(work)))
                result.emplace();
        } else {
            result = co_await alive(std::move(work));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return std::nullopt;
    if (failure) {
        const QString text = worded(wording, platform::ui::failureText(failure));
        co_await ui.info(title, text);
        co_return std::nullopt;
    }
    co_return result;
}

} // namespace order_intake
