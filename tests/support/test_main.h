#pragma once

// TESSARO_TEST_MAIN and TESSARO_TEST_GUILESS_MAIN stand for QTEST_MAIN and
// QTEST_GUILESS_MAIN. A test function (or init, cleanup, data function) that
// throws fails with the exception's message and the run goes on with the next
// one; plain QtTest ends the whole executable at the first exception, and the
// functions after it never run.

#include <QByteArray>
#include <QMetaObject>
#include <QTest>

#include <exception>

namespace test_support {

template <typename TestObject>
class FailOnThrow final : public TestObject
{
public:
    // QTest finds and calls the test functions through this meta-object: the
    // test class's own, with its call function wrapped.
    const QMetaObject *metaObject() const override
    {
        static const QMetaObject wrapped = [] {
            QMetaObject copy = TestObject::staticMetaObject;
            copy.d.static_metacall = &guardedCall;
            return copy;
        }();
        return &wrapped;
    }

private:
    static void guardedCall(QObject *object, QMetaObject::Call kind, int id, void **arguments)
    {
        try {
            TestObject::staticMetaObject.d.static_metacall(object, kind, id, arguments);
        } catch (const std::exception &error) {
            QTest::qFail(QByteArray("Unhandled exception: " + QByteArray(error.what())).constData(), __FILE__,
                         __LINE__);
        } catch (...) {
            QTest::qFail("Unhandled exception of an unknown type", __FILE__, __LINE__);
        }
    }
};

} // namespace test_support

#define TESSARO_TEST_MAIN(TestObject) QTEST_MAIN(test_support::FailOnThrow<TestObject>)
#define TESSARO_TEST_GUILESS_MAIN(TestObject) QTEST_GUILESS_MAIN(test_support::FailOnThrow<TestObject>)
