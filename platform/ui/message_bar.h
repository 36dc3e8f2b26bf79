#pragma once

#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace platform::ui {

// A transient message floating at the bottom of a window, with an optional
// action; one per window, a new one replaces the old.
class MessageBar : public QWidget
{
    Q_OBJECT

public:
    struct Action
    {
        QString label;
        std::function<void()> run;
    };

    static constexpr std::chrono::milliseconds shownFor{4000};

    // Shows the text over the window of the context widget.
    static MessageBar *show(QWidget *context, const QString &text, std::optional<Action> action = std::nullopt,
                            std::chrono::milliseconds duration = shownFor);
    // The bar shown over the window of the context widget, if any.
    static MessageBar *current(const QWidget *context);

    QString text() const;
    QPushButton *actionButton() const { return m_action; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    MessageBar(QWidget *window, const QString &text, std::optional<Action> action);
    void place();

    QLabel *m_text;
    QPushButton *m_action = nullptr;
};

} // namespace platform::ui
