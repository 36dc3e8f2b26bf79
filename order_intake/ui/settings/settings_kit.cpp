/*
 * Builds the small widgets that settings sections and pages are made of, and ties some of them to
 * the draft a form holds. A flag shared by the builders, switched by StackedRows, chooses between
 * two columns and a narrow stacked arrangement; it is read while a widget is built, so a widget
 * keeps the arrangement it was built with. FormSection keeps a list of update functions: what the
 * user enters goes into the form through edit(), and the form's changed signal runs the list,
 * which writes the draft back into the widgets. Registering a function does not run it, so a
 * section shows its values only after a first sync().
 */
#include "order_intake/ui/settings/settings_kit.h"

#include "order_intake/app/i18n.h"
#include "order_intake/ui/help/chat.h"
#include "order_intake/ui/settings/settings_form.h"
#include "order_intake/ui/tips.h"
#include "platform/ui/icons.h"
#include "platform/ui/page_stack.h"
#include "platform/ui/theme.h"
#include "platform/ui/text_style.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace order_intake::settings_kit {

namespace {

// Where controls start in the two-column arrangement: 190 + 12 = 202 pixels from the left.
constexpr int controlIndent = labelWidth + columnGap;

// A plain variable is enough because Qt widgets are built on the GUI thread alone.
bool stacked = false;

int columnIndent()
{
    return stacked ? 0 : controlIndent;
}

// A check box or radio button whose text wraps to the width it is given, for
// narrow pages.
template<typename Button>
class Wrapping : public Button
{
public:
    // The base button gets no text of its own, so its size hint covers the indicator alone and
    // textLeft() can be worked out from it; the child label paints the words. The accessible name
    // makes up for the empty button text.
    explicit Wrapping(const QString &text)
        : m_text(new QLabel(text, this))
    {
        m_text->setWordWrap(true);
        m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
        this->setAccessibleName(text);
        // As wide as the row lets it be, as high as its text then needs.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        this->setSizePolicy(policy);
    }

    // The text on one line when there is room for it.
    QSize sizeHint() const override
    {
        // The 2 extra pixels keep a text measured at exactly its own width from breaking into a
        // second line. With a bare button 20 wide, the text starts at 26, and a text of 100 asks
        // for 26 + 100 + 2 = 128.
        const int width = textLeft() + m_text->fontMetrics().horizontalAdvance(m_text->text()) + 2;
        return {width, heightForWidth(width)};
    }
    // Leaves at least 80 pixels for the text, so a layout may shrink the button far below its
    // one-line width and let it wrap.
    QSize minimumSizeHint() const override { return {textLeft() + 80, Button::sizeHint().height()}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Never lower than the indicator. The width left for the text is held at 1 or more, since
        // a button narrower than its indicator would otherwise ask for the height at a negative
        // width.
        return std::max(Button::sizeHint().height(), m_text->heightForWidth(std::max(1, width - textLeft())));
    }

protected:
    // The text takes the tap too.
    bool hitButton(const QPoint &pos) const override { return this->rect().contains(pos); }
    void resizeEvent(QResizeEvent *event) override
    {
        Button::resizeEvent(event);
        // The label is in no layout, so it has to be placed by hand at each resize.
        m_text->setGeometry(textLeft(), 0, std::max(1, this->width() - textLeft()), this->height());
    }

private:
    // Where the text starts: after the indicator and its gap.
    int textLeft() const { return Button::sizeHint().width() + 6; }

    QLabel *m_text;
};

} // namespace

QString t(const QString &text)
{
    return order_intake::tr(text);
}

// The old value is read before the body sets the flag, so scopes can be nested: when an inner one
// ends, the flag stays true for the outer one.
StackedRows::StackedRows()
    : m_was(stacked)
{
    stacked = true;
}

StackedRows::~StackedRows()
{
    // Puts back what this scope found, not simply false; scopes therefore have to end in the
    // reverse order of their start, as local variables do.
    stacked = m_was;
}

bool StackedRows::on()
{
    return stacked;
}

void sized(QWidget *widget, int width)
{
    // Either way the widget ends up with a bounded maximum width, which is how row() tells it from
    // a control that fills the line.
    if (stacked)
        widget->setMaximumWidth(width);
    else
        widget->setFixedWidth(width);
}

QWidget *labelled(const QString &label, QLineEdit *edit)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *title = new QLabel(label);
    title->setProperty("role", u"caption"_s);
    title->setBuddy(edit);
    edit->setAccessibleName(label);
    layout->addWidget(title);
    layout->addWidget(edit);
    return box;
}

QWidget *row(const QString &label, QWidget *control, QWidget *trailing, const QString &hintText)
{
    auto *row = new QWidget;
    auto *grid = new QGridLayout(row);
    grid->setContentsMargins(0, 2, 0, 2);
    grid->setHorizontalSpacing(columnGap);
    grid->setVerticalSpacing(4);
    // The label stands level with the control's line, or above it when stacked.
    auto *title = new QLabel(label);
    title->setWordWrap(true);
    title->setBuddy(control);
    // Two columns put the label at row 0, column 0, the control at 0, 1 and the hint at 1, 1.
    // Stacked, all three share column 0, in rows 0, 1 and 2.
    const int controlColumn = stacked ? 0 : 1;
    const int controlRow = stacked ? 1 : 0;
    if (stacked) {
        title->setProperty("role", u"caption"_s);
        title->setVisible(!label.isEmpty());
        grid->setColumnStretch(0, 1);
        grid->addWidget(title, 0, 0);
    } else {
        grid->setColumnMinimumWidth(0, labelWidth);
        grid->setColumnStretch(1, 1);
        // A long label wraps inside its 190 pixels instead of pushing the controls out of line
        // with the other rows.
        title->setFixedWidth(labelWidth);
        grid->addWidget(title, 0, 0, Qt::AlignVCenter | Qt::AlignLeft);
    }
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    // Stacked, a control bounded in width still takes the room up to its bound.
    const bool fixed = control->maximumWidth() < QWIDGETSIZE_MAX && !stacked;
    // Exactly one of the control and the closing stretch takes the spare room. A field sized to
    // 120 gets 0 and the stretch 1 in two columns; the same field stacked gets 1 and the stretch
    // 0.
    line->addWidget(control, fixed ? 0 : 1);
    if (trailing)
        line->addWidget(trailing);
    line->addStretch(fixed ? 1 : 0);
    grid->addLayout(line, controlRow, controlColumn);
    if (!hintText.isEmpty())
        grid->addWidget(hint(hintText, false), controlRow + 1, controlColumn);
    // An empty label leaves the name the control already has, such as the one a wrapping check box
    // gives itself.
    if (!label.isEmpty())
        control->setAccessibleName(label);
    return row;
}

QCheckBox *checkBox(const QString &text)
{
    // When stacked, the words live in the inner label, so text() of the returned box is empty and
    // setText() would not change them.
    return stacked ? new Wrapping<QCheckBox>(text) : new QCheckBox(text);
}

QRadioButton *radioButton(const QString &text)
{
    return stacked ? new Wrapping<QRadioButton>(text) : new QRadioButton(text);
}

void wrapTexts(QWidget *list)
{
    // Reaches nested labels too, but just those that exist now, so the list has to be filled
    // first.
    for (QLabel *label : list->findChildren<QLabel *>())
        label->setWordWrap(true);
}

QLabel *hint(const QString &text, bool indent)
{
    auto *label = new QLabel(text);
    label->setProperty("role", u"caption"_s);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (indent)
        label->setContentsMargins(columnIndent(), 0, 0, 0);
    return label;
}

QLabel *errorLine()
{
    auto *line = new QLabel;
    line->setWordWrap(true);
    platform::ui::setInk(line, platform::ui::Ink::error);
    line->setMinimumHeight(line->fontMetrics().lineSpacing());
    return line;
}

QWidget *indented(QWidget *child, int by)
{
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    // A negative value stands for the control column, 202 or 0 when stacked; 0 and above are taken
    // as pixels.
    layout->setContentsMargins(by < 0 ? columnIndent() : by, 0, 0, 0);
    layout->addWidget(child);
    layout->addStretch(1);
    return box;
}

QLineEdit *field(const QString &placeholder, bool secret, int width)
{
    auto *edit = new QLineEdit;
    edit->setPlaceholderText(placeholder);
    if (secret) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    }
    // Without a width the field stays unbounded, and row() lets it fill the line.
    if (width > 0)
        sized(edit, width);
    return edit;
}

QPushButton *button(const QString &label, const QString &kind, const QString &icon)
{
    auto *button = new QPushButton(label);
    // Both properties are only stored here; paintIcon() reads them later, "iconName" for the
    // picture and "kind" for its colour.
    if (!kind.isEmpty())
        button->setProperty("kind", kind);
    // Drawn in the colours of the theme it is shown in (paintIcon).
    if (!icon.isEmpty())
        button->setProperty("iconName", icon);
    // In a dialog, an auto-default button would be pressed by Enter typed in a field.
    button->setAutoDefault(false);
    tipped(label, button);
    return button;
}

QProgressBar *busyBar()
{
    auto *bar = new QProgressBar;
    // An equal minimum and maximum of 0 makes the bar run without showing progress.
    bar->setRange(0, 0);
    bar->setFixedHeight(4);
    bar->setTextVisible(false);
    return bar;
}

QWidget *subtitled(QWidget *control, const QString &subtitle)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(control);
    QLabel *line = hint(subtitle, false);
    // Under the control's text, past a check box's indicator.
    line->setContentsMargins(26, 0, 0, 0);
    layout->addWidget(line);
    return box;
}

QScrollArea *scrollList(QVBoxLayout *column)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"settings-list"_s);
    // The content follows the viewport's width and there is no horizontal bar, so a row that
    // cannot shrink to that width is cut off at the side.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(scroll, 1);
    return scroll;
}

QVBoxLayout *listContent(QScrollArea *scroll, int side, int top, int spacing)
{
    auto *list = new QWidget;
    auto *outer = new QHBoxLayout(list);
    outer->setContentsMargins(side, top, side, 24);
    auto *inner = new QWidget;
    // The layout centres a widget that cannot grow to its full width. In a viewport 1000 wide with
    // a side margin of 16, 968 remain, and the list takes 720 with 124 free on each side.
    inner->setMaximumWidth(720);
    outer->addWidget(inner);
    auto *rows = new QVBoxLayout(inner);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(spacing);
    // Read before the old content is taken out, as the bar's range changes with it. The old
    // content is taken and deleted later, because setWidget() would delete it at once, perhaps
    // while one of its own widgets is still handling the click that asked for the new list.
    const int position = scroll->verticalScrollBar()->value();
    if (QWidget *old = scroll->takeWidget())
        old->deleteLater();
    scroll->setWidget(list);
    scroll->verticalScrollBar()->setValue(position);
    return rows;
}

FormRows *pageForm(platform::ui::Page *page, SettingsForm &form, const QString &title, const QString &id)
{
    const TitledColumn frame =
        titledColumn(page, u"arrow_back"_s, order_intake::tr(u"Πίσω"_s), title, {}, [page] { page->finish(); });
    QVBoxLayout *rows = listContent(scrollList(frame.column), 16, 8, 12);
    // The rows come back empty; after adding elements the caller has to run sync() once to show
    // their values.
    auto *body = new FormRows(form, id);
    rows->addWidget(body);
    rows->addStretch(1);
    return body;
}

void showItems(QComboBox *combo, const QList<std::pair<QString, QString>> &items, const QString &value)
{
    // Refilling and selecting would otherwise signal an index change, which listeners could take
    // for the user's choice.
    const QSignalBlocker blocker(combo);
    bool same = combo->count() == items.size();
    // Texts are compared as well as values, so a change of language, with the same values under
    // new texts, refills the list.
    for (int i = 0; same && i < combo->count(); ++i)
        same = combo->itemData(i).toString() == items.at(i).first && combo->itemText(i) == items.at(i).second;
    if (!same) {
        combo->clear();
        for (const auto &[data, text] : items)
            combo->addItem(text, data);
    }
    combo->setCurrentIndex(combo->findData(value));
}

QWidget *block(QVBoxLayout *&layout)
{
    auto *box = new QWidget;
    layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    return box;
}

FormSection::FormSection(SettingsForm &form, const QString &id, const QString &heading, QWidget *parent)
    : QWidget(parent)
    , m_form(form)
    , m_id(id)
    , m_rows(new QVBoxLayout)
{
    setObjectName(u"settings-"_s + id);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, heading.isEmpty() ? 0 : 16, 0, 0);
    layout->setSpacing(10);
    if (!heading.isEmpty()) {
        auto *title = new QLabel(heading);
        title->setProperty("role", u"subtitle"_s);
        layout->addWidget(title);
    }
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(heading.isEmpty() ? 12 : 8);
    layout->addLayout(m_rows);
    if (!heading.isEmpty()) {
        auto *divider = new QFrame;
        divider->setProperty("divider", true);
        layout->addSpacing(8);
        layout->addWidget(divider);
    }
    // The connection ends with whichever object goes first, but m_form is a plain reference, so
    // the form has to outlive the section.
    connect(&form, &SettingsForm::changed, this, &FormSection::sync);
}

FormRows::FormRows(SettingsForm &form, const QString &id, QWidget *parent)
    : FormSection(form, id, QString(), parent)
{
}

void FormSection::sync()
{
    // Runs in the order of registration. An update may not call onSync(), since adding to the
    // vector would upset this loop.
    for (const auto &update : m_updates)
        update();
}

void FormSection::add(QWidget *child)
{
    m_rows->addWidget(child);
}

void FormSection::onSync(std::function<void()> update)
{
    m_updates.push_back(std::move(update));
}

QWidget *FormSection::shownWhen(QWidget *child, std::function<bool()> condition)
{
    // Only the visibility is handled here; the child still has to be placed with add() and must
    // live as long as the section.
    onSync([child, condition = std::move(condition)] { child->setVisible(condition()); });
    return child;
}

QLineEdit *FormSection::text(std::function<QString &(SettingsDraft &)> value, const QString &placeholder,
                             bool secret, int width)
{
    QLineEdit *edit = field(placeholder, secret, width);
    // textEdited comes from typing alone, not from setText(), so the update below does not feed
    // back into the form.
    connect(edit, &QLineEdit::textEdited, this, [this, value](const QString &typed) {
        m_form.edit([&value, &typed](SettingsDraft &draft) { value(draft) = typed; });
    });
    // The draft is copied because the accessor, which serves for writing too, wants one it may
    // change.
    onSync([this, edit, value] {
        SettingsDraft draft = m_form.draft();
        const QString shown = value(draft);
        // While the user types, the draft already equals the field. Setting the text again would
        // throw the cursor to the end.
        if (edit->text() != shown)
            edit->setText(shown);
    });
    return edit;
}

QCheckBox *FormSection::flag(const QString &label, std::function<bool &(SettingsDraft &)> value)
{
    QCheckBox *box = checkBox(label);
    connect(box, &QCheckBox::toggled, this, [this, value](bool on) {
        SettingsDraft draft = m_form.draft();
        // toggled also fires when the update below sets the box. The draft then already has that
        // value, and the comparison stops the round trip.
        if (value(draft) != on)
            m_form.edit([&value, on](SettingsDraft &edited) { value(edited) = on; });
    });
    onSync([this, box, value] {
        SettingsDraft draft = m_form.draft();
        box->setChecked(value(draft));
    });
    return box;
}

void paintIcon(QPushButton *button)
{
    const QString name = button->property("iconName").toString();
    if (name.isEmpty())
        return;
    const platform::ui::Scheme &scheme = platform::ui::themeOf(button).scheme;
    // A filled button has the primary colour as its background, so its icon takes the colour meant
    // to stand on it.
    button->setIcon(platform::ui::icon(name, 18, button->property("kind") == u"filled"_s ? scheme.onPrimary : scheme.primary));
}

QPushButton *FormSection::action(QPushButton *button, std::function<QCoro::Task<>()> run)
{
    // The task is started and not awaited, so an exception leaving it would be noticed by nobody;
    // run has to deal with its own failures.
    connect(button, &QPushButton::clicked, this, [run] { run(); });
    // The button follows busy() at a sync only, so it depends on the form signalling a change when
    // work starts and ends.
    onSync([this, button] {
        button->setEnabled(!m_form.busy());
        paintIcon(button);
    });
    return button;
}

QLabel *FormSection::status(std::function<QString()> text)
{
    auto *line = new QLabel;
    line->setWordWrap(true);
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->setContentsMargins(columnIndent(), 0, 0, 0);
    onSync([line, text = std::move(text)] {
        const QString shown = text();
        line->setText(shown);
        line->setVisible(!shown.isEmpty());
    });
    return line;
}

} // namespace order_intake::settings_kit
