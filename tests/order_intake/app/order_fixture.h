#pragma once

// What the order tests open orders with: a mail source of fixed messages, a
// small catalogue and customer list, and a state that has both, on its own storage.

#include "order_intake/app/order.h"
#include "order_intake/app/state.h"
#include "tests/support/memory_secret_store.h"
#include "tests/support/coro_wait.h"
#include "platform/xlsx/xlsx_reader.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class FakeMailSource final : public order_intake::MailSource
{
public:
    QHash<QString, order_intake::MailRead> messages;
    QStringList reads;  // ids asked for, in order
    QStringList marked; // ids marked as handled

    QCoro::Task<QList<order_intake::MailHeader>> list(int) override { co_return {}; }
    QCoro::Task<order_intake::MailRead> read(QString id) override
    {
        reads.append(id);
        if (!messages.contains(id))
            throw platform::AppError(QStringLiteral("Το μήνυμα δεν βρέθηκε."));
        co_return messages.value(id);
    }
    QCoro::Task<> markOpened(QString id) override
    {
        marked.append(id);
        co_return;
    }
    QString label() const override { return QStringLiteral("fake"); }
};

inline order_intake::Catalog testCatalog()
{
    using namespace Qt::StringLiterals;
    return order_intake::Catalog::fromSheet(platform::Sheet{
        {u"Κωδικός"_s, u"Περιγραφή"_s, u"Ενεργό"_s, u"Τεμ/Κιβώτιο"_s},
        {{u"S100"_s, u"Σιρόπι φράουλα 700ml"_s, u"ΝΑΙ"_s, u"6"_s},
         {u"S101"_s, u"Σιρόπι καραμέλα 700ml"_s, u"ΝΑΙ"_s, u"6"_s},
         {u"L200"_s, u"Λικέρ καρύδα 700ml"_s, u"ΟΧΙ"_s, u"12"_s},
         {u"W300"_s, u"Νερό φυσικό 500ml"_s, u"ΝΑΙ"_s, u"24"_s},
         {u"K400"_s, u"Κύπελλα χάρτινα"_s, u"ΝΑΙ"_s}}});
}

inline order_intake::Customers testCustomers()
{
    using namespace Qt::StringLiterals;
    return order_intake::Customers::fromSheet(
        platform::Sheet{{u"Κωδικός"_s, u"Επωνυμία"_s, u"ΑΦΜ"_s, u"Email"_s},
                        {{u"1024"_s, u"Μάρκετ Αλφα"_s, u"094012345"_s, u"orders@alfa.gr"_s},
                         {u"2048"_s, u"Καφέ Μπλε Ουρανός"_s}}});
}

// An order as the clerk leaves it after the review: a customer and one matched row.
inline order_intake::Order reviewedOrder()
{
    using namespace Qt::StringLiterals;
    order_intake::Order order;
    order.header.id = u"m:42"_s;
    order.mail.subject = u"Παραγγελία"_s;
    order.customer = order_intake::Customer{u"1024"_s, u"Μάρκετ Αλφα"_s};
    order.customerSure = true;
    order.orderNo = u"17"_s;
    order_intake::Row row;
    row.src = u"Σιρόπι φράουλα 2 κιβ"_s;
    row.code = u"S100"_s;
    row.name = u"Σιρόπι φράουλα 700ml"_s;
    row.qty = u"2"_s;
    row.unit = u"ΚΙΒ"_s;
    row.score = 100;
    order.rows = {row};
    return order;
}

// A state on its own storage under the folder, with the source, the catalogue and the customers.
inline std::unique_ptr<order_intake::AppState> orderState(const QString &folder,
                                                          std::shared_ptr<FakeMailSource> source,
                                                          std::shared_ptr<order_intake::DesktopServices> desktop = {})
{
    using namespace order_intake;
    using namespace Qt::StringLiterals;
    AppState::Services services;
    services.secrets = std::make_shared<MemorySecretStore>();
    services.folders = StorageFolders{folder + u"/prefs"_s, folder + u"/support"_s};
    services.desktop = std::move(desktop);
    auto state = std::make_unique<AppState>(AccountProvider(), QString(), std::move(services));
    test_support::syncAwait(state->storage.init());
    state->source = std::move(source);
    state->catalog = testCatalog();
    state->customers = testCustomers();
    return state;
}

// A test whose every function starts on a fresh folder, mail source and state.
class OrderStateTest : public QObject
{
protected:
    void startState()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        m_source = std::make_shared<FakeMailSource>();
        m_state = orderState(m_root->path(), m_source);
    }

    std::unique_ptr<QTemporaryDir> m_root;
    std::shared_ptr<FakeMailSource> m_source;
    std::unique_ptr<order_intake::AppState> m_state;
};
