#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QUrl>

#include <memory>

namespace test_support {

// tessaro-backend over a PostgreSQL of its own for one test program: the
// database is created under the build tree, migrated and loaded with the
// fixture of tests/backend (two teams a and b with an owner and a seller each,
// administrators and an outsider), and each of those people signs in with
// "<name>@test.local" and password(<name>). Everything stops with the object.
class LocalBackend
{
public:
    // dir: the database's folder (emptied first). Throws std::runtime_error.
    explicit LocalBackend(const QString &dir, const QStringList &serverArguments = {});
    ~LocalBackend();
    LocalBackend(const LocalBackend &) = delete;
    LocalBackend &operator=(const LocalBackend &) = delete;

    QUrl url() const { return m_url; }
    QString anonKey() const { return m_anonKey; }
    // The file the program writes e-mail codes to.
    QString codesFile() const;
    // The last code written for the address, or empty.
    QString lastCode(const QString &email) const;

    static QString email(const QString &person) { return person + QStringLiteral("@test.local"); }
    static QString password(const QString &person) { return person + QStringLiteral("-password-1"); }

    // Runs SQL as the database owner; the rows as "a|b" lines.
    QString psql(const QString &sql) const;
    // A token signed with the program's secret.
    QString signedToken(const QJsonObject &claims) const;
    // The program's log so far.
    QString log();

private:
    QString m_dir;
    QString m_secretFile;
    std::unique_ptr<QProcess> m_server;
    QByteArray m_log;
    QUrl m_url;
    QString m_anonKey;
};

} // namespace test_support
