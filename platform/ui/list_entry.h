#pragma once

#include <QAbstractButton>
#include <QString>

namespace platform::ui {

// A list entry to tap: an icon, a title and an optional subtitle under it. An
// entry that is not selectable is a note: no focus, no pointer, its title wraps.
class ListEntry : public QAbstractButton
{
    Q_OBJECT

public:
    ListEntry(QString icon, const QString &title, QString subtitle, bool selectable = true,
              QWidget *parent = nullptr);

    QString subtitle() const { return m_subtitle; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    QString m_subtitle;
};

} // namespace platform::ui
