#include "order_intake/app/state.h"

#include "platform/concurrency/lifetime_guard.h"

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

const QString sessionSecret = u"corvana_session"_s;

} // namespace

QCoro::Task<> AppState::keepSession(std::optional<AccountSession> current)
{
    std::optional<QString> text;
    if (current)
        text = QString::fromUtf8(current->toJson());
    const platform::LifetimeGuard alive(this);
    if (co_await alive(storage.setSecret(sessionSecret, text)))
        session = current;
}

QCoro::Task<> AppState::switchSession(std::optional<AccountSession> current)
{
    const platform::LifetimeGuard alive(this);
    if (co_await alive(keepSession(current)))
        co_await refreshAccount();
}

QCoro::Task<> AppState::signInAccount(QString email, QString password)
{
    const CorvanaAccountClient client = accountClient;
    const platform::LifetimeGuard alive(this);
    if (const std::optional<AccountSession> signedIn = co_await alive(client.signIn(email, password)))
        co_await switchSession(*signedIn);
}

QCoro::Task<> AppState::signInAccountGoogle(GoogleSignInOptions options)
{
    const CorvanaAccountClient client = accountClient;
    const platform::LifetimeGuard alive(this);
    if (const std::optional<AccountSession> signedIn = co_await alive(signInWithGoogle(client, std::move(options))))
        co_await switchSession(*signedIn);
}

QCoro::Task<> AppState::sendPasswordCode(QString email)
{
    const CorvanaAccountClient client = accountClient;
    co_await client.sendLoginCode(email);
}

QCoro::Task<> AppState::resetPasswordWithCode(QString email, QString code, QString newPassword)
{
    if (newPassword.size() < 12)
        throw AccountError(u"Ο κωδικός πρέπει να έχει τουλάχιστον 12 χαρακτήρες."_s);
    const CorvanaAccountClient client = accountClient;
    const platform::LifetimeGuard alive(this);
    const std::optional<AccountSession> signedIn = co_await alive(client.verifyLoginCode(email, code));
    if (!signedIn || !co_await alive(keepSession(*signedIn))
        || !co_await alive(client.setPassword(*signedIn, newPassword)))
        co_return;
    co_await refreshAccount();
}

QCoro::Task<> AppState::signOutAccount()
{
    const CorvanaAccountClient client = accountClient;
    const std::optional<AccountSession> previous = session;
    const platform::LifetimeGuard alive(this);
    if (!co_await alive(keepSession(std::nullopt)))
        co_return;
    if (previous && !co_await alive(client.signOut(*previous)))
        co_return;
    co_await refreshAccount();
}

QCoro::Task<> AppState::deleteAccount()
{
    const CorvanaAccountClient client = accountClient;
    const platform::LifetimeGuard alive(this);
    const std::optional<std::optional<AccountSession>> current = co_await alive(providedSession());
    if (!current)
        co_return;
    if (!*current)
        throw AccountError(u"Συνδεθείτε πρώτα με τον λογαριασμό σας."_s);
    if (co_await alive(client.deleteAccount(**current)))
        co_await switchSession(std::nullopt);
}

} // namespace order_intake
