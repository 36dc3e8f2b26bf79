#pragma once

// The texts a page shows, for checking a screen in English.

#include "platform/ui/chips.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

namespace shown_texts {

// Labels, buttons, pills, placeholders and tooltips of the page's visible widgets.
inline QStringList of(const QWidget *page)
{
    QStringList texts;
    for (const QWidget *widget : page->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(page))
            continue;
        texts.append(widget->toolTip());
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            texts.append(label->text());
        if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            texts.append(button->text());
        if (const auto *field = qobject_cast<const QLineEdit *>(widget))
            texts.append(field->placeholderText());
        if (const auto *pill = qobject_cast<const platform::ui::Pill *>(widget))
            texts.append(pill->text());
    }
    return texts;
}

// The page's texts with a Greek letter once the given parts (data the test
// knows to be Greek) are taken out, joined for a readable comparison.
inline QString greek(const QWidget *page, const QStringList &setAside = {})
{
    static const QRegularExpression letter(QStringLiteral("[\\x{0370}-\\x{03FF}\\x{1F00}-\\x{1FFF}]"));
    QStringList found;
    for (QString text : of(page)) {
        for (const QString &part : setAside)
            text.remove(part);
        if (letter.match(text).hasMatch())
            found.append(text);
    }
    return found.join(QStringLiteral(" | "));
}

} // namespace shown_texts
