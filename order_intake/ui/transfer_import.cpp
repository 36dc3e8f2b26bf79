#include "order_intake/ui/transfer_import.h"

#include "order_intake/app/handoff_client.h"
#include "order_intake/app/i18n.h"
#include "order_intake/app/kept_claim.h"
#include "order_intake/app/state.h"
#include "order_intake/ui/pickers.h"
#include "order_intake/ui/tips.h"
#include "platform/errors/app_error.h"
#include "platform/errors/format_error.h"
#include "platform/ui/overlay.h"

#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

// Shown over the context while the code is claimed.
class ClaimProgress
{
public:
    explicit ClaimProgress(QWidget *context)
        : m_overlay(new platform::ui::Overlay(context, platform::ui::Overlay::Placement::centre, false))
    {
        m_overlay->setObjectName(u"transferProgress"_s);
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        layout->setContentsMargins(24, 20, 24, 20);
        layout->addWidget(new QLabel(order_intake::tr(u"Μεταφορά παραγγελίας…"_s)));
        auto *bar = new QProgressBar;
        bar->setRange(0, 0);
        bar->setFixedHeight(4);
        bar->setTextVisible(false);
        layout->addWidget(bar);
        m_overlay->setContent(content);
        m_overlay->open();
    }
    ~ClaimProgress()
    {
        if (m_overlay) {
            m_overlay->done(QDialog::Accepted);
            m_overlay->deleteLater();
        }
    }
    ClaimProgress(const ClaimProgress &) = delete;
    ClaimProgress &operator=(const ClaimProgress &) = delete;

private:
    QPointer<platform::ui::Overlay> m_overlay;
};

QString textOf(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

// The claim of the code, with its progress shown while it runs.
QCoro::Task<QJsonObject> claimShown(QWidget *context, AppState &state, QString code)
{
    const ClaimProgress progress(context);
    co_return co_await claimKept(state, std::move(code));
}

QCoro::Task<bool> confirmMapping(QWidget *context, QJsonObject customer)
{
    auto *dialog = new platform::ui::Dialog(context, textOf(customer, u"name"_s));
    dialog->setObjectName(u"transferMapping"_s);
    dialog->setText(order_intake::trf(
        u"{0}\n{1}\n\nΕπιλέξτε τον αντίστοιχο υπάρχοντα πελάτη του Tallibo. Δεν δημιουργείται αυτόματα νέα εγγραφή."_s,
        {textOf(customer, u"address"_s), textOf(customer, u"phone"_s)}));
    dialog->addAction(order_intake::tr(u"Ακύρωση"_s), QDialog::Rejected)->setObjectName(u"mapping-cancel"_s);
    dialog->addAction(order_intake::tr(u"Αντιστοίχιση πελάτη"_s), QDialog::Accepted, true)
        ->setObjectName(u"mapping-go"_s);
    const QPointer<platform::ui::Dialog> guard(dialog);
    const int result = co_await dialog->run();
    if (guard)
        guard->deleteLater();
    co_return result == QDialog::Accepted;
}

} // namespace

QString manualTransferProblem(const AppState &state)
{
    if (!state.customers || state.customers->list().isEmpty())
        return order_intake::tr(u"Φορτώστε πρώτα το αρχείο πελατών της επιχείρησής σας."_s);
    return {};
}

QCoro::Task<std::optional<QString>> importProspiraCode(QWidget *context, AppState &state, QString code,
                                                       TransferOptions options)
{
    const QPointer<QWidget> screen(context);
    const auto goOn = [&screen, &options] { return screen && (!options.stillAllowed || options.stillAllowed()); };
    const bool suite = options.expectedBusinessId.has_value();
    if (!suite) {
        if (const QString problem = manualTransferProblem(state); !problem.isEmpty())
            throw platform::AppError(problem);
    }
    const QJsonObject claim = co_await claimShown(context, state, code);
    if (!goOn())
        co_return std::nullopt;
    const QJsonObject customer = claim.value(u"customer"_s).toObject();
    if (suite) {
        const QJsonValue business = customer.value(u"business_id"_s);
        const QString claimed = business.isString() ? business.toString() : business.toVariant().toString();
        if (claimed != *options.expectedBusinessId)
            throw platform::FormatError(
                order_intake::tr(u"Η επιχείρηση της μεταφοράς δεν αντιστοιχεί στην επιλογή σας."_s));
    }
    const QList<Customer> customers = state.customers ? state.customers->list() : QList<Customer>();
    Customer chosen;
    if (suite) {
        std::optional<QString> remembered;
        try {
            remembered = co_await state.storage.secretOrThrow(u"suite_customer_"_s + *options.expectedBusinessId);
        } catch (const std::exception &) {
            remembered.reset(); // an unreadable mapping counts as none
        }
        if (!goOn())
            co_return std::nullopt;
        chosen = transferredSuiteCustomer(customers, customer, remembered.value_or(QString()));
    } else {
        // The customers file may have gone while the code was claimed.
        if (const QString problem = manualTransferProblem(state); !problem.isEmpty())
            throw platform::AppError(problem);
        const bool mapping = co_await confirmMapping(context, customer);
        if (!mapping || !goOn())
            co_return std::nullopt;
        const std::optional<Customer> picked =
            co_await CustomerPicker::pick(context, customers, {}, u"Όνομα ή κωδικός πελάτη"_s);
        if (!picked || !goOn())
            co_return std::nullopt;
        chosen = *picked;
    }
    const QString id = co_await state.addTessaroOrder(code, claim, chosen);
    co_await forgetClaim(state, code);
    co_return id;
}

QCoro::Task<std::optional<QString>> importProspira(QWidget *context, AppState &state)
{
    if (const QString problem = manualTransferProblem(state); !problem.isEmpty())
        throw platform::AppError(problem);
    const QPointer<QWidget> screen(context);
    auto *dialog = new platform::ui::Dialog(context, u"Corvana Tessaro"_s);
    dialog->setObjectName(u"transferCode"_s);
    dialog->setPreferredWidth(460);
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *instruction =
        new QLabel(order_intake::tr(u"Επικολλήστε τον κωδικό μεταφοράς από την κάρτα επιχείρησης του Prospira."_s));
    instruction->setWordWrap(true);
    layout->addWidget(instruction);
    auto *field = new QPlainTextEdit;
    field->setObjectName(u"transfer-code"_s);
    field->setPlaceholderText(order_intake::tr(u"Κωδικός μεταφοράς"_s));
    field->setAccessibleName(field->placeholderText());
    field->setTabChangesFocus(true);
    field->setFixedHeight(field->fontMetrics().lineSpacing() * 3 + 16);
    layout->addWidget(field);
    dialog->setBody(body);
    dialog->addAction(order_intake::tr(u"Ακύρωση"_s), QDialog::Rejected)->setObjectName(u"transfer-cancel"_s);
    QPushButton *go = dialog->addAction(order_intake::tr(u"Συνέχεια"_s), QDialog::Accepted, true);
    go->setObjectName(u"transfer-go"_s);
    tipped(go->text(), go);
    field->setFocus();
    const QPointer<platform::ui::Dialog> guard(dialog);
    const int result = co_await dialog->run();
    std::optional<QString> code;
    if (guard) {
        if (result == QDialog::Accepted)
            code = field->toPlainText().trimmed();
        guard->deleteLater();
    }
    if (!code || !screen)
        co_return std::nullopt;
    co_return co_await importProspiraCode(context, state, *code, {});
}

} // namespace order_intake
