/*
 * Plays whole conversations between an Assistant and a scripted model, over one local HTTP server
 * that takes the place of the providers. A test builds its assistant, loads the model's replies in
 * the order they are to be used, awaits ask(), and then inspects what was sent, shown, logged and
 * changed in the open order. Requests are numbered from 0, so toolResults(1) holds the results of
 * the tools asked for in the reply to request 0. init() has to run before any of this, because the
 * assistant reads its addresses, mails and order from the shared state.
 */
#include "order_intake/assistant/assistant.h"
#include "order_intake/engine/text.h"
#include "tests/order_intake/assistant/assistant_fixture.h"
#include "tests/order_intake/app/order_fixture.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/model_stand_in.h"
#include "tests/support/test_main.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace order_intake;
using namespace test_support;
using namespace assistant_fixture;
using namespace Qt::StringLiterals;

namespace {

const QString apiKey = u"sk-assistant"_s;
// The answer expected once a question has used up assistantRequestLimit requests. It is compared
// as a whole, so a change of wording in the assistant has to be repeated here.
const QString tooManySteps = u"Η ερώτηση χρειάστηκε πάρα πολλά βήματα. Δοκιμάστε να τη χωρίσετε σε μικρότερες."_s;

// Two tool calls in a single reply. The order of the arguments matters, since the test that uses
// this expects the steps and the results in the order of the calls.
ScriptedReply twoCalls(const ScriptedCall &first, const ScriptedCall &second)
{
    ScriptedReply reply;
    reply.calls = {first, second};
    return reply;
}

// Shared by the _data functions of the tests that must hold for each wire format. QTest then runs
// the test once per row, with init() and cleanup() around each run.
void providerRows()
{
    QTest::addColumn<QString>("provider");
    for (const char *provider : {"claude", "openai", "gemini", "local"})
        QTest::newRow(provider) << QString::fromLatin1(provider);
}

} // namespace

class AssistantTest : public OrderStateTest
{
    Q_OBJECT

    std::unique_ptr<HttpStandIn> m_server;
    // Works on the server by reference, so it must go before the server does.
    std::unique_ptr<ModelStandIn> m_model;
    // Declared last of the three, so that even without cleanup() it would be destroyed first.
    std::unique_ptr<Assistant> m_assistant;
    // Labels of the step signal in order of arrival, one for each tool that was run.
    QStringList m_steps;
    // Texts of the liveText signal in order of arrival. Empty ones are kept, since a test counts
    // them.
    QStringList m_live;

    // The assistant of the provider, its model played by the stand-in.
    Assistant &assistant(const QString &provider, const QString &model = u"m-1"_s)
    {
        // A second call within a test would replace both objects, so a reference returned earlier
        // would dangle. The mail opener stays empty because no script here asks for open_email.
        m_model = std::make_unique<ModelStandIn>(*m_server, provider, model);
        m_assistant = std::make_unique<Assistant>(*m_state, provider, apiKey, model, MailOpener());
        connect(m_assistant.get(), &Assistant::step, this, [this](const QString &label) { m_steps.append(label); });
        connect(m_assistant.get(), &Assistant::liveText, this, [this](const QString &text) { m_live.append(text); });
        return *m_assistant;
    }

    // The kinds of the logged entries in log order, which shows what went out and in which
    // sequence without comparing the texts.
    QStringList logKinds() const
    {
        QStringList kinds;
        for (const QJsonObject &entry : syncAwait(m_state->aiLog()))
            kinds.append(entry.value(u"k"_s).toString());
        return kinds;
    }

    // What a question alone adds to an empty conversation.
    static qsizetype questionSize(const QString &provider)
    {
        // With these two providers the conversation holds one more entry beside the question,
        // hence 2 instead of 1. Tests that expect a dropped conversation compare with this size.
        return provider == u"openai"_s || provider == u"local"_s ? 2 : 1;
    }

private Q_SLOTS:
    // startState() comes first because everything after it writes to m_state. The recorded labels
    // and texts are cleared here since the test object lives on through all tests and rows.
    void init()
    {
        startState();
        m_server = std::make_unique<HttpStandIn>();
        // The same server answers for each provider. The provider name given to the scripted model
        // decides which format is spoken.
        m_state->aiAddresses.cloud = platform::ai::CloudEndpoints{m_server->url(), m_server->url(), m_server->url()};
        m_state->aiAddresses.local = m_server->url();
        // The order of these two senders fixes their aliases: the first becomes Αποστολέας 1, the
        // second Αποστολέας 2. Adding or swapping mails shifts the numbers the tests expect.
        m_state->mails = {header(u"id-1"_s, u"Γιώργος Παππάς"_s, u"Παραγγελία 17"_s, QDateTime::currentDateTime()),
                          header(u"id-2"_s, u"Ελένη Κ."_s, u"Ερώτηση"_s, QDateTime::currentDateTime().addDays(-1))};
        openFixtureOrder(*m_state);
        m_steps.clear();
        m_live.clear();
    }

    // QTest calls this after a failed check too. The users go before the server they talk to, and
    // before the next init() replaces the state the assistant refers to.
    void cleanup()
    {
        m_assistant.reset();
        m_model.reset();
        m_server.reset();
    }

    void twoStepConversation_data()
    {
        providerRows();
    }

    // The full path of a change: read the order, change a row, answer, confirm, and then ask
    // again. The first three replies serve the first question, the fourth serves the second.
    void twoStepConversation()
    {
        QFETCH(QString, provider);
        // Aliasing and logging depend on this alone; the local provider gets the real names and
        // leaves no log.
        const bool cloud = provider != u"local"_s;
        Assistant &helper = assistant(provider);
        // The alias number is 3 because customers and senders share one count, and the two senders
        // from init() already hold 1 and 2. For the local provider the same text is just words and
        // comes back unchanged.
        m_model->script({ScriptedReply::call(u"get_current_order"_s),
                         ScriptedReply::call(u"change_row_item"_s, {{u"row"_s, 2}, {u"code"_s, u"W300"_s}}),
                         ScriptedReply::answer(u"Άλλαξα τη γραμμή 2 για τον Πελάτης 3."_s),
                         ScriptedReply::answer(u"Τίποτε άλλο."_s)});

        const QString answer = syncAwait(helper.ask(u"Διόρθωσε τη γραμμή 2 σε νερό"_s));
        QCOMPARE(answer, cloud ? u"Άλλαξα τη γραμμή 2 για τον Μάρκετ Αλφα."_s
                               : u"Άλλαξα τη γραμμή 2 για τον Πελάτης 3."_s);
        // One request with the question and one after each of the two tool calls.
        QCOMPARE(m_model->bodies().size(), 3);
        QCOMPARE(m_model->faults(), QStringList());
        QCOMPARE(m_steps, (QStringList{u"διαβάζω την παραγγελία"_s, u"αλλάζω είδος"_s}));
        // The model counts rows from 1, the list from 0: its row 2 is rows[1].
        QCOMPARE(m_state->openOrder->rows[1].code, u"W300"_s);
        QCOMPARE(helper.changesNote(), u"Αλλαγές που έγιναν:\n✔ Γραμμή 2: είδος → W300 Νερό φυσικό 500ml"_s);

        // The order goes to a cloud provider with aliases in place of names.
        const QStringList firstResults = m_model->toolResults(1);
        QCOMPARE(firstResults.size(), 1);
        const QJsonObject order = objectOf(firstResults.first().toUtf8());
        QCOMPARE(order.value(u"rows"_s).toArray().size(), 4);
        QCOMPARE(order.value(u"customer"_s).toString(), cloud ? u"Πελάτης 3"_s : u"Μάρκετ Αλφα"_s);
        QCOMPARE(firstResults.first().contains(u"Γιώργος"_s), !cloud);
        // An item's code and name are no private names, so this result is the same for cloud and
        // local.
        QCOMPARE(m_model->toolResults(2), QStringList{u"{\"row\":2,\"code\":\"W300\",\"name\":\"Νερό φυσικό 500ml\"}"_s});

        // Everything sent to a cloud provider is logged; nothing for the local one.
        const QStringList sent{u"βοηθός · ερώτηση"_s, u"βοηθός · get_current_order"_s, u"βοηθός · change_row_item"_s};
        // One entry for the question and one for each tool result sent back. The model's own
        // answer adds none.
        QCOMPARE(logKinds(), cloud ? sent : QStringList());
        if (cloud) {
            QVERIFY(m_live.isEmpty());
        } else {
            // Three requests were made, and three empty texts arrived along with the live text.
            // The last text has to equal the final answer.
            QCOMPARE(m_live.count(QString()), 3);
            QCOMPARE(m_live.last(), answer);
        }

        // The new item is learned once the clerk confirms it.
        const QString key = norm(mailLines()[2]);
        QCOMPARE(m_state->store.learnedCode(u"Μάρκετ Αλφα"_s, key), std::nullopt);
        QCOMPARE(helper.unconfirmedItems(), 1);
        syncAwait(helper.confirmChanges());
        QCOMPARE(m_state->store.learnedCode(u"Μάρκετ Αλφα"_s, key), std::optional<QString>(u"W300"_s));

        // The conversation goes on with what was said.
        QCOMPARE(syncAwait(helper.ask(u"Κάτι άλλο;"_s)), u"Τίποτε άλλο."_s);
        QCOMPARE(m_model->faults(), QStringList());
        // Grown by two entries: the answer to the first question and the new question.
        QCOMPARE(m_model->conversation(3).size(), m_model->conversation(2).size() + 2);
        // The note covers the latest question alone; the change made for the first one is no
        // longer listed.
        QCOMPARE(helper.changesNote(), u"Καμία αλλαγή στην παραγγελία."_s);
    }

    void stepLimit_data()
    {
        providerRows();
    }

    void stepLimit()
    {
        QFETCH(QString, provider);
        Assistant &helper = assistant(provider);
        // One reply is enough for the whole loop, because the scripted model repeats its last
        // reply when the script has run out.
        m_model->script({ScriptedReply::call(u"get_current_order"_s)});
        QCOMPARE(syncAwait(helper.ask(u"Ξανά και ξανά"_s)), tooManySteps);
        QCOMPARE(m_model->bodies().size(), assistantRequestLimit);
        // The last request's tools are not run: nobody would hear of them.
        QCOMPARE(m_steps.size(), assistantRequestLimit - 1);

        // The next question starts from a conversation the provider accepts.
        m_model->script({ScriptedReply::answer(u"Εδώ."_s)});
        QCOMPARE(syncAwait(helper.ask(u"Είσαι εκεί;"_s)), u"Εδώ."_s);
        QCOMPARE(m_model->faults(), QStringList());
        // The first question used requests 0 to assistantRequestLimit - 1, so this index is the
        // first request of the second question. It holds that question alone: the unfinished
        // exchange was dropped whole, leaving no tool call without its result.
        QCOMPARE(m_model->conversation(assistantRequestLimit).size(), questionSize(provider));
    }

    // The cloud providers share one form, with the name, the status and the message taken out of
    // the error body. The local one shows the status and the raw body.
    void failedLaterRequest_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("message");
        QTest::newRow("claude") << u"claude"_s << u"Claude (Anthropic): σφάλμα 500. overloaded"_s;
        QTest::newRow("openai") << u"openai"_s << u"ChatGPT (OpenAI): σφάλμα 500. overloaded"_s;
        QTest::newRow("gemini") << u"gemini"_s << u"Gemini (Google): σφάλμα 500. overloaded"_s;
        QTest::newRow("local") << u"local"_s << u"Τοπικό AI: 500 {\"error\":{\"message\":\"overloaded\"}}"_s;
    }

    // The failure hits the second request of the second question, when a tool call and its result
    // are already part of the conversation. All of that must be taken back, while the first
    // question and its answer stay.
    void failedLaterRequest()
    {
        QFETCH(QString, provider);
        QFETCH(QString, message);
        Assistant &helper = assistant(provider);
        m_model->script({ScriptedReply::answer(u"Γεια."_s), ScriptedReply::call(u"get_current_order"_s),
                         ScriptedReply::failure(500), ScriptedReply::answer(u"Εδώ είμαι."_s)});
        QCOMPARE(syncAwait(helper.ask(u"Γεια"_s)), u"Γεια."_s);
        const qsizetype before = m_model->conversation(0).size() + 1; // the question and its answer
        // ask() gives the error as its answer rather than throwing, so it can be shown like any
        // other reply.
        QCOMPARE(syncAwait(helper.ask(u"Τι έχει η παραγγελία;"_s)), message);
        QCOMPARE(syncAwait(helper.ask(u"Είσαι εκεί;"_s)), u"Εδώ είμαι."_s);
        QCOMPARE(m_model->faults(), QStringList());
        // The failed question left nothing behind.
        const QJsonArray last = m_model->conversation(m_model->bodies().size() - 1);
        // For claude the first request holds 1 entry, so before is 2 and the last request holds 3:
        // the first question, its answer and the third question.
        QCOMPARE(last.size(), before + 1);
    }

    // A rejected key gets its own message that points to the settings. The question is taken back
    // as well, so the retry sends one entry and not two questions in a row.
    void firstRequestFails()
    {
        Assistant &helper = assistant(u"claude"_s);
        m_model->script({ScriptedReply::failure(401), ScriptedReply::answer(u"Εντάξει."_s)});
        QCOMPARE(syncAwait(helper.ask(u"Γεια"_s)),
                 u"Το κλειδί API δεν είναι σωστό ή δεν έχει δικαίωμα (Claude (Anthropic)). Ρυθμίσεις → AI."_s);
        QCOMPARE(syncAwait(helper.ask(u"Γεια"_s)), u"Εντάξει."_s);
        QCOMPARE(m_model->conversation(1).size(), 1);
    }

    void twoCallsOneFailing_data()
    {
        providerRows();
    }

    // A tool that fails does not end the question. Its message goes back to the model as that
    // call's result, the second call still runs, and both results travel in one request in the
    // order of the calls.
    void twoCallsOneFailing()
    {
        QFETCH(QString, provider);
        Assistant &helper = assistant(provider);
        m_model->script({twoCalls({u"delete_row"_s, {{u"row"_s, 9}}}, {u"get_current_order"_s, {}}),
                         ScriptedReply::answer(u"Η γραμμή 9 δεν υπάρχει."_s)});
        QCOMPARE(syncAwait(helper.ask(u"Σβήσε τη γραμμή 9"_s)), u"Η γραμμή 9 δεν υπάρχει."_s);
        QCOMPARE(m_steps, (QStringList{u"διαγράφω γραμμή"_s, u"διαβάζω την παραγγελία"_s}));
        const QStringList results = m_model->toolResults(1);
        QCOMPARE(results.size(), 2);
        QCOMPARE(results[0], u"Σφάλμα: Δεν υπάρχει γραμμή 9 (η παραγγελία έχει 4 γραμμές)."_s);
        QVERIFY(results[1].startsWith(u"{\"customer\""_s));
        QCOMPARE(m_model->faults(), QStringList());
        QCOMPARE(m_state->openOrder->rows.size(), 4);
        QCOMPARE(helper.changesNote(), u"Καμία αλλαγή στην παραγγελία."_s);
    }

    // Names go out as aliases everywhere (the question, tool results, tool
    // failures) and come back as names; an alias the model uses reaches the
    // tools as the name.
    void namesStayHome()
    {
        // Claude is a cloud provider, so aliasing is on. The script uses aliases as the model
        // would, having seen no real name.
        Assistant &helper = assistant(u"claude"_s);
        m_model->script(
            {ScriptedReply::call(u"search_items"_s, {{u"query"_s, u"Αποστολέας 1"_s}, {u"include_inactive"_s, false}}),
             ScriptedReply::call(u"change_row_item"_s, {{u"row"_s, 1}, {u"code"_s, u"Αποστολέας 2"_s}}),
             ScriptedReply::answer(u"Ο Αποστολέας 1 δεν έγραψε κωδικό, η Αποστολέας 2 ούτε."_s)});
        // The name is typed in lower case and still matches the sender; the phone number is
        // replaced by a fixed mark instead of an alias.
        const QString answer = syncAwait(helper.ask(u"Τι ζήτησε ο γιώργος παππάς; Τηλ. 6971234567"_s));
        QCOMPARE(answer, u"Ο Γιώργος Παππάς δεν έγραψε κωδικό, η Ελένη Κ. ούτε."_s);

        QCOMPARE(m_model->conversation(0).first()[u"content"_s].toString(), u"Τι ζήτησε ο Αποστολέας 1; Τηλ. [ΤΗΛ]"_s);
        // The tool searched for the real name and repeated it in its result, which was then
        // aliased again on the way out.
        QCOMPARE(m_model->toolResults(1),
                 QStringList{u"{\"query\":\"Αποστολέας 1\",\"best_match\":null,\"note\":\"Δεν βρέθηκε κανένα είδος.\"}"_s});
        const QString failure = u"Σφάλμα: Δεν υπάρχει είδος με κωδικό Αποστολέας 2. Βρες τον με search_items."_s;
        QCOMPARE(m_model->toolResults(2), QStringList{failure});
        // Looks at the raw bodies, so a name would be found wherever in the request it sat, not
        // just in the messages.
        for (const HttpStandIn::Request &request : m_server->requests()) {
            QVERIFY(!request.body.contains("Γιώργος"));
            QVERIFY(!request.body.contains("Ελένη"));
            QVERIFY(!request.body.contains("6971234567"));
        }
        const QList<QJsonObject> log = syncAwait(m_state->aiLog());
        // The question and two tool results. The log keeps the texts as they were sent, with
        // aliases, and a failure is logged like a result.
        QCOMPARE(log.size(), 3);
        QCOMPARE(log[0].value(u"x"_s).toString(), u"Τι ζήτησε ο Αποστολέας 1; Τηλ. [ΤΗΛ]"_s);
        QCOMPARE(log[2].value(u"k"_s).toString(), u"βοηθός · change_row_item"_s);
        QCOMPARE(log[2].value(u"x"_s).toString(), failure);
        QCOMPARE(log[2].value(u"p"_s).toString(), u"claude"_s);
    }

    // The setting is changed after the assistant was built, which shows that it is read at each
    // question. A refused question sends nothing, logs nothing and does not enter the
    // conversation.
    void localOnlyPolicy()
    {
        Assistant &helper = assistant(u"gemini"_s);
        m_model->script({ScriptedReply::answer(u"Γεια."_s)});
        m_state->settings.aiLocalOnly = true;
        QCOMPARE(syncAwait(helper.ask(u"Γεια"_s)),
                 u"Η εταιρεία επιτρέπει μόνο τοπικό AI (χωρίς internet): Ρυθμίσεις → AI → Τοπικό AI."_s);
        QVERIFY(m_server->requests().isEmpty());
        QVERIFY(logKinds().isEmpty());
        m_state->settings.aiLocalOnly = false;
        QCOMPARE(syncAwait(helper.ask(u"Γεια"_s)), u"Γεια."_s);
        QCOMPARE(m_model->conversation(0).size(), 1);
    }

    // An answer of nothing but white space counts as empty and is shown as a fixed text. The
    // question is dropped too: the next request has 2 entries, the size of a lone question for
    // openai.
    void emptyAnswer()
    {
        Assistant &helper = assistant(u"openai"_s);
        m_model->script({ScriptedReply::answer(u" \n "_s), ScriptedReply::answer(u"Ναι."_s)});
        QCOMPARE(syncAwait(helper.ask(u"Γεια"_s)), u"(χωρίς απάντηση)"_s);
        QCOMPARE(syncAwait(helper.ask(u"Γεια"_s)), u"Ναι."_s);
        QCOMPARE(m_model->faults(), QStringList());
        QCOMPARE(m_model->conversation(1).size(), 2);
    }

    // The reply is registered by hand, because the stop reason is what matters here. The text that
    // comes with a refusal is not shown; a fixed sentence takes its place.
    void refusal()
    {
        m_server->on("POST", "/v1/messages",
                     HttpStandIn::Reply::json(QJsonDocument(objectOf(quoted(
                         "{'content':[{'type':'text','text':'Όχι.'}],'stop_reason':'refusal'}")))));
        Assistant helper(*m_state, u"claude"_s, apiKey, QString(), MailOpener());
        QCOMPARE(syncAwait(helper.ask(u"Γράψε ένα ποίημα"_s)), u"Ο βοηθός δεν μπορεί να απαντήσει σε αυτό."_s);
    }

    void otherProvidersTalkAsClaude_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::newRow("empty") << QString();
        QTest::newRow("mistral") << u"mistral"_s;
    }

    // An empty or unknown provider name falls back to Claude's format and key header. The model
    // name "m-1" passed by assistant() is not used then; the request carries claudeModel().
    void otherProvidersTalkAsClaude()
    {
        QFETCH(QString, provider);
        Assistant &helper = assistant(provider);
        m_model->script({ScriptedReply::call(u"get_current_order"_s), ScriptedReply::answer(u"Τέσσερις γραμμές."_s)});
        QCOMPARE(syncAwait(helper.ask(u"Πόσες γραμμές;"_s)), u"Τέσσερις γραμμές."_s);
        QCOMPARE(m_model->bodies().size(), 2);
        QCOMPARE(m_server->requests().first().header("x-api-key"), apiKey.toUtf8());
        QCOMPARE(m_model->bodies().first().value(u"model"_s).toString(), platform::ai::claudeModel());
        // A cloud provider: the customer's name did not go out.
        QVERIFY(!m_model->toolResults(1).first().contains(u"Μάρκετ"_s));
    }

    // Each list holds a weaker model beside the expected one, and in neither is the expected one
    // the first. For gemini the prefix "models/" has to be cut from the name.
    void modelListedOnce_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QByteArray>("listPath");
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("best");
        QTest::newRow("openai") << u"openai"_s << QByteArray("/v1/models")
                                << quoted("{'data':[{'id':'gpt-4.1'},{'id':'gpt-5'},{'id':'gpt-5-mini'}]}")
                                << u"gpt-5"_s;
        QTest::newRow("gemini") << u"gemini"_s << QByteArray("/v1beta/models")
                                << quoted("{'models':[{'name':'models/gemini-2.5-flash',"
                                          "'supportedGenerationMethods':['generateContent']},"
                                          "{'name':'models/gemini-2.5-pro','supportedGenerationMethods':['generateContent']}]}")
                                << u"gemini-2.5-pro"_s;
    }

    // With no model name given, the assistant asks the provider for its list and picks one. Two
    // questions must cause one listing, so the choice is kept for the life of the assistant.
    void modelListedOnce()
    {
        QFETCH(QString, provider);
        QFETCH(QByteArray, listPath);
        QFETCH(QByteArray, list);
        QFETCH(QString, best);
        m_server->on("GET", listPath, HttpStandIn::Reply::json(QJsonDocument::fromJson(list)));
        m_model = std::make_unique<ModelStandIn>(*m_server, provider, best);
        m_model->script({ScriptedReply::answer(u"Ναι."_s)});
        Assistant helper(*m_state, provider, apiKey, QString(), MailOpener());
        QCOMPARE(syncAwait(helper.ask(u"Γεια"_s)), u"Ναι."_s);
        QCOMPARE(syncAwait(helper.ask(u"Γεια"_s)), u"Ναι."_s);
        QCOMPARE(m_server->requestsTo("GET", listPath).size(), 1);
        QCOMPARE(m_model->bodies().size(), 2);
        // Gemini's API takes the model from the URL instead of the body, so the body can be
        // checked for openai alone.
        if (provider == u"openai"_s)
            QCOMPARE(m_model->bodies().last().value(u"model"_s).toString(), best);
    }

    // reset() empties the conversation but keeps the short mail ids and the aliases. Requests 0
    // and 1 belong to the first question, 2 and 3 to the one after the reset, and results 1 and 3
    // must be equal.
    void resetKeepsIdsAndAliases()
    {
        Assistant &helper = assistant(u"claude"_s);
        const ScriptedReply list = ScriptedReply::call(u"list_emails"_s, {{u"only_orders"_s, false}});
        m_model->script({list, ScriptedReply::answer(u"Δύο."_s), list, ScriptedReply::answer(u"Δύο."_s)});
        syncAwait(helper.ask(u"Πόσα email;"_s));
        helper.reset();
        syncAwait(helper.ask(u"Πόσα email;"_s));
        QCOMPARE(m_model->conversation(2).size(), 1);
        const QStringList before = m_model->toolResults(1);
        QCOMPARE(m_model->toolResults(3), before);
        QVERIFY(before.first().contains(u"{\"id\":\"e1\",\"date\""_s));
        QVERIFY(before.first().contains(u"\"from\":\"Αποστολέας 1\""_s));
    }
};

// The class has Q_OBJECT inside a .cpp file, so the moc output must be included here, after the
// class is complete.
TESSARO_TEST_GUILESS_MAIN(AssistantTest)
#include "test_assistant.moc"
