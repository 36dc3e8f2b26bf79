// The order page's answers to the send actions and the order's header: their
// questions, the VAT number, the delivery calendar and the customer picker.
#include "order_intake/app/i18n.h"
#include "order_intake/ui/order_page/order_page.h"
#include "order_intake/ui/pickers.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/icons.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/overlay.h"
#include "platform/ui/theme.h"
#include "platform/ui/tooltips.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using platform::ui::Dialog;

namespace order_intake {
namespace {

// Overlay results of the answers: past Accepted, so that none is taken for a
// dialog closed otherwise.
constexpr int firstAnswer = QDialog::Accepted + 1;
constexpr int textWidth = 520;

QString questionName(Question::Kind kind)
{
    switch (kind) {
    case Question::Kind::check:
        return u"checkDialog"_s;
    case Question::Kind::duplicate:
        return u"duplicateDialog"_s;
    case Question::Kind::changes:
        return u"changesDialog"_s;
    }
    Q_UNREACHABLE();
    return {};
}

} // namespace

QCoro::Task<int> OrderPage::question(Question question)
{
    auto *dialog = new Dialog(this, question.title);
    dialog->setObjectName(questionName(question.kind));
    auto *body = new QWidget;
    auto *layout = new QHBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    if (question.kind == Question::Kind::duplicate) {
        auto *warning = new QLabel;
        warning->setObjectName(u"warningIcon"_s);
        warning->setPixmap(platform::ui::icon(u"warning_amber"_s, 32, platform::ui::themeOf(this).roles.warning).pixmap(32, 32));
        layout->addWidget(warning, 0, Qt::AlignTop);
    }
    auto *text = new QLabel(question.text);
    text->setObjectName(u"questionText"_s);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setFixedWidth(textWidth);
    layout->addWidget(text);
    layout->addStretch(1);
    dialog->setBody(body);
    dialog->setPreferredWidth(textWidth + 96);
    for (int at = 0; at < question.answers.size(); ++at) {
        const bool main = at + 1 == question.answers.size();
        QPushButton *button = dialog->addAction(question.answers.at(at), firstAnswer + at, main);
        button->setObjectName(u"answer%1"_s.arg(at));
        if (at < question.tips.size() && !question.tips.at(at).isEmpty())
            platform::ui::setTip(button, question.tips.at(at));
        if (main)
            button->setFocus();
    }
    const int result = co_await runOverlay(dialog) - firstAnswer;
    co_return result >= 0 && result < question.answers.size() ? result : -1;
}

QCoro::Task<std::optional<QString>> OrderPage::askVat(QString customer)
{
    auto *dialog = new Dialog(this, order_intake::tr(u"ΑΦΜ πελάτη"_s));
    dialog->setObjectName(u"vatDialog"_s);
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *field = new QLineEdit;
    field->setObjectName(u"vat"_s);
    field->setPlaceholderText(order_intake::tr(u"ΑΦΜ"_s));
    field->setAccessibleName(field->placeholderText());
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    layout->addWidget(field);
    auto *hint = new QLabel(trf(u"Το Pylon βρίσκει τον πελάτη «{0}» από το ΑΦΜ"_s, {customer}));
    hint->setProperty("role", u"caption"_s);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    dialog->setBody(box);
    dialog->setPreferredWidth(420);
    dialog->addAction(order_intake::tr(u"Άκυρο"_s), QDialog::Rejected)->setObjectName(u"cancel"_s);
    dialog->addAction(u"OK"_s, QDialog::Accepted, true)->setObjectName(u"ok"_s);
    connect(field, &QLineEdit::returnPressed, dialog, &QDialog::accept);
    field->setFocus();
    const QPointer<QLineEdit> answer(field);
    if (co_await runOverlay(dialog) != QDialog::Accepted || !answer)
        co_return std::nullopt;
    co_return answer->text();
}

QCoro::Task<std::optional<PickedDate>> OrderPage::pickDate(DeliveryCalendar calendar)
{
    // Only a calendar without a date to lose closes with a click outside.
    auto *dialog = new Dialog(this, order_intake::tr(u"Ημερομηνία παράδοσης"_s), !calendar.hasDate);
    dialog->setObjectName(u"deliveryDialog"_s);
    auto *dates = new platform::ui::DatePicker(calendar.first, calendar.last, calendar.start);
    dates->setObjectName(u"deliveryCalendar"_s);
    connect(dates, &QCalendarWidget::activated, dialog, &QDialog::accept);
    dialog->setBody(dates);
    dialog->setPreferredWidth(380);
    const int cleared = firstAnswer;
    dialog->addAction(order_intake::tr(calendar.hasDate ? u"Χωρίς ημερομηνία"_s : u"Άκυρο"_s), cleared)
        ->setObjectName(u"cancel"_s);
    dialog->addAction(u"OK"_s, QDialog::Accepted, true)->setObjectName(u"ok"_s);
    dates->setFocus();
    const QPointer<QCalendarWidget> picked(dates);
    const int result = co_await runOverlay(dialog);
    if (result == cleared)
        co_return PickedDate();
    if (result != QDialog::Accepted || !picked)
        co_return std::nullopt;
    co_return PickedDate(picked->selectedDate());
}

QCoro::Task<std::optional<Customer>> OrderPage::pickCustomer(QList<Customer> customers)
{
    // Named, not temporaries of the awaited call: g++ 12 destroys those twice.
    const CustomerPicker::Subtitle codes;
    const QString hint = order_intake::tr(u"Όνομα ή κωδικός πελάτη"_s);
    const std::optional<Customer> chosen = co_await CustomerPicker::pick(this, std::move(customers), codes, hint);
    co_return chosen;
}

void OrderPage::toast(QString text)
{
    platform::ui::MessageBar::show(this, text);
}

} // namespace order_intake
