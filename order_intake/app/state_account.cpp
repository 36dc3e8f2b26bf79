#include "order_intake/app/state.h"

#include <QPointer>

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
    const QPointer<AppState> alive(this);
    co_await storage.setSecret(sessionSecret, text);
    if (alive)
        session = current;
}

QCoro::Task<> AppState::switchSession(std::optional<AccountSession> current)
{
    const QPointer<AppState> alive(this);
    co_await keepSession(current);
    if (alive)
        co_await refreshAccount();
}

QCoro::Task<> AppState::signInAccount(QString email, QString password)
{
    const CorvanaAccountClient client = accountClient;
    const QPointer<AppState> alive(this);
    const AccountSession signedIn = co_await client.signIn(email, password);
    if (alive)
        co_await switchSession(signedIn);
}

QCoro::Task<> AppState::signInAccountGoogle(GoogleSignInOptions options)
{
    const CorvanaAccountClient client = accountClient;
    const QPointer<AppState> alive(this);
    const AccountSession signedIn = co_await signInWithGoogle(client, std::move(options));
    if (alive)
        co_await switchSession(signedIn);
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
    const QPointer<AppState> alive(this);
    const AccountSession signedIn = co_await client.verifyLoginCode(email, code);
    if (!alive)
        co_return;
    co_await keepSession(signedIn);
    if (!alive)
        co_return;
    co_await client.setPassword(signedIn, newPassword);
    if (!alive)
        co_return;
    co_await refreshAccount();
}

QCoro::Task<> AppState::signOutAccount()
{
    const CorvanaAccountClient client = accountClient;
    const std::optional<AccountSession> previous = session;
    const QPointer<AppState> alive(this);
    co_await keepSession(std::nullopt);
    if (!alive)
        co_return;
    if (previous) {
        co_await client.signOut(*previous);
        if (!alive)
            co_return;
    }
    co_await refreshAccount();
}

QCoro::Task<> AppState::deleteAccount()
{
    const CorvanaAccountClient client = accountClient;
    const QPointer<AppState> alive(this);
    std::optional<AccountSession> current;
    if (m_accountProvider)
        current = co_await m_accountProvider();
    if (!alive)
        co_return;
    if (!current)
        throw AccountError(u"Συνδεθείτε πρώτα με τον λογαριασμό σας."_s);
    co_await client.deleteAccount(*current);
    if (alive)
        co_await switchSession(std::nullopt);
}

} // namespace order_intake
