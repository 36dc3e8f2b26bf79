#include "platform/ui/page_stack.h"

#include <QPointer>

namespace platform::ui {

Page::Page(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
}

Page::~Page() { m_result.deliver({}); }

void Page::finish(QVariant result) { m_result.deliver(std::move(result)); }

PageStack::PageStack(QWidget *parent)
    : QStackedWidget(parent)
{
}

void PageStack::push(QWidget *page)
{
    setCurrentIndex(addWidget(page));
    page->setFocus();
}

void PageStack::pop()
{
    if (count() <= 1)
        return;
    QWidget *top = widget(count() - 1);
    removeWidget(top);
    top->deleteLater();
    setCurrentIndex(count() - 1);
}

QCoro::Task<QVariant> PageStack::open(Page *page)
{
    const QPointer<PageStack> self(this);
    const QPointer<Page> guard(page);
    push(page);
    QVariant result = co_await page->result();
    if (self && guard && indexOf(page) >= 0) {
        removeWidget(page);
        page->deleteLater();
        setCurrentIndex(count() - 1);
    }
    co_return result;
}

PageStack *PageStack::of(const QWidget *widget)
{
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *stack = qobject_cast<PageStack *>(w))
            return stack;
    }
    return nullptr;
}

QCoro::Task<QVariant> openFullPage(QWidget *context, Page *page)
{
    PageStack *stack = PageStack::of(context);
    if (!stack) {
        delete page;
        co_return QVariant();
    }
    QVariant result = co_await stack->open(page);
    co_return result;
}

} // namespace platform::ui
