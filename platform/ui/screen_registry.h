#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QVariant>

#include <functional>
#include <utility>

namespace platform::ui {

// The one place screens are opened through: each screen registers its opener
// once, and whoever navigates asks for the screen by its key, without knowing
// its type. Key names the screens; Request is what a screen is opened with
// (the asking screen, the application's context, arguments).
template <class Key, class Request>
class ScreenRegistry
{
public:
    // Opens the screen and completes when it closed, with what it gives back
    // (nothing unless the screen says otherwise).
    using Opener = std::function<QCoro::Task<QVariant>(Request request)>;
    // Tells that a screen nobody registered is not available.
    using Missing = std::function<QCoro::Task<>(Request request)>;

    explicit ScreenRegistry(Missing missing)
        : m_missing(std::move(missing))
    {
    }

    // Replaces an opener registered before.
    void add(Key key, Opener opener) { m_openers.insert(key, std::move(opener)); }
    void remove(Key key) { m_openers.remove(key); }
    bool has(Key key) const { return m_openers.contains(key); }

    // Opens the screen. One that nobody registered is told missing and gives nothing.
    QCoro::Task<QVariant> open(Key key, Request request) const
    {
        const Opener opener = m_openers.value(key);
        if (!opener) {
            co_await m_missing(std::move(request));
            co_return QVariant();
        }
        QVariant result = co_await opener(std::move(request));
        co_return result;
    }

private:
    Missing m_missing;
    QHash<Key, Opener> m_openers;
};

} // namespace platform::ui
