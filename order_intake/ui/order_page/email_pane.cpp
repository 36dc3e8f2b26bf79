/*
 * Shows a mail beside its order: sender, subject, a colour legend, and the mail's lines coloured
 * by how each one was matched. The pane's constructor writes the mail's details into labels once,
 * while the list stays attached to the model, from which the delegate takes each line's text,
 * state and outline at every paint. Sizing and painting go through the same text rectangle, so the
 * height reserved for a line is the height its wrapped text needs. A click leaves the pane as a
 * line number, and linePick turns such a number into an order row or a text.
 */
#include "order_intake/ui/order_page/email_pane.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/state.h"
#include "order_intake/models/mail_lines_model.h"
#include "order_intake/ui/common.h"
#include "order_intake/ui/modern.h"
#include "order_intake/ui/order_page/clamped_label.h"
#include "order_intake/ui/order_page/line_colours.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/icons.h"
#include "platform/ui/theme.h"
#include "platform/ui/text_style.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace order_intake {
namespace {

constexpr int barWidth = 3;
constexpr int padX = 10;
constexpr int padY = 6;
// The gap belongs to each item's height: sizeHint adds it at the bottom and paint leaves it
// unpainted, so the two must use the same value.
constexpr int gap = 2; // between two lines

// One mail line: its text wrapped whole on its state's fill, with the bar
// and the selection outline when asked for; plain lines muted.
class LineDelegate : public QStyledItemDelegate
{
public:
    // The view becomes the delegate's parent and so frees it. Without marks the state's fill is
    // still painted, but the bar, the outline and the bold text are left out.
    LineDelegate(QListView *view, bool marks)
        : QStyledItemDelegate(view)
        , m_view(view)
        , m_marks(marks)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The theme is read at each paint rather than kept, so a repaint after a theme change has
        // the new colours.
        const platform::ui::Theme theme = platform::ui::themeOf(m_view);
        const auto state = LineState(index.data(MailLinesModel::stateRole).toInt());
        const bool outlined = m_marks && index.data(MailLinesModel::outlinedRole).toBool();
        const LineLook look = lineLook(state, theme);
        const QRect box = option.rect.adjusted(0, 0, 0, -gap);
        // The view paints its items with one painter, so the pen, brush, font and render hint set
        // here must not carry over to the next item.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // An invalid colour in the look means that part is not painted; the view's own background
        // then shows through.
        if (look.fill.isValid())
            painter->fillRect(box, look.fill);
        if (m_marks && look.bar.isValid())
            painter->fillRect(QRect(box.left(), box.top(), barWidth, box.height()), look.bar);
        // The font and its weight must be chosen as in sizeHint. Bold text is wider and can wrap
        // onto more lines, so measuring one weight and painting the other would cut the text or
        // leave a hole.
        QFont font = m_view->font();
        if (outlined)
            font.setWeight(QFont::Bold);
        painter->setFont(font);
        painter->setPen(state == LineState::plain ? theme.scheme.onSurfaceVariant : theme.scheme.onSurface);
        const QRect text = textRect(box);
        const QStaticText &wrapped = laidOut(index.data().toString(), font, outlined, text.width());
        // The text is centred in whatever height is left over, and the offset is rounded down to a
        // whole pixel.
        painter->drawStaticText(
            QPointF(text.left(), text.top() + std::floor((text.height() - wrapped.size().height()) / 2)), wrapped);
        if (outlined) {
            painter->setPen(QPen(theme.scheme.primary, 1.6));
            painter->setBrush(Qt::NoBrush);
            // The inset is half the 1.6 pen width, so the whole stroke stays inside the box and
            // does not run into the gap or the neighbouring line.
            painter->drawRect(QRectF(box).adjusted(0.8, 0.8, -0.8, -0.8));
        }
        painter->restore();
    }

    // The view lays out every line again whenever one changes: the wrapped
    // heights are kept by text and weight until the width or the font changes.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        const bool bold = m_marks && index.data(MailLinesModel::outlinedRole).toBool();
        const int width = m_view->viewport()->width();
        // A wrapped height holds for one width and one font, so a change of either drops them all.
        // The starting width of -1 matches no real viewport, which makes the first call take this
        // path too.
        if (width != m_heightsWidth || m_view->font() != m_heightsFont) {
            m_heights.clear();
            m_heightsWidth = width;
            m_heightsFont = m_view->font();
        }
        const QString line = index.data().toString();
        // A text not seen before gets an entry with two zeros, both meaning not measured. Lines
        // with equal text share one entry.
        std::array<int, 2> &kept = m_heights[line];
        int &height = kept[bold ? 1 : 0];
        if (height == 0) {
            QFont font = m_heightsFont;
            if (bold)
                font.setWeight(QFont::Bold);
            const QRect text = textRect(QRect(0, 0, width, 0));
            const QFontMetrics metrics(font);
            // The rectangle is given a height of 1 << 20 so that only its width limits the
            // wrapping, and that width is kept at 20 or more for a very narrow view. Taking at
            // least one line's height gives an empty line its space, and also keeps the result
            // above 0, which would read as not measured.
            height = std::max(metrics.boundingRect(QRect(0, 0, std::max(text.width(), 20), 1 << 20),
                                                   Qt::TextWordWrap, line)
                                  .height(),
                              metrics.height());
        }
        // For a text 16 high this gives 16 + 12 + 2 = 30; paint takes off the gap of 2 and
        // textRect the padding of 12, which leaves the same 16.
        return {width, height + 2 * padY + gap};
    }

private:
    // With marks the bar's width is added to the left padding: a box 300 wide leaves 300 - 13 - 10
    // = 277 for the text, and without marks 280.
    QRect textRect(const QRect &box) const
    {
        return box.adjusted(padX + (m_marks ? barWidth : 0), padY, -padX, -padY);
    }

    // The line wrapped to the width, laid out once for its text and weight
    // while the width stays.
    const QStaticText &laidOut(const QString &line, const QFont &font, bool bold, int width) const
    {
        // Layouts for the old width are of no use after a resize, and dropping them keeps the hash
        // from growing with every width passed through.
        if (width != m_laidOutWidth) {
            m_laidOut.clear();
            m_laidOutWidth = width;
        }
        // The reference points into the hash, so it must be used before another call adds or
        // clears entries; paint draws with it at once.
        QStaticText &text = m_laidOut[{line, bold}];
        // An empty text marks an entry just created. An empty line needs no layout and is returned
        // as it is.
        if (text.text().isEmpty() && !line.isEmpty()) {
            text.setText(line);
            // Without this, QStaticText guesses the format, and a mail line that looks like HTML
            // would be drawn as rich text instead of as written.
            text.setTextFormat(Qt::PlainText);
            text.setTextWidth(width);
            text.prepare(QTransform(), font);
        }
        return text;
    }

    QListView *m_view;
    bool m_marks;
    mutable QHash<QString, std::array<int, 2>> m_heights; // normal and bold; 0 until measured
    mutable int m_heightsWidth = -1;
    mutable QFont m_heightsFont;
    mutable QHash<std::pair<QString, bool>, QStaticText> m_laidOut; // by text and boldness
    mutable int m_laidOutWidth = -1;
};

// A square of the state's colour and its label.
// The square of a line state in the legend, in the colour of its bar.
class LegendSquare : public QWidget
{
public:
    explicit LegendSquare(LineState state)
        : m_state(state)
    {
        setFixedSize(10, 10);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The colour comes from the same lineLook as the bars in the list, so the legend cannot
        // drift from what it explains.
        painter.setBrush(lineLook(m_state, platform::ui::themeOf(this)).bar);
        painter.drawRoundedRect(QRectF(rect()), 2, 2);
    }

private:
    LineState m_state;
};

// The entry is returned without a parent; the layout it is added to takes it over.
QWidget *legend(LineState state, const QString &label)
{
    auto *entry = new QWidget;
    auto *layout = new QHBoxLayout(entry);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    auto *square = new LegendSquare(state);
    layout->addWidget(square);
    auto *text = new QLabel(order_intake::tr(label));
    text->setProperty("role", u"caption"_s);
    layout->addWidget(text);
    return entry;
}

// "📎 συνημμένα" with the clip drawn as an icon, which fonts without emoji
// draw too; in the colours of a pill.
class AttachmentsChip : public QWidget
{
public:
    // The translation function is named with its namespace because a plain tr inside a widget
    // class would find QObject's own.
    AttachmentsChip()
        : m_text(order_intake::tr(u"συνημμένα"_s))
    {
        setObjectName(u"attachments"_s);
        QFont small = font();
        small.setPixelSize(12);
        small.setWeight(QFont::DemiBold);
        setFont(small);
        setToolTip(u"📎 "_s + m_text);
    }

    QSize sizeHint() const override
    {
        // The 22 is the space around icon and text as paintEvent places them: 8 before the icon, 4
        // between the two and 10 after the text.
        return {fontMetrics().horizontalAdvance(m_text) + iconSize + 22, fontMetrics().height() + 8};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const platform::ui::Scheme scheme = platform::ui::themeOf(this).scheme;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(scheme.secondaryContainer);
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        const QRectF clip(8, (height() - iconSize) / 2.0, iconSize, iconSize);
        platform::ui::paintIcon(painter, clip, u"attach_file"_s, scheme.onSecondaryContainer);
        painter.setPen(scheme.onSecondaryContainer);
        // The icon spans 8 to 22, so the text starts at 26.
        painter.drawText(rect().adjusted(int(clip.right()) + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }

private:
    static constexpr int iconSize = 14;
    QString m_text;
};

QFrame *divider()
{
    auto *line = new QFrame;
    line->setProperty("divider", true);
    return line;
}

} // namespace

// A found or check line gives its first order row and no text, a missing line gives its trimmed
// text and no row, and a plain line gives neither, so a caller must expect both to be empty.
LinePick linePick(const MailLinesModel &lines, int line)
{
    switch (lines.state(line)) {
    case LineState::found:
    case LineState::check:
        return {lines.firstRow(line), std::nullopt};
    case LineState::missing:
        return {std::nullopt, lines.index(line).data().toString().trimmed()};
    case LineState::plain:
        break;
    }
    return {};
}

// The sender line is left out when name and address are both empty; the subject line is there even
// for an empty subject.
QString mailSheetHeading(const MailRead &mail)
{
    QStringList lines;
    if (!mail.name.isEmpty() || !mail.from.isEmpty())
        lines.append(trf(u"Από: {0}{1}"_s, {mail.name, mail.from.isEmpty() ? QString() : u" <"_s + mail.from + u'>'}));
    lines.append(trf(u"Θέμα: {0}"_s, {mail.subject}));
    return lines.join(u'\n');
}

// The view has no parent yet, so the caller must place it in a layout or own it. The model is not
// taken over by the view and must be kept alive elsewhere.
QListView *mailLinesView(MailLinesModel *lines, bool marks)
{
    auto *view = new QListView;
    view->setObjectName(u"mailLines"_s);
    view->setModel(lines);
    view->setItemDelegate(new LineDelegate(view, marks));
    view->setUniformItemSizes(false);
    // A resize has to lay the items out again, since a new width wraps the lines differently and
    // changes their heights.
    view->setResizeMode(QListView::Adjust);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The highlighted line comes from the model's outlined role, not from the view's selection.
    // Clicks are still reported without one.
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setFrameShape(QFrame::NoFrame);
    view->setFocusPolicy(Qt::NoFocus);
    view->setMouseTracking(true);
    return view;
}

EmailPane::EmailPane(const AppState &state, const MailHeader &header, const MailRead &mail, MailLinesModel *lines,
                     QWidget *parent)
    : QFrame(parent)
    , m_view(mailLinesView(lines, true))
{
    setObjectName(u"emailPane"_s);
    setProperty("card", true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);

    auto *sender = new QHBoxLayout;
    sender->setSpacing(10);
    sender->addWidget(mailAvatar(state, header, 36), 0, Qt::AlignTop);
    auto *who = new QVBoxLayout;
    who->setSpacing(2);
    // The address stands in for a missing name.
    auto *name = new ClampedLabel(mail.name.isEmpty() ? mail.from : mail.name, 1);
    name->setObjectName(u"paneSender"_s);
    platform::ui::setTextStyle(name, platform::ui::TextSize::inherit, platform::ui::TextWeight::bold);
    who->addWidget(fullText(name->text(), name));
    QStringList about;
    if (!mail.from.isEmpty())
        about.append(mail.from);
    // The age is worked out once, when the pane is built, and does not advance while it stays
    // open.
    about.append(timeAgo(header.date));
    auto *details = new ClampedLabel(about.join(u" · "_s), 1);
    details->setObjectName(u"paneDetails"_s);
    details->setProperty("role", u"caption"_s);
    who->addWidget(details);
    sender->addLayout(who, 1);
    layout->addLayout(sender);

    auto *subject = new QLabel(mail.subject);
    subject->setObjectName(u"paneSubject"_s);
    subject->setWordWrap(true);
    subject->setTextInteractionFlags(Qt::TextSelectableByMouse);
    platform::ui::setTextStyle(subject, platform::ui::TextSize::inherit, platform::ui::TextWeight::heavy);
    layout->addWidget(subject);

    if (header.hasAttachments && !AppState::isScan(header.id))
        layout->addWidget(new AttachmentsChip, 0, Qt::AlignLeft);

    layout->addWidget(divider());
    // The legend wraps when the pane is narrow.
    auto *legends = new platform::ui::FlowLayout(nullptr, 14);
    legends->addWidget(legend(LineState::found, u"βρέθηκε"_s));
    legends->addWidget(legend(LineState::check, u"έλεγχος"_s));
    legends->addWidget(legend(LineState::missing, u"δεν βρέθηκε"_s));
    layout->addLayout(legends);
    layout->addWidget(divider());
    // The list is the one item with a stretch factor, so it takes the height the parts above leave
    // free.
    layout->addWidget(m_view, 1);
    connect(m_view, &QListView::clicked, this, [this](const QModelIndex &index) { Q_EMIT lineClicked(index.row()); });
}

} // namespace order_intake
