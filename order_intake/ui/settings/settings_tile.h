#pragma once

#include <QAbstractButton>
#include <QString>

class QHBoxLayout;
class QLabel;

namespace order_intake {

// A row of the settings page: an optional leading icon or widget, a title
// with a wrapping subtitle under it, and trailing controls.
class SettingsTile : public QAbstractButton
{
    Q_OBJECT

public:
    // What a tap on the row does: nothing, an action, or opening a page (with a chevron).
    enum class Tap { none, action, page };

    SettingsTile(const QString &icon, const QString &title, Tap tap, QWidget *parent = nullptr);

    QString subtitle() const;
    // Hidden while empty.
    void setSubtitle(const QString &subtitle);
    void setTitle(const QString &title);
    // A widget in place of the leading icon.
    void setLeading(QWidget *leading);
    void addTrailing(QWidget *trailing);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    Tap m_tap;
    QHBoxLayout *m_layout;
    QLabel *m_title;
    QLabel *m_subtitle;
};

} // namespace order_intake
