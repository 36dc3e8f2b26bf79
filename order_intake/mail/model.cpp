#include "order_intake/mail/model.h"

#include <QTime>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace order_intake {

QDateTime MailHeader::minuteOf(const QDateTime &received)
{
    // Every local time conversion has the C library look at the zone file
    // again: one conversion when the zone is whole minutes from UTC, as all
    // are today, where cutting the moment to its minute cuts the local time.
    if (!received.isValid())
        return {};
    constexpr qint64 minute = 60 * 1000;
    const qint64 moment = received.toMSecsSinceEpoch();
    const QDateTime cut = QDateTime::fromMSecsSinceEpoch(moment - ((moment % minute) + minute) % minute, Qt::LocalTime);
    if (cut.time().second() == 0 && cut.time().msec() == 0)
        return cut;
    // A zone with seconds in its offset (before 1940 or so): cut the local time itself.
    const QDateTime local = received.toLocalTime();
    const QTime time = local.time();
    return QDateTime(local.date(), QTime(time.hour(), time.minute()));
}

QCoro::Task<> MailSource::markOpened(QString)
{
    co_return;
}

QCoro::Task<> MailSource::sendOrder(QString, QString, QString, QString, QByteArray)
{
    throw UnsupportedOperationError(u"Αυτός ο λογαριασμός δεν στέλνει απευθείας."_s);
    co_return;
}

QCoro::Task<> MailSource::close()
{
    co_return;
}

QStringList MailSource::errors() const
{
    return {};
}

QCoro::Task<QList<MailHeader>> NoMailSource::list(int)
{
    co_return QList<MailHeader>();
}

QCoro::Task<MailRead> NoMailSource::read(QString)
{
    throw platform::AppError(u"Δεν έχει οριστεί λογαριασμός email."_s);
    co_return MailRead();
}

QString NoMailSource::label() const
{
    return u"Χωρίς λογαριασμό email"_s;
}

MultiSource::MultiSource(std::unique_ptr<MailSource> main, std::vector<Extra> extras)
    : m_main(std::move(main))
    , m_extras(std::move(extras))
{
}

std::vector<MultiSource::Entry> MultiSource::all() const
{
    std::vector<Entry> entries{{QString(), m_main.get()}};
    for (const Extra &extra : m_extras)
        entries.push_back({extra.prefix, extra.source.get()});
    return entries;
}

std::pair<MailSource *, QString> MultiSource::pick(const QString &id) const
{
    for (const Extra &extra : m_extras) {
        if (id.startsWith(extra.prefix))
            return {extra.source.get(), id.sliced(extra.prefix.size())};
    }
    return {m_main.get(), id};
}

QCoro::Task<QList<MailHeader>> MultiSource::list(int days)
{
    struct Failure
    {
        MailSource *source;
        std::exception_ptr error;
        QString text;
    };
    const std::vector<Entry> sources = all();
    QList<MailHeader> headers;
    std::vector<Failure> failures;
    for (const Entry &entry : sources) {
        std::exception_ptr error;
        QString text;
        try {
            const QList<MailHeader> listed = co_await entry.source->list(days);
            for (MailHeader header : listed) {
                header.id.prepend(entry.prefix);
                headers.append(std::move(header));
            }
        } catch (const std::exception &e) {
            error = std::current_exception();
            text = QString::fromUtf8(e.what());
        }
        if (error)
            failures.push_back({entry.source, error, text});
    }
    if (failures.size() == sources.size())
        std::rethrow_exception(failures.front().error);

    QStringList errors;
    for (const Failure &failure : failures) {
        QString text = failure.text;
        const qsizetype at = text.indexOf("Exception: "_L1);
        if (at >= 0)
            text.remove(at, 11);
        errors.append(failure.source->label() + u": "_s + text);
    }
    m_errors = errors;
    std::stable_sort(headers.begin(), headers.end(),
                     [](const MailHeader &a, const MailHeader &b) { return a.date > b.date; });
    co_return headers;
}

QCoro::Task<MailRead> MultiSource::read(QString id)
{
    const std::pair<MailSource *, QString> picked = pick(id);
    MailRead read = co_await picked.first->read(picked.second);
    co_return read;
}

QCoro::Task<> MultiSource::markOpened(QString id)
{
    const std::pair<MailSource *, QString> picked = pick(id);
    co_await picked.first->markOpened(picked.second);
}

QCoro::Task<> MultiSource::sendOrder(QString to, QString subject, QString body, QString fileName,
                                     QByteArray bytes)
{
    co_await m_main->sendOrder(std::move(to), std::move(subject), std::move(body), std::move(fileName),
                               std::move(bytes));
}

QCoro::Task<> MultiSource::close()
{
    const std::vector<Entry> sources = all();
    for (const Entry &entry : sources)
        co_await entry.source->close();
}

QString MultiSource::label() const
{
    QStringList labels;
    for (const Entry &entry : all())
        labels.append(entry.source->label());
    return labels.join(u"  +  ");
}

QStringList MultiSource::errors() const
{
    return m_errors;
}

void ObservableText::setValue(const QString &value)
{
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT changed();
}

ObservableText &msSignInStep()
{
    static ObservableText step;
    return step;
}

} // namespace order_intake
