#pragma once

// What the screen tests and the gallery share: the kit set up for tests (test
// paths, no waits or animations), a themed window, and records of sent orders.

#include "order_intake/app/order_stats.h"
#include "order_intake/app/state.h"
#include "order_intake/ui/theme.h"
#include "platform/ui/durations.h"
#include "platform/ui/fonts.h"
#include "platform/ui/page_stack.h"

#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <utility>

namespace screen_fixture {

inline void setUp()
{
    QStandardPaths::setTestModeEnabled(true);
    platform::ui::installKit();
    platform::ui::Durations::setScale(0);
}

// A shown window of the size in the application's theme.
inline std::unique_ptr<QWidget> themedWindow(QSize size, order_intake::Brightness brightness)
{
    auto window = std::make_unique<QWidget>();
    platform::ui::applyTheme(window.get(), order_intake::appTheme(brightness, false));
    window->resize(size);
    window->show();
    return window;
}

// A page stack filling the window, holding one blank page to place screens on.
// Closes the window; dialogs and pages that closed with it hand their waiters
// back through the event loop, which runs once more for them.
inline void closeWindow(std::unique_ptr<QWidget> &window)
{
    window.reset();
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
}

inline std::pair<platform::ui::PageStack *, QWidget *> stackedHome(QWidget *window)
{
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *stack = new platform::ui::PageStack;
    layout->addWidget(stack);
    auto *home = new QWidget;
    new QVBoxLayout(home);
    stack->push(home);
    return {stack, home};
}

// A sent order of the customer with that many item lines.
inline order_intake::OrderStat sentOrder(const QString &customer, const QString &code, const QDateTime &time,
                                         int items)
{
    using namespace Qt::StringLiterals;
    order_intake::OrderStat record;
    record.id = u"scan:"_s + QString::number(time.toSecsSinceEpoch());
    record.time = time;
    record.customer = customer;
    record.customerCode = code;
    record.via = u"export"_s;
    record.lines = items;
    for (int i = 0; i < items; ++i)
        record.items.append({u"ITM-%1"_s.arg(i), u"Είδος %1"_s.arg(i), u"2"_s, u"ΚΙΒ"_s, 12});
    return record;
}

// Replaces the state's statistics file by the records; false when it cannot be written.
inline bool writeSentOrders(const order_intake::AppState &state, const QList<order_intake::OrderStat> &records)
{
    const std::optional<QString> &folder = state.storage.dataDir();
    if (!folder || !QDir().mkpath(*folder))
        return false;
    QFile file(*folder + u'/' + order_intake::statsFileName());
    return file.open(QIODevice::WriteOnly) && file.write(order_intake::writeStats(records)) >= 0;
}

} // namespace screen_fixture
