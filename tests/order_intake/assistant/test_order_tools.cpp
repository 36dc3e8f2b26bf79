/*
 * Runs the order tools directly, with no model and no HTTP, and checks the JSON they return, the
 * failures they raise and what they do to the open order. tools() builds a toolbox that either
 * aliases names through the shared m_privacy, as for a cloud provider, or passes them as they are.
 * Successful calls go through run(), refused ones through failureOf(). The tests then look at the
 * rows, the list of changes, the items waiting to be confirmed, and the ids that reached the mail
 * source and the opener.
 */
#include "order_intake/assistant/order_tools.h"
#include "order_intake/ai/privacy.h"
#include "order_intake/engine/text.h"
#include "tests/order_intake/assistant/assistant_fixture.h"
#include "tests/order_intake/app/order_fixture.h"
#include "tests/support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace order_intake;
using namespace test_support;
using namespace Qt::StringLiterals;
using namespace assistant_fixture;


class OrderToolsTest : public OrderStateTest
{
    Q_OBJECT

    Privacy m_privacy;
    QStringList m_opened; // ids the mail opener was asked for

    // The tools as a cloud provider (names aliased) or the local one sees them.
    std::unique_ptr<OrderToolbox> tools(bool cloud)
    {
        // Stands for opening a mail in the application. The id is recorded before it is looked up,
        // so ids that lead nowhere can be checked too.
        MailOpener opener = [this](QString id) -> QCoro::Task<std::shared_ptr<Order>> {
            m_opened.append(id);
            if (!m_source->messages.contains(id))
                co_return std::shared_ptr<Order>();
            // An empty order is enough, since the tool reports just the id; a null pointer means
            // that the mail was not found.
            co_return std::make_shared<Order>();
        };
        // A null Privacy switches aliasing off. The toolbox works on the test's own m_privacy, so
        // a test can ask it afterwards which alias a name got.
        return std::make_unique<OrderToolbox>(*m_state, cloud ? &m_privacy : nullptr, opener);
    }

    // Parsing loses the order of the members. Tests that care about the order or the exact bytes
    // call the toolbox themselves and compare the raw JSON.
    QJsonObject run(OrderToolbox &toolbox, const QString &name, const QJsonObject &arguments = {})
    {
        return objectOf(syncAwait(toolbox.run(name, arguments)));
    }

    QStringList rowCodes() const
    {
        QStringList codes;
        for (const Row &line : std::as_const(m_state->openOrder->rows))
            codes.append(line.code);
        return codes;
    }

private Q_SLOTS:
    // A fresh Privacy makes the alias numbers start from 1 in each test. No mails are added here,
    // so a test that lists them sees just its own.
    void init()
    {
        startState();
        m_privacy = Privacy();
        m_opened.clear();
        openFixtureOrder(*m_state);
    }

    // Checks the tool definitions against what a strict schema asks for: an object, no additional
    // properties, and each property named as required.
    void toolList()
    {
        QStringList names;
        for (const platform::ai::ToolDefinition &tool : orderTools()) {
            names.append(tool.name);
            QCOMPARE(tool.inputSchema.value(u"type"_s).toString(), u"object"_s);
            QCOMPARE(tool.inputSchema.value(u"additionalProperties"_s), QJsonValue(false));
            // Every property is required.
            QStringList required;
            for (const QJsonValue &name : tool.inputSchema.value(u"required"_s).toArray())
                required.append(name.toString());
            // QJsonObject returns its keys sorted, so the required names are sorted as well before
            // the two lists are compared.
            required.sort();
            QCOMPARE(required, tool.inputSchema.value(u"properties"_s).toObject().keys());
        }
        QCOMPARE(names, (QStringList{u"get_current_order"_s, u"search_items"_s, u"change_row_item"_s,
                                     u"set_row_quantity"_s, u"add_row"_s, u"delete_row"_s, u"list_emails"_s,
                                     u"read_email"_s, u"open_email"_s}));
        QVERIFY(orderTools().first().inputSchema.value(u"properties"_s).toObject().isEmpty());
        // Index 3 is set_row_quantity in the order checked above. Its unit is a closed list of two
        // values, the same two the tool itself accepts.
        const QJsonObject unit = orderTools()[3].inputSchema[u"properties"_s][u"unit"_s].toObject();
        QCOMPARE(unit, (QJsonObject{{u"type"_s, u"string"_s}, {u"enum"_s, QJsonArray{u"ΤΕΜ"_s, u"ΚΙΒ"_s}}}));
        QCOMPARE(toolLabel(u"search_items"_s), u"ψάχνω στον κατάλογο"_s);
        QCOMPARE(toolLabel(u"open_email"_s), u"ανοίγω email"_s);
        // A name without a label is shown as it is, so an unknown tool still gives a readable
        // step.
        QCOMPARE(toolLabel(u"other_tool"_s), u"other_tool"_s);
    }

    void currentOrderForCloud()
    {
        auto toolbox = tools(true);
        // Kept as raw bytes, because the beginning and the second row are compared with the order
        // of their members.
        const QByteArray json = syncAwait(toolbox->run(u"get_current_order"_s, {}));
        // Members in a fixed order.
        const QByteArray head = quoted("{'customer':'Πελάτης 1','subject':'Παραγγελία 17','from':'Αποστολέας 2','date':'");
        // Three pieces at 6 to a box give 0.5 boxes. The quantity is text as on the row, while
        // pieces and boxes are numbers. This row has confidence 70 and is marked for checking.
        const QByteArray secondRow = quoted("{'row':2,'code':'S101','name':'Σιρόπι καραμέλα 700ml','quantity':'3',"
                                     "'unit':'ΤΕΜ','pieces':3,'boxes':0.5,'pieces_per_box':6,'confidence':70,"
                                     "'needs_check':true,'email_text':'καραμελα 3'}");
        QVERIFY2(json.startsWith(head), json.constData());
        QVERIFY2(json.contains(secondRow), json.constData());
        const QJsonObject order = objectOf(json);
        QCOMPARE(order.value(u"date"_s).toString(), u"2026-03-05T09:41:00"_s);
        QCOMPARE(order.value(u"order_no"_s).toString(), u"17"_s);
        const QJsonArray rows = order.value(u"rows"_s).toArray();
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0][u"needs_check"_s], QJsonValue(false));
        QCOMPARE(rows[3][u"needs_check"_s], QJsonValue(true));
        // Only the lines that look like order items go to a cloud provider.
        const QJsonArray lines = order.value(u"email_lines"_s).toArray();
        QVERIFY(lines.contains(u"Σιρόπι φράουλα 2 κιβ"_s));
        QVERIFY(lines.contains(u"κυπελλα 50 τεμ"_s));
        // The greeting, the phone line, the thanks and the blank line are left out, since none of
        // them looks like an item.
        for (const QString &private_ : {u"Καλημέρα σας,"_s, u"τηλ 2310123456"_s, u"Ευχαριστώ"_s, u""_s})
            QVERIFY2(!lines.contains(private_), qPrintable(private_));
        // The names keep their aliases for later texts.
        QCOMPARE(m_privacy.redact(u"ο Γιώργος Παππάς του μάρκετ αλφα"_s), u"ο Αποστολέας 2 του Πελάτης 1"_s);
    }

    // Nothing leaves the machine for the local provider, so it gets the real names, the sender's
    // address and each line of the mail, in order.
    void currentOrderForLocal()
    {
        auto toolbox = tools(false);
        const QJsonObject order = run(*toolbox, u"get_current_order"_s);
        QCOMPARE(order.value(u"customer"_s).toString(), u"Μάρκετ Αλφα"_s);
        QCOMPARE(order.value(u"from"_s).toString(), u"Γιώργος Παππάς <g.pappas@alfa.gr>"_s);
        QStringList lines;
        for (const QJsonValue &line : order.value(u"email_lines"_s).toArray())
            lines.append(line.toString());
        QCOMPARE(lines, mailLines());
    }

    // Reading without an open order is a normal result with a note the model can act on. Changing
    // without one is a failure.
    void noOpenOrder()
    {
        m_state->openOrder.reset();
        auto toolbox = tools(true);
        const QByteArray none = quoted("{'open_order':null,'note':'Δεν είναι ανοιχτό κάποιο email.'}");
        QCOMPARE(syncAwait(toolbox->run(u"get_current_order"_s, {})), none);
        // One set of arguments fits all four tools, so no missing argument can be the cause; the
        // message about the open order must come.
        for (const QString &name : {u"change_row_item"_s, u"set_row_quantity"_s, u"add_row"_s, u"delete_row"_s})
            QCOMPARE(failureOf(toolbox->run(name, {{u"row"_s, 1}, {u"code"_s, u"S100"_s}, {u"quantity"_s, 1},
                                                   {u"unit"_s, u"ΤΕΜ"_s}})),
                     u"Δεν υπάρχει ανοιχτή παραγγελία."_s);
    }

    // The same query with and without inactive items shows that the flag alone decides whether the
    // inactive L200 is found.
    void searchItems_data()
    {
        QTest::addColumn<QJsonObject>("arguments");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<bool>("inactiveMarked");
        QTest::newRow("active only") << QJsonObject{{u"query"_s, u"700ml"_s}, {u"include_inactive"_s, false}}
                                     << QStringList{u"S100"_s, u"S101"_s} << false;
        QTest::newRow("with inactive") << QJsonObject{{u"query"_s, u"λικερ καρυδα"_s}, {u"include_inactive"_s, true}}
                                       << QStringList{u"L200"_s} << true;
        QTest::newRow("inactive not asked for")
            << QJsonObject{{u"query"_s, u"λικερ καρυδα"_s}, {u"include_inactive"_s, false}} << QStringList() << false;
        QTest::newRow("by code") << QJsonObject{{u"query"_s, u"W300"_s}} << QStringList{u"W300"_s} << false;
    }

    // Joins the best match and the other matches into one list. It is sorted before comparing, so
    // the test fixes which items are found and not how they rank.
    void searchItems()
    {
        QFETCH(QJsonObject, arguments);
        QFETCH(QStringList, codes);
        QFETCH(bool, inactiveMarked);
        auto toolbox = tools(true);
        const QJsonObject result = run(*toolbox, u"search_items"_s, arguments);
        QCOMPARE(result.value(u"query"_s), arguments.value(u"query"_s));
        // No match is no failure: best_match is present and null, and a note says so.
        if (codes.isEmpty()) {
            QCOMPARE(result.value(u"best_match"_s), QJsonValue(QJsonValue::Null));
            QCOMPARE(result.value(u"note"_s).toString(), u"Δεν βρέθηκε κανένα είδος."_s);
            return;
        }
        QStringList found{result[u"best_match"_s][u"code"_s].toString()};
        for (const QJsonValue &item : result.value(u"other_matches"_s).toArray())
            found.append(item[u"code"_s].toString());
        found.sort();
        QCOMPARE(found, codes);
        const QJsonObject best = result.value(u"best_match"_s).toObject();
        // The member active appears just on inactive items, where it is false. An active item
        // leaves it out.
        QCOMPARE(best.contains(u"active"_s), inactiveMarked);
        if (inactiveMarked)
            QCOMPARE(best.value(u"active"_s), QJsonValue(false));
        QVERIFY(best.contains(u"pieces_per_box"_s));
    }

    // Adding a row needs the catalogue as much as searching does, because the code has to be
    // looked up; both fail with the same message.
    void searchWithoutCatalogue()
    {
        m_state->catalog.reset();
        auto toolbox = tools(true);
        QCOMPARE(failureOf(toolbox->run(u"search_items"_s, {{u"query"_s, u"νερό"_s}})),
                 u"Δεν έχει φορτωθεί ο κατάλογος ειδών."_s);
        QCOMPARE(failureOf(toolbox->run(u"add_row"_s, {{u"code"_s, u"W300"_s}, {u"quantity"_s, 1},
                                                      {u"unit"_s, u"ΤΕΜ"_s}})),
                 u"Δεν έχει φορτωθεί ο κατάλογος ειδών."_s);
    }

    // A failing change leaves the order as it was.
    void refusedChanges_data()
    {
        // The messages are meant for the model, which can correct itself from them: they name the
        // bad row and how many rows there are, or the tool that finds codes.
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QJsonObject>("arguments");
        QTest::addColumn<QString>("message");
        const QString noRow0 = u"Δεν υπάρχει γραμμή 0 (η παραγγελία έχει 4 γραμμές)."_s;
        const QString noRow5 = u"Δεν υπάρχει γραμμή 5 (η παραγγελία έχει 4 γραμμές)."_s;
        // Rows count from 1, so 0 is refused just like 5 in an order of 4.
        QTest::newRow("item, row 0") << u"change_row_item"_s << QJsonObject{{u"row"_s, 0}, {u"code"_s, u"S100"_s}}
                                     << noRow0;
        QTest::newRow("item, row past the end")
            << u"change_row_item"_s << QJsonObject{{u"row"_s, 5}, {u"code"_s, u"S100"_s}} << noRow5;
        // The message repeats the code as it was given, spaces included, hence the two blanks
        // before X999 and the one before the full stop.
        QTest::newRow("item, unknown code")
            << u"change_row_item"_s << QJsonObject{{u"row"_s, 1}, {u"code"_s, u" X999 "_s}}
            << u"Δεν υπάρχει είδος με κωδικό  X999 . Βρες τον με search_items."_s;
        // A number written as text is not converted, and a missing argument gets the same message
        // as one of the wrong type.
        QTest::newRow("item, row as text")
            << u"change_row_item"_s << QJsonObject{{u"row"_s, u"1"_s}, {u"code"_s, u"S100"_s}}
            << u"Το όρισμα row πρέπει να είναι αριθμός."_s;
        QTest::newRow("item, no arguments")
            << u"change_row_item"_s << QJsonObject() << u"Το όρισμα row πρέπει να είναι αριθμός."_s;
        QTest::newRow("quantity, row past the end")
            << u"set_row_quantity"_s << QJsonObject{{u"row"_s, 5}, {u"quantity"_s, 2}, {u"unit"_s, u"ΤΕΜ"_s}}
            << noRow5;
        // The unit is compared exactly; lower-case letters are refused.
        QTest::newRow("quantity, unit not ΤΕΜ or ΚΙΒ")
            << u"set_row_quantity"_s << QJsonObject{{u"row"_s, 1}, {u"quantity"_s, 2}, {u"unit"_s, u"κιβ"_s}}
            << u"Η μονάδα πρέπει να είναι ΤΕΜ ή ΚΙΒ."_s;
        QTest::newRow("quantity missing")
            << u"set_row_quantity"_s << QJsonObject{{u"row"_s, 1}, {u"unit"_s, u"ΤΕΜ"_s}}
            << u"Το όρισμα quantity πρέπει να είναι αριθμός."_s;
        QTest::newRow("add, unknown code")
            << u"add_row"_s << QJsonObject{{u"code"_s, u"X1"_s}, {u"quantity"_s, 1}, {u"unit"_s, u"ΤΕΜ"_s}}
            << u"Δεν υπάρχει είδος με κωδικό X1. Βρες τον με search_items."_s;
        QTest::newRow("delete, row 0") << u"delete_row"_s << QJsonObject{{u"row"_s, 0}} << noRow0;
        QTest::newRow("unknown tool") << u"drop_table"_s << QJsonObject() << u"Άγνωστο εργαλείο drop_table"_s;
    }

    void refusedChanges()
    {
        QFETCH(QString, tool);
        QFETCH(QJsonObject, arguments);
        QFETCH(QString, message);
        // Taken before the call, as the whole list is compared afterwards. A change made before
        // the failing check would show up here.
        const QList<Row> before = m_state->openOrder->rows;
        auto toolbox = tools(true);
        // Must exist before the tool runs, since it records just the signals sent after it was
        // made. A refused change may not announce itself.
        QSignalSpy touched(m_state.get(), &AppState::openOrderChanged);
        QCOMPARE(failureOf(toolbox->run(tool, arguments)), message);
        QCOMPARE(m_state->openOrder->rows, before);
        QVERIFY(toolbox->changes().isEmpty());
        QCOMPARE(touched.size(), 0);
    }

    // Follows one change through the row, the signal, the list of changes and the items waiting to
    // be confirmed.
    void changeRowItem()
    {
        auto toolbox = tools(true);
        QSignalSpy touched(m_state.get(), &AppState::openOrderChanged);
        // An integer may come as a number with a fraction; the code with spaces around it.
        const QByteArray json = syncAwait(toolbox->run(u"change_row_item"_s, {{u"row"_s, 2.0}, {u"code"_s, u" W300 "_s}}));
        const QByteArray expected = quoted("{'row':2,'code':'W300','name':'Νερό φυσικό 500ml'}");
        QCOMPARE(json, expected);
        // A row set by the tool counts as certain, with score 100, and is marked as coming from
        // the assistant. The pieces per box come from the new item, while the 3 pieces stay
        // because the quantity was not touched.
        const Row &changed = m_state->openOrder->rows[1];
        QCOMPARE(changed.code, u"W300"_s);
        QCOMPARE(changed.score, 100);
        QCOMPARE(changed.how, u"βοηθός"_s);
        QCOMPARE(changed.piecesPerBox, std::optional<double>(24));
        QCOMPARE(changed.pieces, std::optional<double>(3));
        QCOMPARE(touched.size(), 1);
        QCOMPARE(toolbox->changes(), QStringList{u"Γραμμή 2: είδος → W300 Νερό φυσικό 500ml"_s});
        QCOMPARE(toolbox->unconfirmedItems(), 1);
    }

    // What the model puts on a row is learned only once the clerk confirms it.
    void itemsAreLearnedWhenConfirmed()
    {
        auto toolbox = tools(true);
        const QString key = norm(mailLines()[2]);
        syncAwait(toolbox->run(u"change_row_item"_s, {{u"row"_s, 2}, {u"code"_s, u"W300"_s}}));
        syncAwait(toolbox->run(u"change_row_item"_s, {{u"row"_s, 3}, {u"code"_s, u"S100"_s}}));
        QCOMPARE(m_state->store.learnedCode(u"Μάρκετ Αλφα"_s, key), std::nullopt);
        // The clerk put row 3 back before confirming: only row 2 is learned.
        m_state->openOrder->rows[2].code = u"W300"_s;
        syncAwait(toolbox->confirmChanges());
        QCOMPARE(m_state->store.learnedCode(u"Μάρκετ Αλφα"_s, key), std::optional<QString>(u"W300"_s));
        QCOMPARE(m_state->store.learnedCode(u"Μάρκετ Αλφα"_s, norm(mailLines()[4])), std::nullopt);
        // Confirming empties the waiting list, including the row that was skipped.
        QCOMPARE(toolbox->unconfirmedItems(), 0);
        // A new question forgets what was not confirmed.
        syncAwait(toolbox->run(u"change_row_item"_s, {{u"row"_s, 4}, {u"code"_s, u"S101"_s}}));
        // After this there is nothing left to confirm, so the confirmation that follows must not
        // store a code for row 4.
        toolbox->clearChanges();
        syncAwait(toolbox->confirmChanges());
        QCOMPARE(m_state->store.learnedCode(u"Μάρκετ Αλφα"_s, norm(mailLines()[5])), std::nullopt);
    }

    void setRowQuantity_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("pieces");
        // Row 1 has 6 pieces to a box: 2.5 boxes are 15 pieces and 0.125 boxes are 0.75. The text
        // takes a decimal comma and drops a fraction of zero, so 3.0 becomes 3.
        QTest::newRow("2.5 boxes") << 2.5 << u"ΚΙΒ"_s << u"2,5"_s << 15.0;
        QTest::newRow("3.0 pieces") << 3.0 << u"ΤΕΜ"_s << u"3"_s << 3.0;
        QTest::newRow("0.125 boxes") << 0.125 << u"ΚΙΒ"_s << u"0,125"_s << 0.75;
    }

    // The text goes on the row and back to the model in the same form, while the pieces are
    // recalculated from the unit. A new quantity says nothing about which item a line means, so
    // there is nothing to learn.
    void setRowQuantity()
    {
        QFETCH(double, quantity);
        QFETCH(QString, unit);
        QFETCH(QString, text);
        QFETCH(double, pieces);
        auto toolbox = tools(true);
        const QJsonObject result =
            run(*toolbox, u"set_row_quantity"_s, {{u"row"_s, 1}, {u"quantity"_s, quantity}, {u"unit"_s, unit}});
        const Row &changed = m_state->openOrder->rows[0];
        QCOMPARE(changed.qty, text);
        QCOMPARE(changed.unit, unit);
        QCOMPARE(changed.pieces, std::optional<double>(pieces));
        QCOMPARE(changed.score, 100);
        QCOMPARE(result.value(u"quantity"_s).toString(), text);
        QCOMPARE(result.value(u"pieces"_s).toDouble(), pieces);
        QCOMPARE(toolbox->changes(), QStringList{u"Γραμμή 1: "_s + text + u' ' + unit});
        QCOMPARE(toolbox->unconfirmedItems(), 0);
    }

    // Adds at the end first and then deletes from the middle, which shifts the rows that follow.
    void addAndDeleteRows()
    {
        auto toolbox = tools(false);
        const QByteArray addedJson = quoted("{'row':5,'code':'L200','name':'Λικέρ καρύδα 700ml'}");
        const QByteArray deletedJson = quoted("{'deleted_row':2,'code':'S101','name':'Σιρόπι καραμέλα 700ml'}");
        QCOMPARE(syncAwait(toolbox->run(u"add_row"_s, {{u"code"_s, u"L200"_s}, {u"quantity"_s, 2},
                                                      {u"unit"_s, u"ΚΙΒ"_s}})),
                 addedJson);
        // A reference into the list of rows, so its checks have to come before the deletion below,
        // which moves the rows.
        const Row &added = m_state->openOrder->rows.last();
        // No line of the mail stands behind an added row, so its source text is empty and there is
        // no key under which its item could be learned.
        QCOMPARE(added.src, QString());
        // Two boxes at 12 pieces each.
        QCOMPARE(added.pieces, std::optional<double>(24));
        QCOMPARE(added.how, u"βοηθός"_s);
        QCOMPARE(syncAwait(toolbox->run(u"delete_row"_s, {{u"row"_s, 2}})), deletedJson);
        QCOMPARE(rowCodes(), (QStringList{u"S100"_s, u"W300"_s, u"K400"_s, u"L200"_s}));
        // Each text keeps the row number valid when the change was made: the new row is still
        // called 5, although the deletion has moved it to 4.
        QCOMPARE(toolbox->changes(), (QStringList{u"Νέα γραμμή 5: L200 Λικέρ καρύδα 700ml"_s,
                                                   u"Διαγράφηκε η γραμμή 2: S101 Σιρόπι καραμέλα 700ml"_s}));
        // Neither is an item to learn.
        QCOMPARE(toolbox->unconfirmedItems(), 0);
    }

    // total counts the mails that pass the filters, listed how many are returned: at most 20 for a
    // cloud provider and 60 for the local one. Of the 10 sent mails 5 are orders, so 35 orders
    // leave 30 not sent. A filter that is not given counts as false.
    void listEmails_data()
    {
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<QJsonObject>("arguments");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("listed");
        // 70 mails: every other one about an order, the first 10 sent, 3 of today.
        QTest::newRow("cloud, all") << true << QJsonObject{{u"only_orders"_s, false}, {u"only_not_sent"_s, false}}
                                    << 70 << 20;
        QTest::newRow("local, all") << false << QJsonObject() << 70 << 60;
        QTest::newRow("orders only") << true << QJsonObject{{u"only_orders"_s, true}} << 35 << 20;
        QTest::newRow("not sent only") << false << QJsonObject{{u"only_not_sent"_s, true}} << 60 << 60;
        QTest::newRow("orders not sent") << false
                                         << QJsonObject{{u"only_orders"_s, true}, {u"only_not_sent"_s, true}} << 30
                                         << 30;
    }

    void listEmails()
    {
        QFETCH(bool, cloud);
        QFETCH(QJsonObject, arguments);
        QFETCH(int, total);
        QFETCH(int, listed);
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < 70; ++i) {
            // The first word decides whether the mail is taken for an order. The long tail pushes
            // the subject past 80 characters, where the list cuts it.
            const QString subject = (i % 2 == 0 ? u"Παραγγελία "_s : u"Ενημέρωση "_s) + QString(81, u'x');
            // The first three fall at 10, 9 and 8 minutes past midnight, so they belong to today
            // at whatever hour the test runs. The others start four days back. A higher index is
            // always older, which is the newest-first order the list expects.
            const QDateTime date = i < 3 ? QDateTime(now.date(), QTime(0, 0)).addSecs(60 * (10 - i))
                                         : now.addDays(-1 - i);
            // Mail 5 has no sender name, to show what is listed instead.
            m_state->mails.append(header(u"id-%1"_s.arg(i), i == 5 ? QString() : u"Κατάστημα %1"_s.arg(i), subject,
                                         date));
            if (i < 10)
                m_state->sent.add(u"id-%1"_s.arg(i));
        }
        auto toolbox = tools(cloud);
        const QJsonObject result = run(*toolbox, u"list_emails"_s, arguments);
        QCOMPARE(result.value(u"today"_s).toString(), now.date().toString(Qt::ISODate));
        QCOMPARE(result.value(u"total"_s).toInt(), total);
        const QJsonArray mails = result.value(u"emails_newest_first"_s).toArray();
        QCOMPARE(mails.size(), listed);
        const QJsonObject first = mails.first().toObject();
        QCOMPARE(first.keys().size(), 7);
        QCOMPARE(first.value(u"id"_s).toString(), u"e1"_s);
        QCOMPARE(first.value(u"subject"_s).toString().size(), 80);
        // Sixteen characters reach to the minutes, without seconds or a zone.
        QCOMPARE(first.value(u"date"_s).toString().size(), 16);
        int today = 0;
        for (const QJsonValue &mail : mails)
            today += mail[u"today"_s].toBool() ? 1 : 0;
        // Today's mails are the newest and so lie within the limit; counting the listed ones must
        // therefore give the same number as the total. With a filter both count just the mails
        // that pass it.
        QCOMPARE(result.value(u"total_today"_s).toInt(), today);
        const bool ordersOnly = arguments.value(u"only_orders"_s).toBool();
        const bool notSentOnly = arguments.value(u"only_not_sent"_s).toBool();
        for (const QJsonValue &mail : mails) {
            QVERIFY(!ordersOnly || mail[u"is_order"_s].toBool());
            QVERIFY(!notSentOnly || !mail[u"sent"_s].toBool());
        }
        // With a filter the mails at index 0 and 5 are no longer those the checks below are
        // written for.
        if (ordersOnly || notSentOnly)
            return;
        // Newest first; the sender without a name.
        QCOMPARE(first.value(u"from"_s).toString(), cloud ? m_privacy.alias(u"Κατάστημα 0"_s, u"Αποστολέας"_s)
                                                          : u"Κατάστημα 0"_s);
        // Without a name the local provider sees the address. A cloud provider gets the alias of
        // the word for unknown, so the address does not go out.
        QCOMPARE(mails[5][u"from"_s].toString(), cloud ? m_privacy.alias(u"άγνωστος"_s, u"Αποστολέας"_s)
                                                       : u"mail@id-5.gr"_s);
    }

    // The model may use an id from an earlier answer, so an id must keep pointing to the same mail
    // when the list changes or a new question clears the changes.
    void shortIdsStay()
    {
        for (int i = 0; i < 3; ++i)
            m_state->mails.append(header(u"id-%1"_s.arg(i), u"Όνομα %1"_s.arg(i), u"Θέμα"_s,
                                         QDateTime::currentDateTime().addSecs(-60 * i)));
        auto toolbox = tools(true);
        run(*toolbox, u"list_emails"_s, {{u"only_orders"_s, false}});
        // A mail that arrives later gets the next id; the others keep theirs.
        m_state->mails.prepend(header(u"id-new"_s, u"Νέος"_s, u"Θέμα"_s, QDateTime::currentDateTime().addSecs(60)));
        toolbox->clearChanges();
        const QJsonArray mails = run(*toolbox, u"list_emails"_s).value(u"emails_newest_first"_s).toArray();
        QStringList ids;
        for (const QJsonValue &mail : mails)
            ids.append(mail[u"id"_s].toString());
        QCOMPARE(ids, (QStringList{u"e4"_s, u"e1"_s, u"e2"_s, u"e3"_s}));
    }

    // The model may give the short id, with spaces around it, or the real one; both must lead to
    // the same mail.
    void readEmail_data()
    {
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<QString>("id"); // as the model gives it
        QTest::newRow("cloud, short id") << true << u" e1 "_s;
        QTest::newRow("local, real id") << false << u"id-0"_s;
    }

    void readEmail()
    {
        QFETCH(bool, cloud);
        QFETCH(QString, id);
        m_state->mails.append(header(u"id-0"_s, u"Ανδρέας"_s, u"Παραγγελία"_s, QDateTime::currentDateTime()));
        MailRead read;
        read.name = u"Ανδρέας"_s;
        read.from = u"andreas@cafe.gr"_s;
        read.subject = u"Παραγγελία"_s;
        read.notes = {u"Το συνημμένο δεν διαβάστηκε."_s};
        // Odd lines look like items and even ones are thanks, 100 of each.
        for (int i = 0; i < 200; ++i)
            read.lines.append(i % 2 ? u"%1 κιβ Σιρόπι φράουλα"_s.arg(i) : u"Ευχαριστώ πολύ"_s);
        m_source->messages.insert(u"id-0"_s, read);
        auto toolbox = tools(cloud);
        // Short ids are handed out by listing, so e1 means nothing before this call.
        run(*toolbox, u"list_emails"_s);
        const QJsonObject result = run(*toolbox, u"read_email"_s, {{u"email_id"_s, id}});
        // The source is asked with the real id, whichever form the model used.
        QCOMPARE(m_source->reads, QStringList{u"id-0"_s});
        const QJsonArray lines = result.value(u"lines"_s).toArray();
        // The cloud provider gets the 100 item lines. The local one gets lines of both sorts, but
        // no more than 150 of the 200.
        QCOMPARE(lines.size(), cloud ? 100 : 150);
        QCOMPARE(lines.contains(u"Ευχαριστώ πολύ"_s), !cloud);
        // note is there when lines were held back for a cloud provider. It is separate from notes,
        // which carries the remarks made while reading the mail.
        QCOMPARE(result.contains(u"note"_s), cloud);
        QCOMPARE(result.value(u"notes"_s).toArray(), QJsonArray{u"Το συνημμένο δεν διαβάστηκε."_s});
        QCOMPARE(result.value(u"from"_s).toString(), cloud ? u"Αποστολέας 1"_s : u"Ανδρέας <andreas@cafe.gr>"_s);
    }

    // An id that was not handed out is passed on unchanged, as it could be a real one; the failure
    // comes once the source does not know it.
    void readUnknownEmail()
    {
        auto toolbox = tools(true);
        QCOMPARE(failureOf(toolbox->run(u"read_email"_s, {{u"email_id"_s, u"e9"_s}})), u"Το μήνυμα δεν βρέθηκε."_s);
        QCOMPARE(m_source->reads, QStringList{u"e9"_s});
    }

    // The opener gets the real id, while the answer to the model repeats the short one. For e7 the
    // opener returns no order, and the tool turns that into a failure.
    void openEmail()
    {
        m_state->mails.append(header(u"id-0"_s, u"Ανδρέας"_s, u"Παραγγελία"_s, QDateTime::currentDateTime()));
        m_source->messages.insert(u"id-0"_s, MailRead());
        auto toolbox = tools(true);
        run(*toolbox, u"list_emails"_s);
        const QByteArray opened = quoted("{'opened':'e1'}");
        QCOMPARE(syncAwait(toolbox->run(u"open_email"_s, {{u"email_id"_s, u"e1"_s}})), opened);
        QCOMPARE(failureOf(toolbox->run(u"open_email"_s, {{u"email_id"_s, u"e7"_s}})),
                 u"Το email δεν βρέθηκε στη λίστα."_s);
        QCOMPARE(m_opened, (QStringList{u"id-0"_s, u"e7"_s}));
    }
};

TESSARO_TEST_GUILESS_MAIN(OrderToolsTest)
#include "test_order_tools.moc"
