#pragma once

#include "platform/ui/completion.h"

#include <QCoro/QCoroTask>
#include <QStackedWidget>
#include <QVariant>

namespace platform::ui {

// A page that closes with a result (nothing when the user goes back).
class Page : public QWidget
{
    Q_OBJECT

public:
    explicit Page(QWidget *parent = nullptr);
    ~Page() override;

    // Closes the page with the result; later calls do nothing.
    void finish(QVariant result = {});
    // The result, or an empty value when the page goes without one.
    const Completion<QVariant> &result() const { return m_result; }

private:
    Completion<QVariant> m_result;
};

// The navigation stack of a window: pages pushed above the first one, each
// filling the stack until it is popped.
class PageStack : public QStackedWidget
{
    Q_OBJECT

public:
    explicit PageStack(QWidget *parent = nullptr);

    void push(QWidget *page);
    // Removes and deletes the top page (never the first one).
    void pop();
    // Pushes the page, completes with its result once it finished, and pops it.
    // Check the caller's widgets still live after awaiting.
    QCoro::Task<QVariant> open(Page *page);

    // The stack that holds the widget, or none.
    static PageStack *of(const QWidget *widget);
};

// Opens the page as a full page above the window of the context (on its page
// stack) and completes with its result once it closed; without a page stack
// the page is deleted and nothing is given.
QCoro::Task<QVariant> openFullPage(QWidget *context, Page *page);

} // namespace platform::ui
