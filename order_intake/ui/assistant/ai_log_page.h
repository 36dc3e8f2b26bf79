#pragma once

#include "platform/ui/page_stack.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class QVBoxLayout;

namespace order_intake {

class AppState;

// "05/03 09:41" for a stored ISO date and time (as stored, without a change of
// time zone); any other text as it is.
QString aiLogWhen(const QString &stored);

// What was sent to cloud AI providers, newest first, under a note on what is
// hidden from them. Read once when the page opens.
class AiLogPage : public platform::ui::Page
{
    Q_OBJECT

public:
    explicit AiLogPage(AppState &state, QWidget *parent = nullptr);

    // The entries, newest first; none while loading.
    const std::optional<QList<QJsonObject>> &entries() const { return m_entries; }

private:
    QCoro::Task<> load();
    void showEntries();
    QWidget *privacyCard() const;
    QWidget *entryCard(const QJsonObject &entry) const;

    AppState &m_state;
    std::optional<QList<QJsonObject>> m_entries;
    QVBoxLayout *m_content;
    QWidget *m_loading;
};

} // namespace order_intake
