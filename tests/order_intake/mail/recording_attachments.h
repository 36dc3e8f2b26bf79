#pragma once

#include "order_intake/mail/attachment_collector.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

// A collector that remembers what it was given: one line "name: bytes" per
// attachment and one note per attachment named "refused.pdf".
class RecordingAttachments : public order_intake::AttachmentCollector
{
public:
    using Added = QList<std::pair<std::optional<QString>, QByteArray>>;

    explicit RecordingAttachments(Added *added)
        : m_added(added)
    {
    }

    QCoro::Task<> add(std::optional<QString> name, QByteArray bytes) override
    {
        m_added->append({name, bytes});
        const QString shown = name.value_or(QStringLiteral("?"));
        if (shown == QStringLiteral("refused.pdf"))
            m_notes.append(shown + QStringLiteral(": not read"));
        else
            m_lines.append(shown + QStringLiteral(": ") + QString::fromUtf8(bytes));
        co_return;
    }

    QStringList lines() const override { return m_lines; }
    QStringList notes() const override { return m_notes; }

    // A factory whose collectors record into `added`.
    static auto factory(Added *added)
    {
        return [added] { return std::make_unique<RecordingAttachments>(added); };
    }

private:
    Added *m_added;
    QStringList m_lines;
    QStringList m_notes;
};
