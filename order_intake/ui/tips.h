#pragma once

#include <QString>
#include <QStringView>

#include <span>

class QWidget;

namespace order_intake {

struct TipText
{
    QStringView label; // a control's Greek label, compared exactly
    QStringView help;  // its Greek help text
};

// The help texts of the screens' controls, by label.
std::span<const TipText> tipTexts();

// The translated help text of a label shown in the current language; empty
// when the table has none.
QString tipFor(const QString &label);

// The child with its label's help text as tooltip, or the child unchanged.
QWidget *tipped(const QString &label, QWidget *child);

} // namespace order_intake
