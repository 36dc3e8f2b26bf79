#include "platform/ui/screen_task.h"

#include "platform/errors/app_error.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace platform::ui {

namespace {

Q_LOGGING_CATEGORY(lcScreenTask, "tessaro.ui.task")

} // namespace

QString failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const platform::AppError &error) {
        return platform::withoutErrorType(error.message());
    } catch (const std::exception &error) {
        qCWarning(lcScreenTask) << "unexpected failure:" << error.what();
    } catch (...) {
        qCWarning(lcScreenTask) << "unexpected failure of no known type";
    }
    return u"Κάτι πήγε στραβά. Δοκιμάστε ξανά."_s;
}

namespace detail {

void showWhileAlive(const QPointer<QWidget> &widget, const ShowFailure &showFailure, const QString &text)
{
    if (!widget || !showFailure)
        return;
    try {
        showFailure(text);
    } catch (const std::exception &error) {
        qCWarning(lcScreenTask) << "showing a failure failed:" << error.what();
    } catch (...) {
        qCWarning(lcScreenTask) << "showing a failure failed";
    }
}

} // namespace detail

} // namespace platform::ui
