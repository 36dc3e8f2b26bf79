#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace platform::ui {

class Overlay;

// A modal bottom sheet holding the content under its drag handle, not yet open.
Overlay *bottomSheet(QWidget *context, QWidget *content);

// One row of a choice sheet; a row that is not selectable is a note.
struct SheetEntry
{
    QString key;
    QString icon;
    QString title;
    QString subtitle; // may be empty
    bool selectable = true;
};

// A modal bottom sheet listing the entries; completes with the key of the row
// chosen, or nothing when the sheet is dismissed (or goes with its window).
QCoro::Task<std::optional<QString>> chooseFromSheet(QWidget *context, QList<SheetEntry> entries);

// The grip at the top of a sheet: a short rounded bar in the theme's
// on-surface-variant colour.
class SheetHandle : public QWidget
{
public:
    explicit SheetHandle(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A sheet over the bottom of its parent that leaves the rest of the parent
// usable: its height is a share of the parent's, it opens at the initial
// share, is dragged by its handle between the smallest and the largest, and on
// release snaps to the nearest snap share. The content lies under the handle.
class DraggableSheet : public QWidget
{
    Q_OBJECT

public:
    struct Shares
    {
        double smallest = 0.18;
        double initial = 0.58;
        double largest = 0.92;
        QList<double> snaps{0.18, 0.58, 0.92};
    };

    DraggableSheet(QWidget *parent, QWidget *content, Shares shares);

    double share() const { return m_share; }
    // Within the smallest and the largest share; reports every change.
    void setShare(double share);
    QWidget *handle() const { return m_handle; }

Q_SIGNALS:
    void shareChanged(double share);
    // The handle was tapped without a drag.
    void handleTapped();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void place();
    void snap();

    Shares m_shares;
    double m_share;
    SheetHandle *m_handle;
    QVariantAnimation *m_snap;
    std::optional<double> m_pressY;
    double m_pressShare = 0;
    bool m_dragged = false;
};

} // namespace platform::ui
