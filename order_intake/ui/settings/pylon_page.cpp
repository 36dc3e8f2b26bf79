/*
 * Lays out the settings page for the two ways of reaching Pylon and binds its widgets to the draft
 * in a SettingsForm. Each row is registered with an accessor into the draft, a visibility
 * condition or both, and body->sync() applies them, so switching the mode only edits bridgeMode
 * and the rows follow. Checking, saving and downloading run as actions of the form. Whether a
 * password is already stored is not part of the draft: it is asked for once, after the page is
 * built, and kept in m_passwordStored.
 */
#include "order_intake/ui/settings/pylon_page.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/state.h"
#include "order_intake/ui/settings/pylon_bridge_setup.h"
#include "order_intake/ui/settings/settings_form.h"
#include "order_intake/ui/settings/settings_kit.h"
#include "order_intake/ui/tips.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace order_intake {

using namespace settings_kit;

namespace {

// A field of the page: its Pylon key, label, placeholder, and whether it is
// shown with the bridge.
struct PylonField
{
    QString key;
    QString label;
    QString placeholder;
    bool bridge;
};

const QList<PylonField> &pylonFields()
{
    // The table is built once per process and holds untranslated texts; the constructor passes
    // them through tr(), so the language is not fixed here.
    static const QList<PylonField> fields = {
        {u"pylon_url"_s, u"Διεύθυνση API"_s, u"π.χ. http://server:7024"_s, false},
        {u"pylon_app"_s, u"Εφαρμογή"_s, {}, false},
        {u"pylon_db"_s, u"Βάση (alias)"_s, {}, false},
        {u"pylon_apicode"_s, u"Κωδικός σεναρίου API"_s, {}, false},
        {u"pylon_user"_s, u"Χρήστης API"_s, {}, false},
        {u"pylon_series"_s, u"Σειρά παραστατικού"_s, {}, true},
        {u"pylon_branch"_s, u"Υποκατάστημα πελάτη"_s, {}, true},
        {u"pylon_payment"_s, u"Τρόπος πληρωμής"_s, u"κενό = του πελάτη"_s, true},
        {u"pylon_orders"_s, u"Script παραγγελιών"_s, {}, false},
        {u"pylon_comments"_s, u"Πεδίο σχολίων"_s, u"κενό = χωρίς σχόλια"_s, false},
        {u"pylon_items"_s, u"Script ειδών"_s, {}, false},
        {u"pylon_customers"_s, u"Script πελατών"_s, {}, false},
    };
    return fields;
}

} // namespace

PylonPage::PylonPage(AppState &state, QWidget *parent)
    : platform::ui::Page(parent)
    , m_state(state)
    , m_form(new SettingsForm(state, this))
{
    setObjectName(u"pylonPage"_s);
    const StackedRows stacked;
    FormRows *body = pageForm(this, *m_form, u"Pylon"_s, u"pylon"_s);
    SettingsForm &form = *m_form;
    // The rows keep copies of these conditions and evaluate them after the constructor has
    // returned. What they refer to is the SettingsForm itself, a child of the page, so it is still
    // there.
    const auto api = [&form] { return !form.draft().bridgeMode; };
    const auto bridge = [&form] { return form.draft().bridgeMode; };

    body->add(hint(order_intake::tr(u"Τα στοιχεία βγαίνουν από το Pylon: Οργάνωση → Για Προχωρημένους → Συνδεσιμότητα → API → Παράμετροι. Ο πελάτης βρίσκεται στο Pylon από το ΑΦΜ του (στήλη ΑΦΜ στο Excel πελατών)."_s),
                   false));

    // The way to Pylon: two segments.
    auto *modes = new QWidget;
    auto *modesLayout = new QHBoxLayout(modes);
    modesLayout->setContentsMargins(0, 0, 0, 0);
    modesLayout->setSpacing(0);
    auto *modeGroup = new QButtonGroup(modes);
    const QStringList modeTexts = {u"Connectivity API"_s, order_intake::tr(u"Σενάρια βάσης"_s)};
    for (int i = 0; i < modeTexts.size(); ++i) {
        QPushButton *segment = button(modeTexts.at(i), u"segment"_s);
        segment->setObjectName(i == 0 ? u"pylon-mode-api"_s : u"pylon-mode-bridge"_s);
        segment->setCheckable(true);
        modeGroup->addButton(segment, i);
        modesLayout->addWidget(segment, 1);
    }
    // idClicked comes from the user's clicks and not from setChecked(), so the sync step below can
    // show the draft without writing it back. The ids are the loop index: 0 for the API, 1 for the
    // bridge.
    connect(modeGroup, &QButtonGroup::idClicked, this,
            [&form](int id) { form.edit([id](SettingsDraft &d) { d.bridgeMode = id == 1; }); });
    body->onSync([&form, modeGroup] { modeGroup->button(form.draft().bridgeMode ? 1 : 0)->setChecked(true); });
    body->add(modes);

    body->add(body->shownWhen(hint(order_intake::tr(u"Η παραγγελία πηγαίνει στη βάση της Corvana για την εταιρεία σας και το Pylon τη διαβάζει μόνο του (σενάριο συνδεσιμότητας και Χρονοπρογραμματιστής). Ο πελάτης βρίσκεται από τον κωδικό του."_s),
                                   false),
                              bridge));
    // Created once with the page and merely hidden in API mode, so the values it was answered
    // survive a switch to the other mode and back.
    body->add(body->shownWhen(new PylonBridgeSetup(state), bridge));

    for (const PylonField &entry : pylonFields()) {
        const QString key = entry.key;
        // The accessor returns a reference into the draft, not a copy, so the field can write the
        // entry as well as read it. It captures the key by value because it outlives this loop.
        QLineEdit *edit = body->text([key](SettingsDraft &d) -> QString & { return d.pylon[key]; },
                                     entry.placeholder.isEmpty() ? QString() : order_intake::tr(entry.placeholder));
        edit->setObjectName(key);
        const bool always = entry.bridge;
        // With the bridge, pylon_series, pylon_branch and pylon_payment stay visible, as their
        // flag is true; pylon_url has false || api(), which is false, and disappears.
        body->add(body->shownWhen(row(order_intake::tr(entry.label), edit), [always, api] { return always || api(); }));
        // The password has no entry in the table; its rows are added right after pylon_user.
        // Moving that entry moves them too, and removing it takes them off the page.
        if (key != u"pylon_user"_s)
            continue;
        QLineEdit *password = body->text([](SettingsDraft &d) -> QString & { return d.pylonPassword; }, {}, true);
        password->setObjectName(u"pylon-password"_s);
        body->add(body->shownWhen(row(order_intake::tr(u"Κωδικός API"_s), password), api));
        QLabel *stored = hint(order_intake::tr(u"Αποθηκευμένος: αφήστε κενό για να μείνει ίδιος"_s), false);
        stored->setObjectName(u"pylon-password-stored"_s);
        // m_passwordStored is read at each evaluation, so the hint can appear later, once
        // loadPasswordStored() has its answer.
        body->add(body->shownWhen(stored, [this, api] { return api() && m_passwordStored; }));
        // A password for a plain http address travels readable.
        body->add(body->status([&form] { return form.draft().bridgeMode ? QString() : form.pylonWarning(); }));
    }

    // Has no visibility condition, so the choice of unit is offered in both modes.
    QCheckBox *boxes = body->flag(order_intake::tr(u"Η 1η μονάδα μέτρησης στο Pylon είναι το κιβώτιο"_s),
                                  [](SettingsDraft &d) -> bool & { return d.boxesFirst; });
    boxes->setObjectName(u"pylon-boxes"_s);
    body->add(subtitled(boxes, order_intake::tr(u"Αλλιώς τεμάχια (το συνηθισμένο)"_s)));

    auto *actions = new QWidget;
    auto *actionsLayout = new QHBoxLayout(actions);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    actionsLayout->setSpacing(8);
    QPushButton *check = body->action(button(order_intake::tr(u"Έλεγχος σύνδεσης"_s)), [&form] { return form.checkPylon(); });
    check->setObjectName(u"pylon-check"_s);
    actionsLayout->addWidget(body->shownWhen(check, api));
    // Goes through the page's own save() rather than straight to savePylon(), because that is what
    // closes the page.
    QPushButton *saveButton = body->action(button(order_intake::tr(u"Αποθήκευση"_s), u"filled"_s), [this] { return save(); });
    saveButton->setObjectName(u"pylon-save"_s);
    actionsLayout->addWidget(saveButton);
    actionsLayout->addStretch(1);
    body->add(actions);

    QPushButton *download = body->action(button(order_intake::tr(u"Λήψη ειδών και πελατών"_s), {}, u"cloud_download"_s),
                                         [&form] { return form.downloadPylon(); });
    download->setObjectName(u"pylon-download"_s);
    tipped(u"Είδη και πελάτες κατευθείαν από το Pylon, αντί για Excel"_s, download);
    body->add(body->shownWhen(indented(download, 0), api));

    body->add(body->shownWhen(busyBar(), [&form] { return form.busy(); }));
    QLabel *status = body->status([&form] { return form.line(SettingsForm::Line::pylon); });
    status->setObjectName(u"pylon-status"_s);
    body->add(status);
    wrapTexts(body);
    // Must follow the last row, so that the conditions and status texts registered above all get
    // their first evaluation.
    body->sync();
    loadPasswordStored();
}

QCoro::Task<> PylonPage::loadPasswordStored()
{
    const QPointer<PylonPage> self(this);
    // The answer waits in a local until self is checked, as the page may be closed meanwhile;
    // after a failure it stays false.
    bool stored = false;
    try {
        stored = co_await m_state.hasPylonPassword();
    } catch (...) {
        // Unknown: the line under the password stays away.
    }
    if (!self)
        co_return;
    m_passwordStored = stored;
    // m_passwordStored lies outside the form, which cannot notice the change; its signal is
    // emitted here to have the row conditions evaluated again.
    Q_EMIT m_form->changed();
}

QCoro::Task<> PylonPage::save()
{
    const QPointer<PylonPage> self(this);
    const bool saved = co_await m_form->savePylon();
    // A failed save leaves the page open, and a page destroyed during the await must not be
    // finished.
    if (self && saved)
        finish();
}

} // namespace order_intake
