#pragma once

// What the order page's screen tests start from: a fresh state with the
// page's catalogue, Greek texts, no waits, and a shown themed window.

#include "order_intake/app/i18n.h"
#include "platform/ui/durations.h"
#include "tests/order_intake/app/order_fixture.h"
#include "tests/order_intake/ui/order_page_fixture.h"
#include "tests/order_intake/ui/screen_fixture.h"

#include <QWidget>

#include <memory>

class OrderScreenTest : public OrderStateTest
{
protected:
    void startScreen()
    {
        order_intake::OrderI18n::use(u"el");
        platform::ui::Durations::setScale(0);
        startState();
        m_state->catalog = order_page_fixture::catalog();
        m_window = screen_fixture::themedWindow({1280, 720}, order_intake::Brightness::light);
    }

    std::unique_ptr<QWidget> m_window;
};
