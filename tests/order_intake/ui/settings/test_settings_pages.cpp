// The AI, relay and Pylon pages of phones and tablets, driven like a user at
// the phone and tablet widths against stand-in servers.

#include "order_intake/app/i18n.h"
#include "order_intake/app/state.h"
#include "order_intake/ui/settings/ai_page.h"
#include "order_intake/ui/settings/pylon_page.h"
#include "order_intake/ui/settings/relay_page.h"
#include "order_intake/ui/settings/settings_form.h"
#include "platform/ai/cloud_ai.h"
#include "platform/ui/page_stack.h"
#include "tests/order_intake/app/order_fixture.h"
#include "tests/order_intake/ui/screen_fixture.h"
#include "tests/support/coro_wait.h"
#include "tests/support/file_search.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/shown_child.h"
#include "tests/support/test_main.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace order_intake;
using test_support::HttpStandIn;
using test_support::syncAwait;
using Reply = HttpStandIn::Reply;

// A test table carries its values through Qt's meta-type system, so the type has to be known there
// before a row can hold a whole server answer. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Reply)

namespace {

// The two sizes change the window only. Whether the local model server is offered hangs on the
// state's desktop flag, which tests set separately.
const QSize phone(400, 844);
const QSize tablet(1000, 768);

Reply json(const QJsonObject &object, int status = 200)
{
    return Reply::json(QJsonDocument(object), status);
}

// The local model server's list of installed models.
Reply tags(const QStringList &names)
{
    // One installed model gives {"models":[{"name":"qwen3:8b"}]}. An empty list still gives a
    // valid answer with an empty array: the server is there but has nothing installed.
    QJsonArray models;
    for (const QString &name : names)
        models.append(QJsonObject{{u"name"_s, name}});
    return json({{u"models"_s, models}});
}

} // namespace

// A test puts its starting settings into the state, opens a page with open(), drives it through
// widgets found by object name, and then looks at three places: the settings in memory, the stored
// secrets and the files on disk. init() builds a fresh state, server and window for every row, so
// rows do not depend on one another.
class SettingsPagesTest : public QObject
{
    Q_OBJECT

private:
    // cleanup() leaves the folder alone. The next init() replaces it, by which time the state that
    // wrote into it is gone, and QTemporaryDir deletes the old folder.
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<HttpStandIn> m_server;
    std::unique_ptr<QWidget> m_window;
    // Not owned here. It is set anew together with the window in init(), so use it only while that
    // window stands.
    platform::ui::PageStack *m_stack = nullptr;
    // The task of the page opened last. It becomes ready when the page closes, which is how tests
    // notice that going back or saving has ended it.
    std::optional<QCoro::Task<QVariant>> m_running;

    template<typename T = QWidget>
    T *child(const QString &name) const
    {
        T *found = test_support::shownChild<T>(m_window.get(), name);
        // QVERIFY cannot be used in a function that returns a value, and a null pointer would
        // crash the caller without a word. Stopping here names the widget, but it ends the whole
        // run, so ask shown() first where a widget may rightly be absent.
        if (!found)
            qFatal("no %s shown", qPrintable(name));
        return found;
    }

    bool shown(const QString &name) const { return test_support::shownChild(m_window.get(), name); }

    // A real mouse event rather than a call to click(), sent to the middle of a button that must
    // be shown.
    void click(const QString &name) { QTest::mouseClick(child<QAbstractButton>(name), Qt::LeftButton); }

    void type(const QString &name, const QString &text)
    {
        // Emptied as the user does it, so that the page hears of it.
        QLineEdit *edit = child<QLineEdit>(name);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        // An empty text types nothing and leaves the field cleared. The rows without a key,
        // address or user rely on this.
        QTest::keyClicks(edit, text);
    }

    // Gives an empty text while the label is hidden, so the QTRY checks can poll before any result
    // has appeared. Calling child() directly would abort the run at the first poll.
    QString status(const QString &name) const { return shown(name) ? child<QLabel>(name)->text() : QString(); }

    // Builds the page on the state and hands it to the stack, keeping the task in m_running.
    // Settings a page should start from must be in the state before this call.
    template<typename T>
    T *open(QSize size)
    {
        m_window->resize(size);
        auto *page = new T(*m_state);
        m_running.emplace(m_stack->open(page));
        // One turn of the event loop, so that pending events of the new page are handled before a
        // test looks at it.
        QTest::qWait(0);
        return page;
    }

    // Chooses the provider on the AI page as the user does.
    void choose(const QString &provider)
    {
        auto *box = child<QComboBox>(u"ai-provider"_s);
        const int index = box->findData(provider);
        // A failure here returns from this helper only. The calling test is marked as failed but
        // runs on.
        QVERIFY(index >= 0);
        box->setCurrentIndex(index);
        // setCurrentIndex() does not send activated(), which Qt keeps for choices made by the
        // user, so the signal is sent by hand.
        Q_EMIT box->activated(index);
    }

    // A secret that was never stored and one stored as empty both come back as an empty string.
    QString secret(const QString &name) const { return syncAwait(m_state->storage.secret(name)).value_or(QString()); }

    static void addSizes()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("phone") << phone;
        QTest::newRow("tablet") << tablet;
    }

private Q_SLOTS:
    void initTestCase() { screen_fixture::setUp(); }

    void init()
    {
        // The expected lines in the tables are Greek, so the language is fixed before any page is
        // built.
        OrderI18n::use(u"el");
        m_root = std::make_unique<QTemporaryDir>();
        m_state = orderState(m_root->path(), std::make_shared<FakeMailSource>());
        m_server = std::make_unique<HttpStandIn>();
        // One server stands in for all three addresses, and the paths keep them apart: /v1/models
        // for the cloud providers, /api/tags for the local one. Gemini is not redirected here, so
        // tests that press a check button choose another provider first.
        m_state->aiAddresses.cloud.anthropic = m_server->url();
        m_state->aiAddresses.cloud.openai = m_server->url();
        m_state->aiAddresses.local = m_server->url();
        // A known starting point: tests of a failed check expect to find gemini unchanged
        // afterwards.
        m_state->settings.aiProvider = u"gemini"_s;
        m_window = screen_fixture::themedWindow(phone, Brightness::light);
        m_stack = screen_fixture::stackedHome(m_window.get()).first;
    }

    void cleanup()
    {
        // The order matters. The window goes first because its page was built on the state, then
        // the page's task, then the state, and last the server whose address the state holds.
        screen_fixture::closeWindow(m_window);
        m_running.reset();
        m_state.reset();
        m_server.reset();
    }

    void eachPageFitsItsWidth_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("page");
        for (const QSize size : {phone, tablet}) {
            // Two sizes times four pages make eight rows. Page 0 is the AI page on the desktop, 1
            // the AI page without it, 2 the relay and 3 Pylon.
            for (int page = 0; page < 4; ++page)
                QTest::addRow("%d wide, page %d", size.width(), page) << size << page;
        }
    }

    void eachPageFitsItsWidth()
    {
        QFETCH(QSize, size);
        QFETCH(int, page);
        // Only page 0 sets the flag, so the AI page is measured both with and without its local
        // entry.
        m_state->desktop = page == 0;
        switch (page) {
        case 0:
        case 1:
            open<AiPage>(size);
            break;
        case 2:
            open<RelayPage>(size);
            break;
        default:
            open<PylonPage>(size);
            break;
        }
        auto *list = child<QScrollArea>(u"settings-list"_s);
        // Gathers every offending widget instead of stopping at the first, so one failed run names
        // them all.
        QStringList tooWide;
        for (QWidget *part : list->widget()->findChildren<QWidget *>()) {
            // The right edge of each part is mapped to the scrolled content and compared with the
            // visible width. In a viewport 400 wide, a part that starts at 20 and is 390 wide ends
            // at 410 and is reported. Parts hidden on purpose are skipped.
            if (part->isVisibleTo(list) && part->mapTo(list->widget(), QPoint(part->width(), 0)).x() > list->viewport()->width())
                tooWide.append(QString::fromLatin1(part->metaObject()->className()) + u' ' + part->objectName());
        }
        QVERIFY2(tooWide.isEmpty(), qPrintable(tooWide.join(u", "_s)));
    }

    void goingBackWritesNothingTyped_data()
    {
        QTest::addColumn<QSize>("size");
        // The numbers differ from those of the width test: 0 is the AI page, 1 the relay and 2
        // Pylon.
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("field");
        QTest::newRow("AI, phone") << phone << 0 << u"ai-key"_s;
        QTest::newRow("relay, tablet") << tablet << 1 << u"relay-address"_s;
        QTest::newRow("Pylon, phone") << phone << 2 << u"pylon_user"_s;
        QTest::newRow("Pylon password, tablet") << tablet << 2 << u"pylon-password"_s;
    }

    void goingBackWritesNothingTyped()
    {
        QFETCH(QSize, size);
        QFETCH(int, page);
        QFETCH(QString, field);
        // A copy, not a reference, so the comparison after closing can show a change.
        const Settings before = m_state->settings;
        if (page == 0)
            open<AiPage>(size);
        else if (page == 1)
            open<RelayPage>(size);
        else
            open<PylonPage>(size);
        type(field, u"typed-1"_s);
        click(u"close"_s);
        // Closing is not immediate. The checks below mean something only once the page's task has
        // ended.
        QTRY_VERIFY(m_running->isReady());
        QCOMPARE(m_state->settings, before);
        for (const QString &name : {u"pylon_password"_s, u"relay_key"_s})
            QVERIFY(secret(name).isEmpty());
        // The key is looked up under gemini because that is the provider init() sets and the page
        // opens with.
        QVERIFY(syncAwait(m_state->aiKey(u"gemini"_s)).isEmpty());
        // Searches the whole folder for the typed marker, which would also catch a write that
        // neither the settings nor the secrets above reveal.
        QVERIFY(!test_support::anyFileHolds(m_root->path(), u"typed-1"_s));
    }

    void theLocalModelServerIsOfferedOnTheDesktopOnly_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("entries");
        // The index expected in the list, counted from 0: local is the fourth entry at 3, openai
        // is at 2 and gemini at 1. An index of -1 means nothing is selected.
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("keyField");
        QTest::newRow("desktop, local") << true << u"local"_s << 4 << 3 << false;
        QTest::newRow("desktop, cloud") << true << u"openai"_s << 4 << 2 << true;
        // A phone lists no local entry: the stored choice shows none.
        QTest::newRow("phone, local") << false << u"local"_s << 3 << -1 << true;
        QTest::newRow("phone, cloud") << false << u"gemini"_s << 3 << 1 << true;
    }

    void theLocalModelServerIsOfferedOnTheDesktopOnly()
    {
        QFETCH(bool, desktop);
        QFETCH(QString, stored);
        QFETCH(int, entries);
        QFETCH(int, selected);
        QFETCH(bool, keyField);
        m_state->desktop = desktop;
        m_state->settings.aiProvider = stored;
        // Sets the width to match the flag, as a desktop window is wide.
        open<AiPage>(desktop ? tablet : phone);
        auto *box = child<QComboBox>(u"ai-provider"_s);
        QCOMPARE(box->count(), entries);
        QCOMPARE(box->currentIndex(), selected);
        // The key field and the local server's text and button exclude each other. In the row
        // "phone, local" the key field is shown although local is stored, but with index -1 the
        // check button must be missing or disabled.
        QCOMPARE(shown(u"ai-key"_s), keyField);
        QCOMPARE(shown(u"ai-local-text"_s), !keyField);
        QCOMPARE(shown(u"ai-check-local"_s), !keyField);
        // Nothing to check before a provider is chosen.
        QCOMPARE(shown(u"ai-check-key"_s) && child<QAbstractButton>(u"ai-check-key"_s)->isEnabled(),
                 keyField && selected >= 0);
    }

    void aKeyIsStoredOnlyOnceTheProviderListsAModel_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("line");
        // The model's name is taken from the program itself, so the row still holds when another
        // model is chosen there.
        const QString good = u"✔ Σωστό κλειδί. Μοντέλο: "_s + platform::ai::claudeModel() + u"."_s;
        // An empty list with status 200 is enough for claude, while the same answer makes openai
        // fail two rows below. The spaces around the key test that it is trimmed.
        QTest::newRow("phone, good key") << phone << u"claude"_s << u" key-1 "_s << json({{u"data"_s, QJsonArray()}}) << good;
        // The line is compared as a beginning only, so this row asks for a failure mark and leaves
        // the rest of the wording open.
        QTest::newRow("tablet, refused key")
            << tablet << u"claude"_s << u"bad"_s
            << json({{u"error"_s, QJsonObject{{u"type"_s, u"authentication_error"_s}}}}, 401) << u"✖ "_s;
        QTest::newRow("phone, no usable model")
            << phone << u"openai"_s << u"key-2"_s << json({{u"data"_s, QJsonArray()}})
            << u"✖ Το κλειδί δεν έχει πρόσβαση σε κατάλληλο μοντέλο."_s;
        // The server would accept this request, so the failure can only come from the page
        // noticing the empty field.
        QTest::newRow("tablet, no key") << tablet << u"claude"_s << QString() << json({{u"data"_s, QJsonArray()}})
                                        << u"✖ Γράψτε πρώτα το κλειδί API."_s;
    }

    void aKeyIsStoredOnlyOnceTheProviderListsAModel()
    {
        QFETCH(QSize, size);
        QFETCH(QString, provider);
        QFETCH(QString, typed);
        QFETCH(Reply, reply);
        QFETCH(QString, line);
        m_server->on("GET", "/v1/models", reply);
        open<AiPage>(size);
        choose(provider);
        type(u"ai-key"_s, typed);
        click(u"ai-check-key"_s);
        // Polls until the answer has arrived, and on a timeout prints the text that was really
        // shown.
        QTRY_VERIFY2(status(u"ai-status"_s).startsWith(line), qPrintable(status(u"ai-status"_s)));
        // The button must be usable again after a failure as well as after a success.
        QVERIFY(child<QAbstractButton>(u"ai-check-key"_s)->isEnabled());
        // The expected outcome is read from the mark at the start of the line, so the table needs
        // no column of its own for it.
        const bool passed = line.startsWith(u"✔"_s);
        QCOMPARE(syncAwait(m_state->aiKey(provider)).isEmpty(), !passed);
        // A failed check must leave all three untouched: no key, still gemini, and no model noted
        // for the chosen provider.
        QCOMPARE(m_state->settings.aiProvider, passed ? provider : u"gemini"_s);
        QCOMPARE(m_state->settings.aiModels.contains(provider), passed);
        if (!passed)
            return;
        // The key " key-1 " must be stored as "key-1".
        QCOMPARE(syncAwait(m_state->aiKey(provider)), typed.trimmed());
        QVERIFY(child<QLineEdit>(u"ai-key"_s)->text().isEmpty());
        QCOMPARE(child<QLabel>(u"ai-key-hint"_s)->text(), u"Αποθηκευμένο (αφήστε κενό για να μείνει ίδιο)"_s);
        // The settings reach the disk some time after the check, hence the polling. Searching for
        // claude's model is enough because the one row that gets this far uses claude.
        QTRY_VERIFY(test_support::anyFileHolds(m_root->path(), platform::ai::claudeModel()));
    }

    void theSwitchesWaitForACheckedKey_data() { addSizes(); }

    void theSwitchesWaitForACheckedKey()
    {
        QFETCH(QSize, size);
        m_server->on("GET", "/v1/models", json({{u"data"_s, QJsonArray()}}));
        // One switch starts off and the other on, so that both turning on and turning off can be
        // tried without a key.
        m_state->settings.aiOcr = false;
        m_state->settings.aiAssistant = true;
        open<AiPage>(size);
        choose(u"claude"_s);
        click(u"ai-ocr"_s);
        QCOMPARE(status(u"ai-status"_s), u"Πατήστε πρώτα «Έλεγχος κλειδιού»."_s);
        QVERIFY(!m_state->settings.aiOcr);
        // The box itself must fall back too, not just the setting, or the page would show a switch
        // that is not on.
        QVERIFY(!child<QCheckBox>(u"ai-ocr"_s)->isChecked());

        type(u"ai-key"_s, u"key-1"_s);
        click(u"ai-check-key"_s);
        QTRY_VERIFY(status(u"ai-status"_s).startsWith(u"✔"_s));
        click(u"ai-ocr"_s);
        QTRY_VERIFY(m_state->settings.aiOcr);
        QCOMPARE(m_state->settings.aiProvider, u"claude"_s);

        // A provider without a key: on is refused, off always works and keeps
        // the provider whose key was checked.
        choose(u"openai"_s);
        // Waits until the page shows the hint for a provider without a key, so the next click is
        // judged for openai and no longer for claude.
        QTRY_VERIFY(child<QLabel>(u"ai-key-hint"_s)->text().startsWith(u"Από "_s));
        click(u"ai-assistant"_s);
        // Turning off is allowed while openai has no key, and the provider in use stays claude.
        // Turning on again is refused, and the other switch keeps its value.
        QTRY_VERIFY(!m_state->settings.aiAssistant);
        QCOMPARE(m_state->settings.aiProvider, u"claude"_s);
        click(u"ai-assistant"_s);
        QCOMPARE(status(u"ai-status"_s), u"Πατήστε πρώτα «Έλεγχος κλειδιού»."_s);
        QVERIFY(!m_state->settings.aiAssistant);
        QVERIFY(m_state->settings.aiOcr);
    }

    void theLocalCheckNamesWhatIsMissing_data()
    {
        QTest::addColumn<QSize>("size");
        // What the server reports as installed. Photos need qwen2.5vl:7b and the assistant
        // qwen3:8b. Missing ones are expected in that order, each with its own command.
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("line");
        QTest::newRow("tablet, both installed")
            << tablet << QStringList{u"qwen3:8b"_s, u"qwen2.5vl:7b"_s}
            << u"✔ Το τοπικό AI είναι έτοιμο (qwen2.5vl:7b για φωτογραφίες, qwen3:8b για τον βοηθό)."_s;
        QTest::newRow("phone, the vision model missing")
            << phone << QStringList{u"qwen3:8b"_s}
            << u"✖ Λείπουν μοντέλα: qwen2.5vl:7b\nΑνοίξτε τη γραμμή εντολών και γράψτε: ollama pull qwen2.5vl:7b"_s;
        QTest::newRow("tablet, both missing") << tablet << QStringList()
                                              << u"✖ Λείπουν μοντέλα: qwen2.5vl:7b, qwen3:8b\nΑνοίξτε τη γραμμή εντολών και γράψτε: ollama pull qwen2.5vl:7b και ollama pull qwen3:8b"_s;
    }

    void theLocalCheckNamesWhatIsMissing()
    {
        QFETCH(QSize, size);
        QFETCH(QStringList, installed);
        QFETCH(QString, line);
        m_server->on("GET", "/api/tags", tags(installed));
        // Set for the phone width as well, since without the flag the list has no local entry and
        // choose() would fail.
        m_state->desktop = true;
        open<AiPage>(size);
        choose(u"local"_s);
        click(u"ai-check-local"_s);
        QTRY_COMPARE(status(u"ai-status"_s), line);
        const bool passed = line.startsWith(u"✔"_s);
        // Only the assistant's model is noted for local. For a missing entry value() gives an
        // empty string, which is what a failed check must leave.
        QCOMPARE(m_state->settings.aiModels.value(u"local"_s), passed ? u"qwen3:8b"_s : QString());
        QCOMPARE(m_state->settings.aiProvider, passed ? u"local"_s : u"gemini"_s);
        // Tries the switch straight after the check: it must turn on when both models are there,
        // and otherwise stay off and ask for the check.
        click(u"ai-ocr"_s);
        QCOMPARE(m_state->settings.aiOcr, passed);
        if (!passed)
            QCOMPARE(status(u"ai-status"_s), u"Πατήστε πρώτα «Έλεγχος τοπικού AI»."_s);
    }

    void theRelayIsSavedAndChecked_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("address");
        QTest::addColumn<QString>("typedKey");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("line");
        // The key expected afterwards, with "key-1" stored beforehand. An empty field keeps it, a
        // refusal by the relay does not undo it, and an empty address removes it even though
        // "key-2" was typed.
        QTest::addColumn<QString>("storedKey");
        const QString connected = u"✔ Συνδέθηκε. Τα μηνύματα φαίνονται στη λίστα με τα email."_s;
        QTest::newRow("phone, a new key") << phone << true << u" key-2 "_s << 200 << connected << u"key-2"_s;
        QTest::newRow("tablet, the stored key kept") << tablet << true << QString() << 200 << connected << u"key-1"_s;
        QTest::newRow("phone, the relay refuses") << phone << true << QString() << 401 << u"✖ Viber / WhatsApp"_s
                                                  << u"key-1"_s;
        QTest::newRow("tablet, removed") << tablet << false << u"key-2"_s << 200 << u"Αφαιρέθηκε."_s << QString();
    }

    void theRelayIsSavedAndChecked()
    {
        QFETCH(QSize, size);
        QFETCH(bool, address);
        QFETCH(QString, typedKey);
        QFETCH(int, answer);
        QFETCH(QString, line);
        QFETCH(QString, storedKey);
        m_server->on("GET", "/poll", json({{u"messages"_s, QJsonArray()}}, answer));
        syncAwait(m_state->setRelayKey(u"key-1"_s));
        m_state->settings.relayUrl = u"https://old.example"_s;
        open<RelayPage>(size);
        // The spaces around the address test that it is trimmed before it is stored.
        const QString url = address ? u" "_s + m_server->url().toString() + u" "_s : QString();
        type(u"relay-address"_s, url);
        type(u"relay-key"_s, typedKey);
        click(u"relay-save"_s);
        QTRY_VERIFY2(status(u"relay-status"_s).startsWith(line), qPrintable(status(u"relay-status"_s)));
        // Holds for the refused row too: the address is saved whatever the relay answers.
        QCOMPARE(m_state->settings.relayUrl, url.trimmed());
        QCOMPARE(secret(u"relay_key"_s), storedKey);
        QVERIFY(child<QAbstractButton>(u"relay-save"_s)->isEnabled());
        // The page stays, the key as typed.
        QCOMPARE(child<QLineEdit>(u"relay-key"_s)->text(), typedKey);
        // After a removal there is no address to look for, so the search is for the setting's
        // name, which shows that the settings were written.
        QTRY_VERIFY(test_support::anyFileHolds(m_root->path(), url.isEmpty() ? u"relayUrl"_s : url.trimmed()));
    }

    void pylonSaveWritesTheWholeMapAndCloses_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("bridge");
        QTest::newRow("phone, API") << phone << false;
        QTest::newRow("tablet, bridge") << tablet << true;
    }

    void pylonSaveWritesTheWholeMapAndCloses()
    {
        QFETCH(QSize, size);
        QFETCH(bool, bridge);
        // The map is deliberately incomplete: pylon_db is not touched later and must survive the
        // save, while the series is absent and must come from a default.
        m_state->settings.pylon = {{u"pylon_user"_s, u"old"_s}, {u"pylon_db"_s, u"DB"_s}};
        open<PylonPage>(size);
        QCOMPARE(child<QLineEdit>(u"pylon_series"_s)->text(), u"ΠΑΡ"_s);
        type(u"pylon_user"_s, u"  api "_s);
        type(u"pylon-password"_s, u" pw "_s);
        type(u"pylon_branch"_s, u" B1 "_s);
        // The user and password are typed before the switch to the bridge. Their fields are then
        // hidden, yet the checks below expect both values to be saved.
        if (bridge) {
            click(u"pylon-mode-bridge"_s);
            QTRY_VERIFY(!shown(u"pylon_user"_s));
            for (const QString &hidden : {u"pylon_url"_s, u"pylon_orders"_s, u"pylon-password"_s, u"pylon-check"_s, u"pylon-download"_s})
                QVERIFY2(!shown(hidden), qPrintable(hidden));
            for (const QString &kept : {u"pylon_series"_s, u"pylon_branch"_s, u"pylon_payment"_s, u"pylon-boxes"_s})
                QVERIFY2(shown(kept), qPrintable(kept));
        }
        click(u"pylon-save"_s);
        QTRY_VERIFY(m_running->isReady());
        const PylonSettings &saved = m_state->settings.pylon;
        QCOMPARE(saved.value(u"pylon_user"_s), u"api"_s);
        QCOMPARE(saved.value(u"pylon_db"_s), u"DB"_s);
        QCOMPARE(saved.value(u"pylon_series"_s), u"ΠΑΡ"_s);
        QCOMPARE(saved.value(u"pylon_branch"_s), u"B1"_s);
        QCOMPARE(saved.value(u"pylon_mode"_s), bridge ? u"bridge"_s : u"api"_s);
        // Neither stored nor typed in this test, so the page must have written its own default.
        QCOMPARE(saved.value(u"pylon_qty"_s), u"pieces"_s);
        // Other fields are trimmed, but a password keeps its spaces, as they may be part of it.
        QCOMPARE(secret(u"pylon_password"_s), u" pw "_s);
        QTRY_VERIFY(test_support::anyFileHolds(m_root->path(), u"B1"_s));
    }

    void pylonCheckAndDownloadTellTheirResult_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("line");
        // Whether the button also changes the stored settings. A check leaves them alone. A
        // download saves them, even when it then fails for want of a user.
        QTest::addColumn<bool>("stores");
        QTest::newRow("phone, check with the stored password")
            << phone << u"pylon-check"_s << u"api"_s << true << u"✔ Η σύνδεση με το Pylon πέτυχε."_s << false;
        QTest::newRow("tablet, check of a server away")
            << tablet << u"pylon-check"_s << u"api"_s << false << u"✖ "_s << false;
        QTest::newRow("tablet, download") << tablet << u"pylon-download"_s << u"api"_s << true << u"✔ 2 είδη"_s << true;
        QTest::newRow("phone, download without user")
            << phone << u"pylon-download"_s << QString() << true
            << u"✖ Συμπληρώστε πρώτα τη σύνδεση με το Pylon και αποθηκεύστε."_s << true;
    }

    void pylonCheckAndDownloadTellTheirResult()
    {
        QFETCH(QSize, size);
        QFETCH(QString, button);
        QFETCH(QString, user);
        QFETCH(bool, reachable);
        QFETCH(QString, line);
        QFETCH(bool, stores);
        m_server->on("POST", "/exesjson/elogin", json({{u"cookie"_s, u"c"_s}}));
        const QJsonArray items{QJsonObject{{u"HE_CODE"_s, u"S100"_s}, {u"HeName"_s, u"Σιρόπι"_s}},
                               QJsonObject{{u"HE_CODE"_s, u"W300"_s}, {u"HeName"_s, u"Νερό"_s}}};
        // Package 1 brings both items and later packages are empty, which gives the expected count
        // of 2. The items are copied into the handler because the server lives on until cleanup(),
        // after this function has returned.
        m_server->on("POST", "/exesjson/getdata", [items](const HttpStandIn::Request &request) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            const bool first = body.value(u"packagenumber"_s).toInt() == 1;
            return json({{u"Result"_s, u"OK"_s}, {u"Data"_s, first ? items : QJsonArray()}});
        });
        syncAwait(m_state->setPylonPassword(u"stored"_s));
        // Nothing is expected to listen on local port 1, so this connection fails without leaving
        // the machine.
        const QString url = reachable ? m_server->url().toString() : u"http://127.0.0.1:1"_s;
        m_state->settings.pylon = {{u"pylon_url"_s, url}, {u"pylon_apicode"_s, u"API1"_s}, {u"pylon_db"_s, u"DB"_s}};
        const PylonSettings before = m_state->settings.pylon;
        open<PylonPage>(size);
        // Waits until the page knows that a password is stored, since the field is left empty and
        // the login has to use that one.
        QTRY_VERIFY(shown(u"pylon-password-stored"_s));
        type(u"pylon_user"_s, user);
        click(button);
        QTRY_VERIFY2(status(u"pylon-status"_s).startsWith(line), qPrintable(status(u"pylon-status"_s)));
        QVERIFY(child<QAbstractButton>(u"pylon-save"_s)->isEnabled());
        // The starting map has no pylon_user, so a save shows as a difference.
        QCOMPARE(m_state->settings.pylon != before, stores);
        QCOMPARE(secret(u"pylon_password"_s), u"stored"_s);
        // The login is looked at only where one must have happened. Its body has to contain the
        // stored password, which was not typed in this test.
        if (reachable && !user.isEmpty()) {
            const QList<HttpStandIn::Request> logins = m_server->requestsTo("POST", "/exesjson/elogin");
            QVERIFY(!logins.isEmpty());
            QVERIFY(logins.first().body.contains("stored"));
        }
    }
};

TESSARO_TEST_MAIN(SettingsPagesTest)
#include "test_settings_pages.moc"
