/*
 * Builds the settings page for AI: provider, API key or local server, a check button, and the
 * switches for photo reading and the assistant. The constructor does all the work by wiring
 * widgets to a SettingsForm, whose draft holds the provider and key being edited. Conditions and
 * sync callbacks registered on the form rows later decide what is visible, enabled and selected.
 * Changes of the AppState are passed on to the form, so the page follows settings altered
 * elsewhere.
 */
#include "order_intake/ui/settings/ai_page.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/state.h"
#include "order_intake/ui/settings/settings_form.h"
#include "order_intake/ui/settings/settings_kit.h"
#include "platform/ai/cloud_ai.h"
#include "platform/ai/local_ai.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>

using namespace Qt::StringLiterals;

namespace order_intake {

using namespace settings_kit;

namespace {

// Where the provider's key comes from; empty for a provider outside the table.
QString keyWhere(const QString &provider)
{
    for (const platform::ai::Provider &entry : platform::ai::providers()) {
        if (entry.id == provider)
            return entry.keyWhere;
    }
    return {};
}

} // namespace

AiPage::AiPage(AppState &state, QWidget *parent)
    : platform::ui::Page(parent)
    , m_form(new SettingsForm(state, this))
{
    setObjectName(u"aiPage"_s);
    // The local model server runs beside the desktop program only.
    const bool localOffered = state.desktop;
    const StackedRows stacked;
    FormRows *body = pageForm(this, *m_form, localOffered ? u"AI"_s : order_intake::tr(u"AI στο internet"_s), u"ai"_s);
    SettingsForm &form = *m_form;
    // Here form refers to the object behind m_form, so this and the later lambdas stay valid after
    // the constructor returns, for as long as that SettingsForm lives.
    const auto local = [&form] { return form.draft().localAi; };

    body->add(hint(order_intake::tr(u"Οι φωτογραφίες παραγγελιών και ο βοηθός δουλεύουν με AI στο internet, με κλειδί API της εταιρείας (χρέωση από τον πάροχο, ανάλογα με τη χρήση). Στέλνεται μόνο ό,τι χρειάζεται: η εικόνα, ή τα στοιχεία μιας ερώτησης. Για το κλειδί απευθυνθείτε στον προμηθευτή της εφαρμογής."_s),
                   false));

    auto *provider = new QComboBox;
    provider->setObjectName(u"ai-provider"_s);
    for (const platform::ai::Provider &entry : platform::ai::providers()) {
        // The local provider is listed only where it can run. A draft that still names it
        // elsewhere then has no entry in the list, a case the conditions below allow for.
        if (entry.id != u"local"_s || localOffered)
            provider->addItem(entry.name, entry.id);
    }
    // activated comes only from the user's own choice, not from setCurrentIndex in the sync.
    // Picking the current provider again is ignored, so chooseAi runs only for a real change.
    connect(provider, &QComboBox::activated, this, [&form, provider](int index) {
        const QString id = provider->itemData(index).toString();
        if (id != form.draft().aiProvider())
            form.chooseAi(id);
    });
    body->add(row(order_intake::tr(u"Πάροχος AI"_s), provider));
    // A choice the list does not offer shows no entry.
    const auto chosen = [&form, provider] { return provider->findData(form.draft().aiProvider()) >= 0; };

    QLabel *localText = hint(
        order_intake::trf(u"Το Ollama ({0}) τρέχει τα μοντέλα στον ίδιο υπολογιστή: τίποτα δεν βγαίνει στο internet και δεν χρειάζεται κλειδί."_s,
                          {platform::ai::ollamaSite()})
            + u"\n"_s + order_intake::tr(u"Θέλει υπολογιστή με τουλάχιστον 16 GB μνήμη."_s) + u"\n"_s
            + order_intake::trf(u"Μετά την εγκατάσταση: ollama pull {0} και ollama pull {1}."_s,
                                {platform::ai::visionModels().first(), platform::ai::assistantModel()}),
        false);
    localText->setObjectName(u"ai-local-text"_s);
    // Splits the page in two: local text and local check when true, key field and key check when
    // false. A draft set to the local provider where it is not offered counts as false, so the key
    // field shows.
    const auto localShown = [local, chosen] { return local() && chosen(); };
    body->add(body->shownWhen(localText, localShown));

    QLineEdit *key = body->text([](SettingsDraft &d) -> QString & { return d.aiKey; }, {}, true);
    key->setObjectName(u"ai-key"_s);
    QLabel *keyHint = hint(QString(), false);
    keyHint->setObjectName(u"ai-key-hint"_s);
    body->add(body->shownWhen(row(order_intake::tr(u"Κλειδί API"_s), key), [localShown] { return !localShown(); }));
    // Added without a visibility condition, because the sync callback below sets both its text and
    // its visibility.
    body->add(keyHint);

    // Both check buttons run the same check and save. Their conditions are opposites, so one of
    // them shows at a time, with a label that suits the provider.
    QPushButton *checkLocal = body->action(button(order_intake::tr(u"Έλεγχος τοπικού AI"_s), u"filled"_s, u"check"_s),
                                           [&form] { return form.checkAiAndSave(); });
    checkLocal->setObjectName(u"ai-check-local"_s);
    QPushButton *checkKey = body->action(button(order_intake::tr(u"Έλεγχος κλειδιού"_s), u"filled"_s, u"check"_s),
                                         [&form] { return form.checkAiAndSave(); });
    checkKey->setObjectName(u"ai-check-key"_s);
    body->add(body->shownWhen(indented(checkLocal, 0), localShown));
    body->add(body->shownWhen(indented(checkKey, 0), [localShown] { return !localShown(); }));
    body->add(body->shownWhen(busyBar(), [&form] { return form.busy(); }));
    QLabel *status = body->status([&form] { return form.line(SettingsForm::Line::ai); });
    status->setObjectName(u"ai-status"_s);
    body->add(status);
    auto *divider = new QFrame;
    divider->setProperty("divider", true);
    body->add(divider);

    // Each entry has the flag that selects the photo switch or the assistant switch, then the
    // object name, the label and the explanation, read by position in the loop.
    const QList<std::pair<bool, QStringList>> switches = {
        {true,
         {u"ai-ocr"_s, u"Ανάγνωση φωτογραφιών"_s, u"Χειρόγραφες/τυπωμένες παραγγελίες, σαρωμένα PDF, φωτογραφίες από Viber"_s}},
        {false, {u"ai-assistant"_s, u"Βοηθός AI"_s, u"Συνομιλία για την παραγγελία, τα είδη και τα email"_s}}};
    for (const auto &entry : switches) {
        const bool photos = entry.first;
        const QStringList &texts = entry.second;
        QCheckBox *box = checkBox(order_intake::tr(texts.at(1)));
        box->setObjectName(texts.at(0));
        // clicked fires for the user's action only, so the setChecked in the sync cannot call
        // switchAi again.
        connect(box, &QCheckBox::clicked, this, [&form, photos](bool on) { form.switchAi(photos, on); });
        body->onSync([&state, box, photos] {
            const QSignalBlocker blocker(box);
            // Reads the settings themselves and not the draft, so after each sync the box shows
            // what is actually in force.
            box->setChecked(photos ? state.settings.aiOcr : state.settings.aiAssistant);
        });
        body->add(subtitled(box, order_intake::tr(texts.at(2))));
    }
    body->add(hint(order_intake::tr(u"Το κλειδί φυλάσσεται κρυπτογραφημένο στο κινητό. Μην το στέλνετε με μηνύματα."_s), false));

    body->onSync([&form, provider, keyHint, checkKey, chosen, localShown] {
        const SettingsDraft &d = form.draft();
        {
            // The blocker is confined to this block, so the combo box signals again as soon as the
            // index is set. A provider not in the list gives index -1, which clears the selection.
            const QSignalBlocker blocker(provider);
            provider->setCurrentIndex(provider->findData(d.aiProvider()));
        }
        // Stays empty when no listed provider is chosen or the provider has no source text.
        const QString where = chosen() ? keyWhere(d.aiProvider()) : QString();
        keyHint->setText(d.aiKeyStored ? order_intake::tr(u"Αποθηκευμένο (αφήστε κενό για να μείνει ίδιο)"_s)
                                       : order_intake::trf(u"Από {0}"_s, {where}));
        // A stored key always earns its hint in the key layout; otherwise a source must be known,
        // so "Από" never appears with nothing after it.
        keyHint->setVisible(!localShown() && (d.aiKeyStored || !where.isEmpty()));
        // Nothing to check before a provider is chosen.
        checkKey->setEnabled(!form.busy() && chosen());
    });
    wrapTexts(body);
    connect(&state, &AppState::changed, m_form, &SettingsForm::changed);
    // Chooses the draft's own provider once more, directly, since the combo box handler would skip
    // an unchanged id. It comes last, when the rows and their callbacks are all in place.
    form.chooseAi(form.draft().aiProvider());
}

} // namespace order_intake
