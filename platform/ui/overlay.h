#pragma once

#include "platform/ui/completion.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace platform::ui {

// A modal layer over the whole window: a scrim and one panel, centred (a
// dialog) or at the bottom (a bottom sheet). Escape closes it; so does a click
// on the scrim when it is dismissible.
class Overlay : public QDialog
{
    Q_OBJECT

public:
    // end: against the window's right edge, the preferred width wide.
    enum class Placement { centre, bottom, end };

    Overlay(QWidget *context, Placement placement, bool dismissible);
    ~Overlay() override;

    // The panel's content (the overlay takes it).
    void setContent(QWidget *content);
    QWidget *panel() const { return m_panel; }
    // The panel is at least this wide where the window allows.
    void setPreferredWidth(int width) { m_preferredWidth = width; }

    // Opens the overlay; completes with its result when it closes, or with
    // Rejected when it goes with its window. Check the context after awaiting.
    QCoro::Task<int> run();

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void fitWindow();

    Placement m_placement;
    bool m_dismissible;
    int m_preferredWidth = 0;
    Completion<int> m_closed;
    QWidget *m_panel;
};

// A dialog of the screens: title, content and a row of actions at the end.
class Dialog : public Overlay
{
    Q_OBJECT

public:
    // Clicking outside closes it when dismissible.
    Dialog(QWidget *context, const QString &title, bool dismissible = true);

    void setTitle(const QString &title);
    QLabel *titleLabel() const { return m_title; }
    // The content between the title and the actions.
    void setBody(QWidget *body);
    // A text as the content.
    QLabel *setText(const QString &text);
    // An action button that closes the dialog with the result (filled for the main one).
    QPushButton *addAction(const QString &text, int result, bool main = false);

private:
    QLabel *m_title;
    QBoxLayout *m_body;
    QBoxLayout *m_actions;
};

// An information dialog with one button; completes when it closes.
QCoro::Task<> showInfo(QWidget *context, const QString &title, const QString &text, const QString &ok);

} // namespace platform::ui
