#pragma once

#include "platform/i18n/translator.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace order_intake {

// The order-intake application's language ("el" or "en", process-wide) and its
// one Greek-to-English table. Every user text is written in Greek; the lookups
// give the English text while the language is "en".
class OrderI18n : public platform::Translator
{
    Q_OBJECT

public:
    // The observable language: changed() whenever use() switches it.
    static OrderI18n &instance();

    static QString language();
    // Sets "en" for exactly "en", "el" for anything else; returns the value set.
    static QString use(QStringView language);
    // "en" for exactly "en", otherwise "el".
    static QString normalise(QStringView language);
    // The English text while the language is "en" and the table has one; else the text.
    static QString translate(const QString &text);
    // The Greek key of a label shown in English: the first table entry whose
    // English text it is, else the label itself; the label itself in Greek.
    static QString originalLabel(const QString &label);

private:
    OrderI18n();
};

// The text in the current language (qualify the call inside QObject subclasses).
QString tr(const QString &text);

// tr of the text with every "{N}" replaced by argument N; nothing gives the empty
// text, and a placeholder without an argument stays as written.
QString trf(const QString &text, const QList<std::optional<QString>> &args);

// trf of the singular text for a count of exactly 1, else of the plural one.
QString trn(qint64 count, const QString &one, const QString &many, const QList<std::optional<QString>> &args);

// The label of a password field. The Greek word also names a code, which the
// table gives as "Code" for the catalogue's columns.
QString passwordLabel();

} // namespace order_intake
