#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>

#include <atomic>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace platform {

// One row of an application's translation table: a Greek text exactly as the
// code passes it and its English text with the same placeholders.
struct Translation
{
    std::u16string_view greek;
    std::u16string_view english;
};

// An application's language and the lookup of its English texts. Every user
// text is written in Greek; while the language is English the lookups give the
// table's English text, and the text itself when the table has none. Lookups
// are safe from any thread; changed() comes on the thread that switched.
class Translator : public QObject
{
    Q_OBJECT

public:
    // The tables are constant data, searched in the order given; the first row
    // of a Greek text counts.
    explicit Translator(std::initializer_list<std::span<const Translation>> tables);

    bool isEnglish() const;
    // Switches the language; changed() when it was the other one.
    void setEnglish(bool english);

    QString lookup(const QString &text) const;
    // lookup of the text, then its placeholders filled (fillPlaceholders).
    QString lookupFilled(const QString &text, const QList<std::optional<QString>> &args) const;
    // lookupFilled of `one` when the count is exactly 1, else of `many`: Greek and
    // English both use the singular for one and only for one.
    QString lookupCounted(qint64 count, const QString &one, const QString &many,
                          const QList<std::optional<QString>> &args) const;

    // Whether the table has an English text for the Greek one.
    bool hasEnglish(QStringView greek) const;
    // The Greek text of the first row, in table order, whose English text is
    // the given one; none when no row has it.
    std::optional<QString> greekOf(QStringView english) const;
    const std::vector<std::span<const Translation>> &tables() const { return m_tables; }

Q_SIGNALS:
    void changed();

private:
    std::vector<std::span<const Translation>> m_tables;
    QHash<QStringView, QStringView> m_englishOf;
    std::atomic<bool> m_english = false;
};

// The text with every "{N}" (N in ASCII digits) replaced by argument N in one
// pass: an absent argument gives the empty text, a placeholder without an
// argument stays as written, and an argument's own text is never searched.
QString fillPlaceholders(const QString &text, const QList<std::optional<QString>> &args);

} // namespace platform
