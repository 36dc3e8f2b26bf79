#pragma once

#include "order_intake/engine/row.h"
#include "platform/ui/chips.h"

#include <QFrame>
#include <QString>

class QLabel;

namespace order_intake {

using platform::ui::Pill;

// What a row card writes: the quantity in the row's unit and the unit word,
// then the muted line of the code, the other quantity and the pieces per box.
struct RowCardTexts
{
    QString quantity;
    QString unitWord;
    QString details;
};

RowCardTexts rowCardTexts(const Row &row);

// One order row as a touch card: the quantity block, the item's name with a
// check pill below the sure score, the details, an optional badge and the
// mail line it came from. A sure row has the plain card look, a row to check
// a warm fill and an amber outline. A tap emits tapped().
class RowCard : public QFrame
{
    Q_OBJECT

public:
    // The card takes the badge (may be none).
    explicit RowCard(const Row &row, QWidget *badge = nullptr, QWidget *parent = nullptr);

    bool toCheck() const { return m_toCheck; }

Q_SIGNALS:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_toCheck;
    QWidget *m_block;
};

} // namespace order_intake
