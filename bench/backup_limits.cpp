// Peak memory of opening an authentic backup whose content is large: makes a
// backup of one data file of random bytes, then opens it in a fresh process.
//
//   build/bench/backup_limits make <content MiB> <file>
//   /usr/bin/time -v build/bench/backup_limits open <file>
#include "order_intake/app/backup.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const QString password = u"bench-password"_s;
    if (arguments.size() == 4 && arguments[1] == u"make"_s) {
        // Base64 of random bytes: the content is the given size and barely compresses.
        QByteArray random(qsizetype(arguments[2].toLongLong()) * 3 / 4 << 20, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
        const QByteArray content = R"({"v":1,"date":"2025-03-07T10:00:00.000","files":{"stats.json":")"
            + random.toBase64() + R"("}})";
        QFile file(arguments[3]);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(order_intake::encryptBackup(content, password));
        return 0;
    }
    if (arguments.size() == 3 && arguments[1] == u"open"_s) {
        QFile file(arguments[2]);
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        try {
            const QJsonObject content = order_intake::decryptBackup(file.readAll(), password);
            std::printf("opened: %lld keys\n", static_cast<long long>(content.size()));
        } catch (const order_intake::BackupError &error) {
            std::printf("refused: %s\n", qPrintable(error.message()));
        }
        return 0;
    }
    return 2;
}
