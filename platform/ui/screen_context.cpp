#include "platform/ui/screen_context.h"

#include "platform/errors/app_error.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/overlay.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace platform::ui {

namespace {

Q_LOGGING_CATEGORY(lcScreen, "tessaro.ui.screen")

bool isScreenClosed(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ScreenClosed &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

QString failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const platform::AppError &error) {
        return platform::withoutErrorType(error.message());
    } catch (const std::exception &error) {
        qCWarning(lcScreen) << "unexpected failure:" << error.what();
    } catch (...) {
        qCWarning(lcScreen) << "unexpected failure of no known type";
    }
    return u"Κάτι πήγε στραβά. Δοκιμάστε ξανά."_s;
}

Surface Surface::messageBar()
{
    return {};
}

Surface Surface::dialog(QString title)
{
    Surface surface;
    surface.m_kind = Kind::dialog;
    surface.m_title = std::move(title);
    return surface;
}

Surface Surface::line(std::function<void(const QString &)> show)
{
    Surface surface;
    surface.m_kind = Kind::line;
    surface.m_line = std::move(show);
    return surface;
}

Surface Surface::worded(QString wording) const
{
    Surface surface = *this;
    surface.m_wording = std::move(wording);
    return surface;
}

QString Surface::wording(const QString &text) const
{
    if (m_wording.isEmpty())
        return text;
    QString worded = m_wording;
    return worded.replace(u"{0}"_s, text);
}

const char *ScreenClosed::what() const noexcept
{
    return "the screen closed";
}

ScreenContext::ScreenContext(QWidget *page)
    : QObject(page)
    , m_page(page)
{
}

ScreenContext::~ScreenContext() = default;

void ScreenContext::show(const QString &text, const Surface &surface) const
{
    if (m_closed)
        return;
    const QString shown = surface.wording(text);
    switch (surface.m_kind) {
    case Surface::Kind::messageBar:
        MessageBar::show(m_page, shown);
        return;
    case Surface::Kind::dialog:
        showInfo(m_page, surface.m_title, shown, u"OK"_s);
        return;
    case Surface::Kind::line:
        if (surface.m_line)
            surface.m_line(shown);
        return;
    }
}

void ScreenContext::endIfGone(const QPointer<const ScreenContext> &screen)
{
    if (!screen || screen->m_closed)
        throw ScreenClosed();
}

bool ScreenContext::reaches(const QPointer<ScreenContext> &screen, const std::optional<Ticket> &ticket)
{
    return screen && !screen->m_closed && (!ticket || screen->isLatest(ticket->kind, ticket->number));
}

void ScreenContext::showFailure(const QPointer<ScreenContext> &screen, const std::optional<Ticket> &ticket,
                                std::exception_ptr failure, const Surface &surface)
{
    if (isScreenClosed(failure))
        return;
    // Worded even for a screen that went, so that an unexpected failure is logged.
    const QString text = failureText(failure);
    if (!reaches(screen, ticket))
        return;
    try {
        screen->show(text, surface);
    } catch (const std::exception &error) {
        qCWarning(lcScreen) << "showing a failure failed:" << error.what();
    } catch (...) {
        qCWarning(lcScreen) << "showing a failure failed";
    }
}

} // namespace platform::ui
