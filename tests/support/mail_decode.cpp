#include "tests/support/mail_decode.h"

#include <QJsonDocument>
#include <QProcess>

#include <stdexcept>

namespace test_support {

QJsonObject decodeMail(const QByteArray &raw)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TESSARO_TEST_SUPPORT_DIR "/mail_decode.py")});
    if (!python.waitForStarted())
        throw std::runtime_error("python3 did not start");
    python.write(raw);
    python.closeWriteChannel();
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        throw std::runtime_error(("mail_decode.py failed: " + python.readAllStandardError()).toStdString());
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

} // namespace test_support
