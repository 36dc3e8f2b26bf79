#pragma once

#include "platform/ui/system_seams.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

// How a screen runs its work. A page owns one ScreenContext and hands it to
// its views and controller:
//
//     class CustomerPage : public QWidget {
//         platform::ui::ScreenContext m_screen{this}; // declared last: it goes first
//     };
//     m_screen.run(m_core.save(draft));                               // a failure in the message bar
//     m_screen.run(m_core.load(id), [this](Customer c) { show(c); }); // the result while the page lives
//     m_screen.latest(u"search"_s, m_core.search(text), [this](Rows rows) { m_model.set(rows); });
//     m_screen.run(remove(), {}, Surface::dialog(tr(u"Διαγραφή"_s)));
//
//     QCoro::Task<> CustomerPage::remove() {                           // a task of the page
//         if (!co_await m_screen.alive(confirm()))                     // ends here when the page went
//             co_return;
//         co_await m_screen.alive(m_core.remove(m_id));
//         m_status->setText(tr(u"Διαγράφηκε."_s));                     // the page still lives
//     }
//
// Nothing is caught in screen code: a failure reaches run(), which shows its
// text (failureText) on the surface. Dialogs, addresses, the clipboard,
// sharing and the alert sound are the context's system().
namespace platform::ui {

// The text a screen shows for a failure: an AppError's message without a
// leading error type name; for anything else a general Greek sentence (and
// the failure goes to the log).
QString failureText(std::exception_ptr failure);

// Where a screen shows a text: the message bar over its window, an
// information dialog, or a line of its own (a label, a status field).
class Surface
{
public:
    static Surface messageBar();
    static Surface dialog(QString title);
    static Surface line(std::function<void(const QString &)> show);

    // The same surface showing the text in the wording, at "{0}" (a wording
    // in the user's language: "Δεν διαβάστηκε: {0}").
    Surface worded(QString wording) const;
    // The text as this surface words it.
    QString wording(const QString &text) const;

private:
    friend class ScreenContext;
    enum class Kind { messageBar, dialog, line };

    Kind m_kind = Kind::messageBar;
    QString m_title;
    std::function<void(const QString &)> m_line;
    QString m_wording;
};

// How a screen's task ends when its screen went while it ran: alive() throws
// it and run() ends the task on it quietly.
class ScreenClosed : public std::exception
{
public:
    const char *what() const noexcept override;
};

namespace detail {

template<typename T>
struct DoneOf
{
    using type = std::function<void(T)>;
};

template<>
struct DoneOf<void>
{
    using type = std::function<void()>;
};

} // namespace detail

// What run() hands a task's result to.
template<typename T>
using Done = typename detail::DoneOf<T>::type;

class ScreenContext : public QObject
{
    Q_OBJECT

public:
    // The context of the page (a child of it). Best a member of the page,
    // declared last, so that it goes before the page's widgets.
    explicit ScreenContext(QWidget *page);
    ~ScreenContext() override;

    QWidget *page() const { return m_page; }
    // The system seams of the page's window.
    SystemSeams &system() const { return seamsOf(m_page); }
    // The page is going: tasks end at their next alive() and show nothing more.
    // For pages whose destructor deletes widgets before the context goes.
    void close() { m_closed = true; }
    bool closed() const { return m_closed; }

    // Shows the text on the surface (in its wording).
    void show(const QString &text, const Surface &surface = Surface::messageBar()) const;

    // Runs the task for the page: its result goes to done, a failure's text
    // to the surface, each only while the page lives. A failure of done is
    // shown like the task's. Never throws: call it from a slot and leave the
    // returned task (tests may await it).
    template<typename T>
    QCoro::Task<> run(QCoro::Task<T> task, Done<T> done = {}, Surface surface = Surface::messageBar())
    {
        return perform<T>(this, std::move(task), std::move(done), std::move(surface), {});
    }
    template<typename T>
    QCoro::Task<> run(QCoro::Task<T> task, Surface surface)
    {
        return run<T>(std::move(task), {}, std::move(surface));
    }

    // run() for the latest task of the kind: when a later one of the kind
    // starts, this one's result and failure are dropped.
    template<typename T>
    QCoro::Task<> latest(const QString &kind, QCoro::Task<T> task, Done<T> done = {},
                         Surface surface = Surface::messageBar())
    {
        return perform<T>(this, std::move(task), std::move(done), std::move(surface), Ticket{kind, ++m_latest[kind]});
    }
    // Whether the task of the ticket kind is still the latest of its kind.
    bool isLatest(const QString &kind, quint64 ticket) const { return m_latest.value(kind) == ticket; }

    // Awaits the work and gives its result while the page lives; when the
    // page went (or closed) meanwhile, ends the awaiting task (ScreenClosed).
    template<typename T>
    QCoro::Task<T> alive(QCoro::Task<T> work) const
    {
        const QPointer<const ScreenContext> screen(this);
        if constexpr (std::is_void_v<T>) {
            co_await std::move(work);
            endIfGone(screen);
        } else {
            T result = co_await std::move(work);
            endIfGone(screen);
            co_return result;
        }
    }

private:
    struct Ticket
    {
        QString kind;
        quint64 number = 0;
    };

    static void endIfGone(const QPointer<const ScreenContext> &screen);
    // Whether what the task gives may reach the page.
    static bool reaches(const QPointer<ScreenContext> &screen, const std::optional<Ticket> &ticket);
    // Shows the failure's text where it may reach the page; the end of a
    // closed screen shows nothing.
    static void showFailure(const QPointer<ScreenContext> &screen, const std::optional<Ticket> &ticket,
                            std::exception_ptr failure, const Surface &surface);

    template<typename T>
    static QCoro::Task<> perform(QPointer<ScreenContext> screen, QCoro::Task<T> task, Done<T> done, Surface surface,
                                 std::optional<Ticket> ticket)
    {
        std::exception_ptr failure;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                if (reaches(screen, ticket) && done)
                    done();
            } else {
                T result = co_await std::move(task);
                if (reaches(screen, ticket) && done)
                    done(std::move(result));
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            showFailure(screen, ticket, failure, surface);
    }

    QWidget *m_page;
    bool m_closed = false;
    QHash<QString, quint64> m_latest; // the number of the last task started, by kind
};

} // namespace platform::ui
