#pragma once

#include "platform/i18n/translator.h"

#include <QString>
#include <QStringList>

// The language of the prospecting application and the lookup of its English
// texts. Every user text is written in Greek; tr() gives the English one when
// the language is English.
namespace prospecting {

enum class AppLang { el, en };

// The stored form ("el", "en") and the language's own name.
QString appLangCode(AppLang lang);
QString appLangLabel(AppLang lang);
// The language of a code; Greek for anything else ("EN" included).
AppLang parseAppLang(const QString &code);

namespace I18n {
AppLang lang();
void setLang(AppLang lang);
bool isEnglish();
// The locale of date and number formatting: "en" or "el".
QString intlLocale();
// The observable language: changed() whenever setLang() switches it.
platform::Translator &language();
} // namespace I18n

// The English text of a Greek user text or category name when the language
// is English; else, and for texts without one, the text itself. Call it
// qualified inside QObject subclasses.
QString tr(const QString &text);
// tr() of the text, then every "{i}" filled with argument i, in argument
// order; an argument's own text is never searched for placeholders.
QString trf(const QString &text, const QStringList &args);
// trf() of the singular text for a count of exactly 1, else of the plural one.
QString trn(qint64 count, const QString &one, const QString &many, const QStringList &args);

} // namespace prospecting
