/*
 * Builds the relay page as a thin view over a SettingsForm of its own. The two text fields read
 * and write the draft through the accessor lambdas given to them, and the button starts
 * SettingsForm::saveRelay, which stores both values and checks the relay in one go. The busy bar
 * and the status line take what they show back from the form, so the page itself keeps no values.
 */
#include "order_intake/ui/settings/relay_page.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/state.h"
#include "order_intake/ui/settings/settings_form.h"
#include "order_intake/ui/settings/settings_kit.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace order_intake {

using namespace settings_kit;

RelayPage::RelayPage(AppState &state, QWidget *parent)
    : platform::ui::Page(parent)
    , m_form(new SettingsForm(state, this))
{
    setObjectName(u"relayPage"_s);
    const StackedRows stacked;
    FormRows *body = pageForm(this, *m_form, u"Viber / WhatsApp"_s, u"relay"_s);
    // The lambdas below capture this reference. It names the form object, which has the page as
    // its parent, and not a local, so they can still be called after the constructor has returned.
    SettingsForm &form = *m_form;

    body->add(hint(order_intake::tr(u"Οι παραγγελίες που στέλνουν οι πελάτες στο WhatsApp Business ή στο Viber της εταιρείας φαίνονται μόνες τους στη λίστα, σαν email. Διεύθυνση και κλειδί δίνει ο προμηθευτής (τα ίδια με τον υπολογιστή).\n\nΧωρίς σύνδεση: στο Viber πατήστε παρατεταμένα ένα μήνυμα → Κοινοποίηση → Tallibo."_s),
                   false));
    QLineEdit *address = body->text([](SettingsDraft &d) -> QString & { return d.relayUrl; },
                                    u"https://orders-relay.example.workers.dev"_s);
    address->setObjectName(u"relay-address"_s);
    address->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    body->add(row(order_intake::tr(u"Διεύθυνση υπηρεσίας"_s), address));
    // The draft's key starts empty even when one is stored. saveRelay leaves the stored key alone
    // for an empty field, as long as there is an address.
    QLineEdit *key = body->text([](SettingsDraft &d) -> QString & { return d.relayKey; }, {}, true);
    key->setObjectName(u"relay-key"_s);
    body->add(row(order_intake::tr(u"Κλειδί"_s), key, nullptr,
                  order_intake::tr(u"Αφήστε κενό για να μείνει το αποθηκευμένο"_s)));
    QPushButton *save = body->action(button(order_intake::tr(u"Αποθήκευση και έλεγχος"_s), u"filled"_s),
                                     [&form] { return form.saveRelay(); });
    save->setObjectName(u"relay-save"_s);
    body->add(indented(save, 0));
    body->add(body->shownWhen(busyBar(), [&form] { return form.busy(); }));
    QLabel *status = body->status([&form] { return form.line(SettingsForm::Line::relay); });
    status->setObjectName(u"relay-status"_s);
    body->add(status);
    wrapTexts(body);
    body->sync();
}

} // namespace order_intake
