#pragma once

#include "platform/errors/app_error.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <utility>
#include <vector>

// The records and the interface shared by every mail source, the composite
// source of several accounts and the empty source.
namespace order_intake {

// One listed message.
struct MailHeader
{
    QString id;        // the source's identifier, handed back unchanged to read and markOpened
    QString from;      // sender's address, "" when none
    QString name;      // sender's display name, "" when none
    QString subject;
    QDateTime date;    // local time of receipt, to the minute (see minuteOf)
    bool hasAttachments = false;

    // The time of receipt as a listed date: local time, seconds and fractions zero.
    static QDateTime minuteOf(const QDateTime &received);
};

// One message read for order intake.
struct MailRead
{
    QString from;
    QString name;
    QString subject;
    QString content;   // the body as text
    QStringList lines; // body lines, then attachment lines, at most 400
    QStringList notes; // what was left unread or was cut
};

// Raised by the operations a source does not offer.
class UnsupportedOperationError : public platform::AppError
{
public:
    using AppError::AppError;
};

// A mailbox (or another channel) that lists and reads order messages.
// Arguments are taken by value: the operations are coroutines.
class MailSource
{
public:
    virtual ~MailSource() = default;

    // The messages received since now minus days × 24 hours.
    virtual QCoro::Task<QList<MailHeader>> list(int days) = 0;
    virtual QCoro::Task<MailRead> read(QString id) = 0;
    // Marks the message as handled at the source; by default nothing happens.
    virtual QCoro::Task<> markOpened(QString id);
    // Sends the order workbook from this account; by default unsupported.
    virtual QCoro::Task<> sendOrder(QString to, QString subject, QString body, QString fileName,
                                    QByteArray bytes);
    // Releases connections; by default nothing happens.
    virtual QCoro::Task<> close();
    // Names the account and folder for the user.
    virtual QString label() const = 0;
    // Per-account failures of the last list; by default none.
    virtual QStringList errors() const;
};

// The source used when no account is configured.
class NoMailSource final : public MailSource
{
public:
    QCoro::Task<QList<MailHeader>> list(int days) override;
    QCoro::Task<MailRead> read(QString id) override;
    QString label() const override;
};

// The main source joined with extra sources whose identifiers carry a prefix
// ("2:" for the second mailbox, "m:" for the messaging relay). One account's
// failure to list becomes an entry of errors().
class MultiSource final : public MailSource
{
public:
    struct Extra
    {
        QString prefix;
        std::unique_ptr<MailSource> source;
    };

    MultiSource(std::unique_ptr<MailSource> main, std::vector<Extra> extras);

    QCoro::Task<QList<MailHeader>> list(int days) override;
    QCoro::Task<MailRead> read(QString id) override;
    QCoro::Task<> markOpened(QString id) override;
    QCoro::Task<> sendOrder(QString to, QString subject, QString body, QString fileName,
                            QByteArray bytes) override;
    QCoro::Task<> close() override;
    QString label() const override;
    QStringList errors() const override;

private:
    struct Entry
    {
        QString prefix;
        MailSource *source;
    };

    // The main source (without prefix), then the extras in their order.
    std::vector<Entry> all() const;
    // The source an identifier belongs to, and the identifier without its prefix.
    std::pair<MailSource *, QString> pick(const QString &id) const;

    std::unique_ptr<MailSource> m_main;
    std::vector<Extra> m_extras;
    QStringList m_errors;
};

// An observable text; changed() is emitted synchronously on every change.
class ObservableText : public QObject
{
    Q_OBJECT

public:
    QString value() const { return m_value; }
    void setValue(const QString &value);

Q_SIGNALS:
    void changed();

private:
    QString m_value;
};

// The progress text of the Microsoft sign-in, one for the process ("" when idle).
ObservableText &msSignInStep();

} // namespace order_intake
