#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace platform::ui {
class Page;
}

class QScrollArea;
class QVBoxLayout;

namespace order_intake {

class SettingsForm;
struct SettingsDraft;

// The elements the settings sections are made of.
namespace settings_kit {

// The text in the current language; unlike QObject::tr, callable unqualified
// inside the sections' widget classes.
QString t(const QString &text);

// The width of the label column; controls, hints and status lines start after it.
constexpr int labelWidth = 190;
constexpr int columnGap = 12;

// While one lives, the elements are arranged for a narrow touch page: labels
// above their controls, nothing indented to the control column, strips of
// controls stacked, and fixed widths only as upper bounds.
class StackedRows
{
public:
    StackedRows();
    ~StackedRows();
    StackedRows(const StackedRows &) = delete;
    StackedRows &operator=(const StackedRows &) = delete;
    static bool on();

private:
    bool m_was;
};

// At most that wide when stacked, else exactly that wide.
void sized(QWidget *widget, int width);

// A field with its caption above it; the caption names it for assistive tools.
QWidget *labelled(const QString &label, QLineEdit *edit);

// A label in the label column, the control filling the rest, an optional
// trailing control, and an optional hint under the control.
QWidget *row(const QString &label, QWidget *control, QWidget *trailing = nullptr, const QString &hint = {});
// A block of rows shown together; layout receives its column.
QWidget *block(QVBoxLayout *&layout);
// A check box and a radio button whose texts wrap when stacked.
QCheckBox *checkBox(const QString &text);
QRadioButton *radioButton(const QString &text);
// Lets every text in the list wrap, so that nothing makes it wider than a phone.
void wrapTexts(QWidget *list);
// A small muted text aligned with the controls (indented) or flush left.
QLabel *hint(const QString &text, bool indented = true);
// A line for an error text in the error colour of the theme it is shown in;
// it keeps its height while empty so that a dialog does not grow when it fills.
QLabel *errorLine();
// Indents the child, by default to the control column (not when stacked).
QWidget *indented(QWidget *child, int by = -1);
// A text field; a secret one hides its text; 0 fills the row.
QLineEdit *field(const QString &placeholder = {}, bool secret = false, int width = 0);
// A button of the given kind ("filled", "text", or "" for outlined), with the
// label's tip when it has one; the icon, when given, goes before the label.
QPushButton *button(const QString &label, const QString &kind = {}, const QString &icon = {});
// Fills the drop-down with the (value, text) items when they differ from
// those it shows, and selects the value (nothing when it is not listed).
void showItems(QComboBox *combo, const QList<std::pair<QString, QString>> &items, const QString &value);
// Gives the button its icon in the colours of the theme it is shown in.
void paintIcon(QPushButton *button);
// The thin running bar shown while something runs.
QProgressBar *busyBar();
// The control with a muted subtitle under it.
QWidget *subtitled(QWidget *control, const QString &subtitle);

// A settings section over the form: heading, rows and a divider. Its
// elements are bound to draft values and follow the form on every change.
class FormSection : public QWidget
{
    Q_OBJECT

public:
    // Without a heading, only the rows: no title and no divider.
    FormSection(SettingsForm &form, const QString &id, const QString &heading, QWidget *parent = nullptr);

    const QString &id() const { return m_id; }
    // Shows the form's current values.
    void sync();

protected:
    SettingsForm &form() const { return m_form; }
    void add(QWidget *child);
    // Runs at every sync, after the bound elements.
    void onSync(std::function<void()> update);
    // A widget shown only while the condition holds.
    QWidget *shownWhen(QWidget *child, std::function<bool()> condition);

    // Elements bound to a value of the draft.
    QLineEdit *text(std::function<QString &(SettingsDraft &)> value, const QString &placeholder = {},
                    bool secret = false, int width = 0);
    QCheckBox *flag(const QString &label, std::function<bool &(SettingsDraft &)> value);
    // A button that starts the form's action; disabled while one runs.
    QPushButton *action(QPushButton *button, std::function<QCoro::Task<>()> run);
    // A plain line aligned with the controls, hidden while its text is empty.
    QLabel *status(std::function<QString()> text);

private:
    SettingsForm &m_form;
    QString m_id;
    QVBoxLayout *m_rows;
    std::vector<std::function<void()>> m_updates;
};

// The rows of a page over the form, built from outside with the bound elements.
class FormRows : public FormSection
{
    Q_OBJECT

public:
    FormRows(SettingsForm &form, const QString &id, QWidget *parent = nullptr);

    using FormSection::action;
    using FormSection::add;
    using FormSection::flag;
    using FormSection::onSync;
    using FormSection::shownWhen;
    using FormSection::status;
    using FormSection::text;
};

// A scrolling list ("settings-list") filling the rest of the column.
QScrollArea *scrollList(QVBoxLayout *column);
// The list's new content, replacing the old one at the same scroll position:
// rows at most 720 wide, centred, with the side and top margins and the
// spacing given.
QVBoxLayout *listContent(QScrollArea *scroll, int side, int top, int spacing);

// The frame of a page of phones and tablets: the title bar whose "back"
// closes the page, then a scrolling list ("settings-list") at most 720 wide,
// centred, holding the form's rows; build them while a StackedRows lives.
FormRows *pageForm(platform::ui::Page *page, SettingsForm &form, const QString &title, const QString &id);

} // namespace settings_kit
} // namespace order_intake
