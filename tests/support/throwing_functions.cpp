// A test program whose functions throw, for test_main_helper: the throws must
// fail their own functions and leave the others running.
#include "platform/errors/app_error.h"
#include "tests/support/test_main.h"

#include <stdexcept>

class ThrowingFunctions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void throwsAppError() { throw platform::AppError(QStringLiteral("Η σύνδεση χάθηκε")); }

    void throwsInTheSecondRow_data()
    {
        QTest::addColumn<bool>("throws");
        QTest::newRow("quiet") << false;
        QTest::newRow("loud") << true;
    }

    void throwsInTheSecondRow()
    {
        QFETCH(bool, throws);
        if (throws)
            throw std::out_of_range("index 7 past the end");
    }

    void throwsSomethingElse() { throw 42; }

    void runsAfterwards() { QVERIFY(true); }
};

TESSARO_TEST_GUILESS_MAIN(ThrowingFunctions)
#include "throwing_functions.moc"
