#include "order_intake/ui/desktop/desktop_home.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/order.h"
#include "order_intake/app/state.h"
#include "order_intake/app/update.h"
#include "order_intake/models/day_figures.h"
#include "order_intake/models/mail_filter_model.h"
#include "order_intake/models/mail_list_model.h"
#include "order_intake/ui/common.h"
#include "order_intake/ui/desktop/mail_list.h"
#include "order_intake/ui/desktop/sidebar.h"
#include "order_intake/ui/modern.h"
#include "order_intake/ui/order_page/order_page.h"
#include "order_intake/ui/tips.h"
#include "platform/ui/chips.h"
#include "platform/ui/durations.h"
#include "platform/ui/fonts.h"
#include "platform/ui/icons.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/overlay.h"
#include "platform/ui/screen_context.h"
#include "platform/ui/theme.h"
#include "platform/ui/tooltips.h"
#include "platform/ui/text_style.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

QString daysText(int days)
{
    return QString::number(days) + u' ' + order_intake::tr(days == 1 ? u"ημέρα"_s : u"ημέρες"_s);
}

// Lays its widgets out left to right, at their preferred sizes, and wraps
// onto further lines when the width runs out.
class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(QWidget *parent, int spacing)
        : QLayout(parent)
        , m_spacing(spacing)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ~FlowLayout() override
    {
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override
    {
        QSize size;
        for (const QLayoutItem *item : m_items)
            size = size.expandedTo(item->minimumSize());
        return size;
    }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        place(rect, true);
    }

private:
    // The height the items take in the rectangle's width; moves them there when asked.
    // Items are centred on their line.
    int place(const QRect &rect, bool move) const
    {
        int y = rect.y();
        qsizetype first = 0;
        while (first < m_items.size()) {
            // The items of this line and its height.
            int x = rect.x();
            int line = 0;
            qsizetype end = first;
            for (; end < m_items.size(); ++end) {
                const QSize hint = m_items.at(end)->sizeHint();
                if (end > first && x + hint.width() > rect.right() + 1)
                    break;
                x += hint.width() + m_spacing;
                line = std::max(line, hint.height());
            }
            x = rect.x();
            for (qsizetype i = first; move && i < end; ++i) {
                const QSize hint = m_items.at(i)->sizeHint();
                m_items.at(i)->setGeometry(QRect(QPoint(x, y + (line - hint.height()) / 2), hint));
                x += hint.width() + m_spacing;
            }
            y += line + (end < m_items.size() ? m_spacing : 0);
            first = end;
        }
        return y - rect.y();
    }

    QList<QLayoutItem *> m_items;
    int m_spacing;
};

// The four figures in one row from 1000 pixels on, else two rows of two.
class FiguresRow : public QWidget
{
public:
    explicit FiguresRow(const std::array<KpiCard *, 4> &cards)
        : m_cards(cards)
        , m_grid(new QGridLayout(this))
    {
        setObjectName(u"figures"_s);
        m_grid->setContentsMargins(0, 0, 0, 0);
        m_grid->setHorizontalSpacing(12);
        m_grid->setVerticalSpacing(10);
        place(4);
    }

    int perRow() const { return m_perRow; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        place(width() >= 1000 ? 4 : 2);
    }

private:
    void place(int perRow)
    {
        if (perRow == m_perRow)
            return;
        m_perRow = perRow;
        for (KpiCard *card : m_cards)
            m_grid->removeWidget(card);
        for (int i = 0; i < 4; ++i)
            m_grid->addWidget(m_cards[i], i / perRow, i % perRow);
        for (int column = 0; column < 4; ++column)
            m_grid->setColumnStretch(column, column < perRow ? 1 : 0);
    }

    std::array<KpiCard *, 4> m_cards;
    QGridLayout *m_grid;
    int m_perRow = 0;
};

// The drag handle between the list and the order: reports horizontal moves.
class SplitHandle : public QWidget
{
public:
    explicit SplitHandle(std::function<void(int dx)> moved)
        : m_moved(std::move(moved))
    {
        setObjectName(u"splitHandle"_s);
        setFixedWidth(14);
        setCursor(Qt::SplitHCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override { m_from = event->globalPosition().x(); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        const double x = event->globalPosition().x();
        const int dx = int(x - m_from);
        m_from = x;
        if (dx != 0)
            m_moved(dx);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(platform::ui::themeOf(this).line);
        painter.drawRoundedRect(QRectF(width() / 2.0 - 2, height() / 2.0 - 18, 4, 36), 2, 2);
    }

private:
    std::function<void(int)> m_moved;
    double m_from = 0;
};

// The right pane without an order: the faint logo behind the start text and
// the settings button (no catalogue) or the hint to choose an item.
class EmptyPane : public QFrame
{
public:
    explicit EmptyPane(std::function<void()> openSettings)
        : m_text(new QLabel)
        , m_settings(new QPushButton)
    {
        setObjectName(u"emptyPane"_s);
        setProperty("card", true);
        m_text->setObjectName(u"emptyText"_s);
        m_text->setAlignment(Qt::AlignCenter);
        m_text->setWordWrap(true);
        m_text->setMinimumWidth(0);
        m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_settings->setObjectName(u"emptySettings"_s);
        m_settings->setProperty("kind", u"filled"_s);
        QObject::connect(m_settings, &QPushButton::clicked, this, std::move(openSettings));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->addStretch(7);
        layout->addWidget(m_text);
        layout->addWidget(m_settings, 0, Qt::AlignHCenter);
        layout->addStretch(1);
    }

    void sync(bool catalogue, bool watermark, const std::optional<QByteArray> &logo)
    {
        const platform::ui::Theme theme = platform::ui::themeOf(this);
        m_settings->setVisible(!catalogue);
        if (!catalogue) {
            m_text->setText(order_intake::tr(
                u"Ξεκινήστε: ορίστε τον κατάλογο ειδών του ERP και τον λογαριασμό email σας"_s));
            m_text->setFont(platform::ui::uiFont(16));
            platform::ui::setInk(m_text, platform::ui::Ink::muted);
            m_settings->setText(order_intake::tr(u"Ρυθμίσεις"_s));
            m_settings->setIcon(platform::ui::icon(u"settings"_s, 18, theme.scheme.onPrimary));
        } else {
            m_text->setText(
                order_intake::tr(u"Διαλέξτε ένα email από τα αριστερά\nή «Νέα παραγγελία» για φωτογραφία ή μήνυμα Viber"_s));
            m_text->setFont(platform::ui::uiFont(14));
            platform::ui::setInk(m_text, platform::ui::Ink::faint);
        }
        m_watermark = watermark;
        m_logo = logo ? QImage::fromData(*logo) : QImage();
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QFrame::paintEvent(event);
        if (!m_watermark)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(platform::ui::themeOf(this).dark ? 0.10 : 0.08);
        const QRectF box(width() / 2.0 - 180, height() / 2.0 - 150, 360, 300);
        if (m_logo.isNull()) {
            paintBrand(painter, box, platform::ui::themeOf(this).roles);
            return;
        }
        const QImage scaled = m_logo.scaled(360, 300, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter.drawImage(QPointF(width() / 2.0 - scaled.width() / 2.0, height() / 2.0 - scaled.height() / 2.0),
                          scaled);
    }

private:
    QLabel *m_text;
    QPushButton *m_settings;
    bool m_watermark = true;
    QImage m_logo;
};

QCoro::Task<std::optional<QString>> chooseSystemFile(QWidget *context)
{
    const QString filter = order_intake::tr(u"Φωτογραφία ή PDF"_s)
                           + u" (*.jpg *.jpeg *.png *.webp *.gif *.bmp *.tif *.tiff *.pdf)"_s;
    const QString path = QFileDialog::getOpenFileName(context, QString(), QString(), filter);
    if (path.isEmpty())
        co_return std::nullopt;
    co_return path;
}

} // namespace

DesktopSeams DesktopSeams::system()
{
    DesktopSeams seams;
    seams.chooseFile = chooseSystemFile;
    seams.clipboardText = [] { return QGuiApplication::clipboard()->text(); };
    seams.alert = [] { QApplication::beep(); };
    return seams;
}

int listColumnWidth(int areaWidth, double wanted)
{
    const int limit = std::clamp(areaWidth - 640, 300, 900);
    return int(std::clamp(wanted, 300.0, double(limit)));
}

QString orderStatusText(qsizetype rows, qsizetype toCheck, qsizetype redLines)
{
    const QString check = toCheck == 0 ? QString()
                                       : order_intake::trn(toCheck, u" — {0} θέλει έλεγχο (κίτρινο)"_s,
                                                           u" — {0} θέλουν έλεγχο (κίτρινα)"_s,
                                                           {QString::number(toCheck)});
    const QString red =
        redLines == 0 ? QString()
                      : order_intake::trn(redLines, u" — {0} γραμμή του email δεν πέρασε (κόκκινη)"_s,
                                          u" — {0} γραμμές του email δεν πέρασαν (κόκκινες)"_s,
                                          {QString::number(redLines)});
    return order_intake::trn(rows, u"{0} είδος βρέθηκε{1}{2}"_s, u"{0} είδη βρέθηκαν{1}{2}"_s,
                             {QString::number(rows), check, red});
}

DesktopHome::DesktopHome(AppState &state, DesktopSeams seams, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_seams(std::move(seams))
    , m_mails(std::make_unique<MailListModel>(state))
    , m_filter(std::make_unique<MailFilterModel>(*m_mails))
    , m_dayFigures(std::make_unique<DayFiguresLoader>(state))
{
    setObjectName(u"desktopHome"_s);
    m_filter->setOnlyOrders(state.settings.onlyOrders);
    build();

    QObject::connect(&state, &AppState::changed, this, &DesktopHome::sync);
    // Another language builds the window anew; the selection, the search and the list width stay.
    QObject::connect(&OrderI18n::instance(), &OrderI18n::changed, this, [this] {
        build();
        showPage();
        sync();
    });
    QObject::connect(m_dayFigures.get(), &DayFiguresLoader::changed, this, &DesktopHome::syncFigures);
    m_poll.setInterval(pollEvery);
    QObject::connect(&m_poll, &QTimer::timeout, this, &DesktopHome::poll);
    m_poll.start();
    m_daysTimer.setSingleShot(true);
    QObject::connect(&m_daysTimer, &QTimer::timeout, this, [this] { m_screen.run(saveDays()); });
    sync();
}

DesktopHome::~DesktopHome()
{
    m_screen.close();
    QObject::disconnect(&m_state, nullptr, this, nullptr);
    // The page goes before the models it may still notify through the state.
    delete m_page;
}

void DesktopHome::build()
{
    const QString search = m_search ? m_search->text() : QString();
    // The page leaves its stack before the stack goes (as on another selection).
    if (m_page) {
        m_right->removeWidget(m_page);
        m_page->deleteLater();
    }
    // The old widgets may be running the call that changed the language.
    for (QObject *old : std::initializer_list<QObject *>{m_content, m_sidebar, m_newOrderMenu, m_helpMenu}) {
        if (auto *widget = qobject_cast<QWidget *>(old)) {
            widget->hide();
            widget->deleteLater();
        }
    }
    m_page.clear();
    m_content = new QWidget(this);
    m_content->setObjectName(u"content"_s);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(20, 14, 20, 6);
    column->setSpacing(12);
    column->addWidget(buildTopBar());
    column->addWidget(buildFigures());
    column->addWidget(buildSplit(), 1);
    column->addWidget(buildStatusBar());
    buildSidebar();
    m_search->setText(search);
    m_content->show();
    m_sidebar->show();
}

QWidget *DesktopHome::buildTopBar()
{
    auto *bar = new QWidget;
    bar->setObjectName(u"topBar"_s);
    auto *row = new FlowLayout(bar, 12);

    auto *titleBlock = new QWidget;
    titleBlock->setFixedWidth(240);
    auto *titleColumn = new QVBoxLayout(titleBlock);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(0);
    auto *title = new QLabel(order_intake::tr(u"Παραγγελίες"_s));
    title->setObjectName(u"title"_s);
    platform::ui::setTextStyle(title, platform::ui::TextSize::hero, platform::ui::TextWeight::heavy);
    m_titleLine = new QLabel;
    m_titleLine->setObjectName(u"titleLine"_s);
    m_titleLine->setProperty("role", u"caption"_s);
    m_titleLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleColumn->addWidget(title);
    titleColumn->addWidget(m_titleLine);
    row->addWidget(titleBlock);

    m_search = new QLineEdit;
    m_search->setObjectName(u"search"_s);
    m_search->setFixedWidth(280);
    m_search->setPlaceholderText(order_intake::tr(u"Αναζήτηση πελάτη, email ή θέματος"_s));
    m_searchIcon = m_search->addAction(QIcon(), QLineEdit::LeadingPosition);
    QAction *clear = m_search->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_clearSearch = clear;
    clear->setObjectName(u"clearSearch"_s);
    clear->setToolTip(order_intake::tr(u"Καθαρισμός αναζήτησης"_s));
    clear->setVisible(false);
    QObject::connect(clear, &QAction::triggered, m_search, &QLineEdit::clear);
    QObject::connect(m_search, &QLineEdit::textChanged, this, [this, clear](const QString &text) {
        clear->setVisible(!text.isEmpty());
        m_filter->setSearch(text);
        m_list->sync();
    });
    row->addWidget(m_search);

    m_days = new QToolButton;
    m_days->setObjectName(u"days"_s);
    m_days->setPopupMode(QToolButton::InstantPopup);
    m_days->setProperty("kind", u"outlined"_s);
    m_days->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_days->setLayoutDirection(Qt::RightToLeft);
    platform::ui::setTip(m_days, order_intake::tr(u"Από πόσες ημέρες πίσω διαβάζονται τα email."_s));
    auto *daysMenu = new QMenu(m_days);
    daysMenu->setObjectName(u"daysMenu"_s);
    for (const int days : dayChoices) {
        QAction *choice = daysMenu->addAction(daysText(days));
        choice->setCheckable(true);
        choice->setData(days);
        QObject::connect(choice, &QAction::triggered, this, [this, days] { setDays(days); });
    }
    m_days->setMenu(daysMenu);
    row->addWidget(m_days);

    auto *chip = new platform::ui::Chip(order_intake::tr(u"Μόνο παραγγελίες"_s));
    chip->setObjectName(u"onlyOrders"_s);
    chip->setCheckable(true);
    platform::ui::setTip(chip, order_intake::tr(u"Κρύβει τα email που δεν είναι παραγγελίες (π.χ. newsletter)."_s));
    QObject::connect(chip, &QAbstractButton::toggled, this, [this](bool only) {
        if (m_state.settings.onlyOrders == only)
            return;
        m_state.settings.onlyOrders = only;
        m_screen.run(m_state.saveSettings());
    });
    m_onlyOrders = chip;
    row->addWidget(chip);

    m_refresh = new QPushButton(order_intake::tr(u"Ανανέωση"_s));
    m_refresh->setObjectName(u"refresh"_s);
    tipped(m_refresh->text(), m_refresh);
    QObject::connect(m_refresh, &QPushButton::clicked, this, [this] { m_screen.run(refresh()); });
    row->addWidget(m_refresh);
    return bar;
}

QWidget *DesktopHome::buildFigures()
{
    struct Figure
    {
        const char16_t *icon, *label, *tip;
        QColor colour;
    };
    const platform::ui::Roles::Figures accents = platform::ui::themeOf(this).roles.figures;
    const Figure figures[] = {
        {u"mark_email_unread", u"προς αποστολή", u"Παραγγελίες στη λίστα που δεν έχουν σταλεί ακόμα.", accents.waiting},
        {u"task_alt", u"στάλθηκαν σήμερα", u"Παραγγελίες που έφυγαν σήμερα (Excel, email, Pylon).", accents.done},
        {u"rule", u"γραμμές θέλουν έλεγχο", u"Κίτρινες γραμμές στην ανοιχτή παραγγελία.", accents.check},
        {u"bolt", u"αυτόματη αναγνώριση (30 ημέρες)",
         u"Πόσες γραμμές αναγνωρίστηκαν χωρίς διόρθωση τις τελευταίες 30 ημέρες.", accents.automatic},
    };
    for (std::size_t i = 0; i < m_figures.size(); ++i) {
        const Figure &figure = figures[i];
        m_figures[i] = new KpiCard(QString::fromUtf16(figure.icon), u"0"_s,
                                   order_intake::tr(QString::fromUtf16(figure.label)), figure.colour,
                                   order_intake::tr(QString::fromUtf16(figure.tip)));
    }
    m_figuresRow = new FiguresRow(m_figures);
    return m_figuresRow;
}

QWidget *DesktopHome::buildSplit()
{
    auto *split = new QWidget;
    split->setObjectName(u"split"_s);
    auto *row = new QHBoxLayout(split);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_listCard = new QFrame;
    m_listCard->setObjectName(u"listCard"_s);
    m_listCard->setProperty("card", true);
    auto *cardLayout = new QVBoxLayout(m_listCard);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    m_list = new MailListPane(m_state, *m_filter, [this] { return m_selected ? m_selected->id : QString(); });
    cardLayout->addWidget(m_list);
    row->addWidget(m_listCard);
    row->addWidget(new SplitHandle([this](int dx) {
        m_listWidth = listColumnWidth(width() - m_content->x(), m_listWidth) + dx;
        layoutSplit();
    }));
    m_right = new QStackedWidget;
    m_right->setObjectName(u"rightPane"_s);
    m_empty = new EmptyPane([this] { m_screen.run(go(Screen::settings)); });
    m_right->addWidget(m_empty);
    row->addWidget(m_right, 1);

    QListView *view = m_list->view();
    view->installEventFilter(this);
    QObject::connect(view, &QListView::clicked, this, [this](const QModelIndex &index) {
        select(m_mails->header(m_filter->mapToSource(index).row()));
    });
    QObject::connect(view, &QListView::customContextMenuRequested, this, [this, view](const QPoint &at) {
        const QModelIndex index = view->indexAt(at);
        if (index.isValid())
            rowMenu(m_mails->header(m_filter->mapToSource(index).row()), view->viewport()->mapToGlobal(at));
    });
    return split;
}

QWidget *DesktopHome::buildStatusBar()
{
    auto *bar = new QWidget;
    bar->setObjectName(u"statusBar"_s);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 4, 0);
    m_statusLeft = new QLabel;
    m_statusLeft->setObjectName(u"statusLeft"_s);
    m_statusLeft->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_statusRight = new QLabel;
    m_statusRight->setObjectName(u"statusRight"_s);
    m_statusRight->setProperty("role", u"caption"_s);
    row->addWidget(m_statusLeft, 1);
    row->addWidget(m_statusRight);
    return bar;
}

QMenu *DesktopHome::buildMenu(const QString &name,
                              const QList<std::tuple<QString, QString, QString, std::function<void()>>> &entries)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(name);
    menu->setToolTipsVisible(true);
    menu->setMinimumWidth(260);
    menu->setMaximumWidth(480);
    menu->setProperty("touch", u"icons"_s);
    const QColor ink = platform::ui::themeOf(this).scheme.onSurfaceVariant;
    for (const auto &[key, icon, label, action] : entries) {
        QAction *item = menu->addAction(platform::ui::icon(icon, 18, ink), order_intake::tr(label));
        item->setObjectName(key);
        item->setToolTip(tipFor(item->text()));
        QObject::connect(item, &QAction::triggered, this, action);
    }
    return menu;
}

void DesktopHome::buildSidebar()
{
    m_sidebar = new Sidebar(this);
    const auto add = [this](const QString &name, const QString &icon, const QString &label, const QString &tip,
                            std::function<void(SideEntry *)> action, bool bottom = false) {
        const QString shown = order_intake::tr(label);
        SideEntry *entry =
            m_sidebar->addEntry(icon, shown, tip.isEmpty() ? tipFor(shown) : order_intake::tr(tip), bottom);
        entry->setObjectName(name);
        if (action)
            QObject::connect(entry, &QAbstractButton::clicked, this, [entry, action] { action(entry); });
        return entry;
    };
    add(u"orders"_s, u"inbox"_s, u"Παραγγελίες"_s, u"Τα email και οι σαρώσεις με παραγγελίες."_s, {})
        ->setSelected(true);
    add(u"newOrder"_s, u"add_circle_outline"_s, u"Νέα παραγγελία"_s,
        u"Παραγγελία χωρίς email: σαρωτής, φωτογραφία, PDF ή κείμενο από Viber."_s,
        [this](SideEntry *entry) { openMenu(m_newOrderMenu, entry); });
    add(u"statistics"_s, u"insights"_s, u"Στατιστικά"_s, {},
        [this](SideEntry *) { m_screen.run(go(Screen::statistics)); });
    add(u"pickingList"_s, u"checklist"_s, u"Λίστα συλλογής"_s, {},
        [this](SideEntry *) { m_screen.run(go(Screen::pickingList)); });
    SideEntry *ai = add(u"assistant"_s, u"auto_awesome"_s, u"Βοηθός AI"_s, {},
                        [this](SideEntry *) { m_screen.run(assistant()); });
    ai->setLook(ai->icon(), ai->label(), tipFor(order_intake::tr(u"Βοηθός"_s)));
    add(u"settings"_s, u"settings"_s, u"Ρυθμίσεις"_s, {},
        [this](SideEntry *) { m_screen.run(go(Screen::settings)); });
    add(u"help"_s, u"help_outline"_s, u"Βοήθεια"_s,
        u"Βοηθός εφαρμογής, απομακρυσμένη βοήθεια, αναφορά προβλήματος, ενημερώσεις."_s,
        [this](SideEntry *entry) { openMenu(m_helpMenu, entry); });
    add(u"update"_s, u"system_update"_s, u"Νέα έκδοση {0}"_s, {},
        [this](SideEntry *) { m_screen.run(go(Screen::update)); }, true);
    add(u"theme"_s, u"dark_mode"_s, u"Σκούρο θέμα"_s, u"Αλλάζει ανάμεσα σε ανοιχτό και σκούρο θέμα."_s,
        [this](SideEntry *) { toggleTheme(); }, true);
    QObject::connect(m_sidebar, &Sidebar::pinToggled, this, [this] {
        m_state.settings.sidePinned = !m_state.settings.sidePinned;
        m_screen.run(m_state.saveSettings());
        sync();
    });

    const auto later = [this](QCoro::Task<> (DesktopHome::*action)()) {
        return [this, action] { m_screen.run((this->*action)()); };
    };
    m_newOrderMenu = buildMenu(
        u"newOrderMenu"_s,
        {{u"transferCode"_s, u"link"_s, u"Από Prospira…"_s, later(&DesktopHome::fromTransferCode)},
         {u"repeat"_s, u"replay"_s, u"Ξανά την προηγούμενη…"_s, later(&DesktopHome::repeatOrder)},
         {u"scanner"_s, u"scanner"_s, u"Από σαρωτή…"_s, later(&DesktopHome::fromScanner)},
         {u"file"_s, u"image"_s, u"Από αρχείο (φωτογραφία ή PDF)…"_s, later(&DesktopHome::fromFile)},
         {u"paste"_s, u"content_paste"_s, u"Επικόλληση παραγγελίας (Viber, WhatsApp…)"_s,
          later(&DesktopHome::pasteOrder)},
         {u"deleteScan"_s, u"delete_outline"_s, u"Διαγραφή επιλεγμένης σάρωσης"_s,
          [this] { m_screen.run(deleteScan()); }}});
    m_helpMenu = buildMenu(
        u"helpMenu"_s,
        {{u"appHelp"_s, u"help_outline"_s, u"Βοηθός εφαρμογής (ερωτήσεις)…"_s,
          [this] { m_screen.run(go(Screen::help)); }},
         {u"remoteHelp"_s, u"support_agent"_s, u"Ζητήστε βοήθεια (απομακρυσμένα)…"_s, later(&DesktopHome::remoteHelp)},
         {u"report"_s, u"bug_report"_s, u"Αναφορά προβλήματος…"_s, later(&DesktopHome::reportProblem)},
         {u"aiLog"_s, u"shield"_s, u"Τι στάλθηκε στο AI"_s, [this] { m_screen.run(go(Screen::aiLog)); }},
         {u"updateCheck"_s, u"update"_s, u"Έλεγχος για ενημερώσεις…"_s,
          [this] { m_screen.run(go(Screen::updateCheck)); }},
         {u"about"_s, u"info_outline"_s, u"Σχετικά με το Tallibo"_s, later(&DesktopHome::about)}});
}

SideEntry *DesktopHome::entry(const QString &name) const
{
    return m_sidebar->findChild<SideEntry *>(name);
}

QList<KpiCard *> DesktopHome::figures() const
{
    return {m_figures.begin(), m_figures.end()};
}

QList<MailHeader> DesktopHome::visible() const
{
    QList<MailHeader> shown;
    for (int row = 0; row < m_filter->rowCount(); ++row)
        shown.append(m_mails->header(m_filter->mapToSource(m_filter->index(row, 0)).row()));
    return shown;
}

void DesktopHome::sync()
{
    const Settings &settings = m_state.settings;
    // The selected item was deleted or fell out of the days.
    if (m_selected) {
        bool listed = false;
        for (int row = 0; row < m_mails->rowCount() && !listed; ++row)
            listed = m_mails->header(row).id == m_selected->id;
        if (!listed)
            clearSelection();
    }
    m_filter->setOnlyOrders(settings.onlyOrders);

    m_sidebar->setPinned(settings.sidePinned);
    m_sidebar->setHeader(settings.companyName, m_state.logo, QString(appVersion));
    entry(u"orders"_s)->setBadge(m_filter->waitingOrders(m_state.sent));
    SideEntry *update = entry(u"update"_s);
    update->setVisible(m_state.update.has_value());
    if (m_state.update)
        update->setLook(u"system_update"_s, order_intake::trf(u"Νέα έκδοση {0}"_s, {m_state.update->version}),
                        tipFor(order_intake::tr(u"Ενημέρωση"_s)));
    restyle();
    const bool dark = platform::ui::themeOf(this).dark;
    SideEntry *theme = entry(u"theme"_s);
    theme->setLook(dark ? u"light_mode"_s : u"dark_mode"_s,
                   order_intake::tr(dark ? u"Ανοιχτό θέμα"_s : u"Σκούρο θέμα"_s),
                   order_intake::tr(u"Αλλάζει ανάμεσα σε ανοιχτό και σκούρο θέμα."_s));

    QStringList line{m_state.source ? m_state.source->label() : QString()};
    if (m_state.lastRefresh)
        line.append(order_intake::trf(u"ανανέωση {0}"_s, {hhmm(*m_state.lastRefresh)}));
    if (m_state.newMails > 0)
        line.append(QString::number(m_state.newMails) + u' '
                    + order_intake::tr(m_state.newMails == 1 ? u"νέο"_s : u"νέα"_s));
    m_titleLine->setText(line.join(u" · "_s));
    m_days->setText(daysText(settings.days));
    for (QAction *choice : m_days->menu()->actions())
        choice->setChecked(choice->data().toInt() == settings.days);
    {
        const QSignalBlocker quiet(m_onlyOrders);
        m_onlyOrders->setChecked(settings.onlyOrders);
    }
    m_refresh->setEnabled(!m_state.busy);
    m_list->sync();
    static_cast<EmptyPane *>(m_empty)->sync(m_state.catalog.has_value(), settings.logoWatermark, m_state.logo);
    syncFigures();
    syncStatus();
    placeChildren();
}

void DesktopHome::restyle()
{
    const platform::ui::Scheme scheme = platform::ui::themeOf(this).scheme;
    m_searchIcon->setIcon(platform::ui::icon(u"search"_s, 18, scheme.onSurfaceVariant));
    m_clearSearch->setIcon(platform::ui::icon(u"clear"_s, 18, scheme.onSurfaceVariant));
    m_days->setIcon(platform::ui::icon(u"arrow_drop_down"_s, 18, scheme.onSurfaceVariant));
    m_refresh->setIcon(platform::ui::icon(u"refresh"_s, 18, scheme.primary));
}

void DesktopHome::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The theme arrives with the window the home is placed in, and with every switch.
    if (m_sidebar && (event->type() == QEvent::ParentChange || event->type() == QEvent::StyleChange))
        sync();
}

void DesktopHome::syncFigures()
{
    const std::shared_ptr<Order> &open = m_state.openOrder;
    const DayFigures &day = m_dayFigures->figures();
    m_figures[0]->setValue(QString::number(m_filter->waitingOrders(m_state.sent)));
    m_figures[1]->setValue(QString::number(day.sentToday));
    m_figures[2]->setValue(QString::number(open ? open->toCheck() : 0));
    m_figures[3]->setValue(recognitionText(day.recognition));
}

void DesktopHome::syncStatus()
{
    const std::shared_ptr<Order> &open = m_state.openOrder;
    QString text = m_status;
    bool warn = false;
    if (text.isEmpty() && !open) {
        if (m_state.busy)
            text = order_intake::tr(u"Ανάγνωση email…"_s);
    } else if (text.isEmpty()) {
        const qsizetype red = m_page ? m_page->controller().missLines().size() : 0;
        text = orderStatusText(open->rows.size(), open->toCheck(), red);
        warn = open->toCheck() > 0 || red > 0;
    }
    platform::ui::setInk(m_statusLeft, warn ? platform::ui::Ink::check : platform::ui::Ink::muted);
    m_statusLeft->setToolTip(text);
    m_statusLeft->setText(m_statusLeft->fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, m_statusLeft->width())));
    m_statusLeft->setProperty("fullText", text);
    m_statusRight->setText(m_state.catalog ? QString::number(m_state.catalog->items().size()) + u' '
                                                 + order_intake::tr(u"είδη στον κατάλογο"_s)
                                           : QString());
}

void DesktopHome::placeChildren()
{
    const int inset = m_sidebar->pinned() ? Sidebar::openWidth : Sidebar::closedWidth;
    m_content->setGeometry(inset, 0, std::max(0, width() - inset), height());
    m_sidebar->resize(m_sidebar->width(), height());
    m_sidebar->raise();
    layoutSplit();
}

void DesktopHome::layoutSplit()
{
    const int w = listColumnWidth(width() - m_content->x(), m_listWidth);
    m_listCard->setFixedWidth(w - 14);
}

void DesktopHome::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChildren();
    syncStatus();
}

void DesktopHome::select(MailHeader header)
{
    m_selected = header;
    m_status.clear();
    showPage();
    syncStatus();
    QListView *view = m_list->view();
    view->setFocus();
    for (int row = 0; row < m_filter->rowCount(); ++row) {
        const QModelIndex index = m_filter->index(row, 0);
        if (m_mails->header(m_filter->mapToSource(index).row()).id == header.id) {
            view->scrollTo(index);
            break;
        }
    }
    view->viewport()->update();
}

void DesktopHome::selectId(const std::optional<QString> &id)
{
    if (!id)
        return;
    for (const MailHeader &header : m_state.allMails()) {
        if (header.id == *id) {
            select(header);
            return;
        }
    }
}

void DesktopHome::clearSelection()
{
    m_selected.reset();
    showPage();
    syncStatus();
    m_list->view()->viewport()->update();
}

void DesktopHome::showPage()
{
    // The page is the selected item's: another item gets a page of its own.
    if (m_page && m_selected && m_page->property("mailId").toString() == m_selected->id)
        return;
    if (m_page) {
        m_right->removeWidget(m_page);
        m_page->deleteLater();
        m_page.clear();
    }
    if (!m_selected) {
        m_right->setCurrentWidget(m_empty);
        return;
    }
    OrderPage::Hooks hooks;
    const QPointer<DesktopHome> self(this);
    hooks.onClose = [self] {
        if (self)
            self->clearSelection();
    };
    hooks.onStatus = [self](const QString &text) {
        if (!self)
            return;
        self->m_status = text;
        self->syncStatus();
    };
    m_page = new OrderPage(m_state, *m_selected, {}, std::move(hooks), false);
    m_page->setProperty("mailId", m_selected->id);
    QObject::connect(&m_page->controller(), &OrderPageController::changed, this, [this] {
        syncStatus();
        syncFigures();
    });
    m_right->addWidget(m_page);
    m_right->setCurrentWidget(m_page);
}

bool DesktopHome::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->view() && event->type() == QEvent::KeyPress)
        return listKey(static_cast<QKeyEvent *>(event)->key());
    return QWidget::eventFilter(watched, event);
}

bool DesktopHome::listKey(int key)
{
    const QList<MailHeader> shown = visible();
    qsizetype at = -1;
    for (qsizetype i = 0; m_selected && i < shown.size(); ++i) {
        if (shown.at(i).id == m_selected->id)
            at = i;
    }
    if (key == Qt::Key_Down && at + 1 < shown.size()) {
        select(shown.at(at + 1));
        return true;
    }
    if (key == Qt::Key_Up && at >= 1) {
        select(shown.at(at - 1));
        return true;
    }
    if (key == Qt::Key_Delete && m_selected && AppState::isScan(m_selected->id)) {
        m_screen.run(deleteScan());
        return true;
    }
    return false;
}

QMenu *DesktopHome::rowMenu(MailHeader header, QPoint at)
{
    select(header);
    auto *menu = new QMenu(this);
    menu->setObjectName(u"rowMenu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setProperty("touch", u"true"_s);
    if (AppState::isScan(header.id)) {
        QAction *remove = menu->addAction(u"🗑  "_s + order_intake::tr(u"Διαγραφή σάρωσης"_s));
        remove->setObjectName(u"deleteScan"_s);
        QObject::connect(remove, &QAction::triggered, this, [this, header] { m_screen.run(deleteScan(header)); });
    }
    QAction *again = menu->addAction(u"⟳  "_s + order_intake::tr(u"Ανανέωση email"_s));
    again->setObjectName(u"refresh"_s);
    QObject::connect(again, &QAction::triggered, this, [this] { m_screen.run(refreshQuietly()); });
    menu->popup(at);
    return menu;
}

void DesktopHome::openMenu(QMenu *menu, QWidget *anchor)
{
    menu->popup(anchor->mapToGlobal(QPoint(anchor->width() + 6, 0)));
}

void DesktopHome::setDays(int days)
{
    m_state.settings.days = days;
    m_state.touch(AppState::Area::settings);
    m_daysTimer.start(platform::ui::Durations::of(daysPause));
}

void DesktopHome::poll()
{
    // Past midnight today's figure starts again.
    if (m_dayFigures->stale())
        m_dayFigures->reload();
    if (m_state.busy || !isVisible())
        return;
    m_screen.run(refresh());
}

QCoro::Task<> DesktopHome::refresh()
{
    return refreshWith(true);
}

QCoro::Task<> DesktopHome::refreshQuietly()
{
    return refreshWith(false);
}

QCoro::Task<> DesktopHome::refreshWith(bool sound)
{
    // A refresh started meanwhile shows its own result: this one's newness is not news.
    return m_screen.latest<void>(u"refresh"_s, m_state.refresh(), [this, sound] {
        if (sound && m_state.newMails > 0 && m_seams.alert)
            m_seams.alert();
    });
}

QCoro::Task<> DesktopHome::saveDays()
{
    co_await m_screen.alive(m_state.saveSettings());
    co_await refreshQuietly();
}

QCoro::Task<> DesktopHome::info(QString title, QString text)
{
    co_await platform::ui::showInfo(this, title, text, u"OK"_s);
}

QCoro::Task<QVariant> DesktopHome::openScreen(Screen screen, QString argument)
{
    const QPointer<DesktopHome> self(this);
    ScreenRequest request{this, &m_state, std::move(argument),
                          [self](const MailHeader &header) {
                              if (self)
                                  self->select(header);
                          },
                          std::nullopt};
    QVariant result = co_await ScreenRegistry::instance().open(screen, std::move(request));
    co_return result;
}

QCoro::Task<> DesktopHome::go(Screen screen, QString argument)
{
    co_await openScreen(screen, std::move(argument));
}

void DesktopHome::toggleTheme()
{
    m_state.settings.theme = platform::ui::themeOf(this).dark ? u"light"_s : u"dark"_s;
    m_screen.run(m_state.saveSettings());
}

QCoro::Task<> DesktopHome::assistant()
{
    if (m_state.settings.aiAssistant) {
        co_await go(Screen::assistant);
        co_return;
    }
    co_await go(Screen::help, order_intake::tr(u"Ο Βοηθός AI δεν είναι ενεργός (⚙ Ρυθμίσεις → AI). Μέχρι "
                                                       u"τότε απαντώ σε ερωτήσεις για τη χρήση της εφαρμογής."_s));
}

} // namespace order_intake
