#pragma once

#include "order_intake/app/shared_item.h"
#include "order_intake/ui/stats/voice_order_page.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace order_intake {

// What other applications share into this one: the items the application was
// started with, asked for once, and the batches shared while it runs.
class ShareReceiver : public QObject
{
    Q_OBJECT

public:
    // The items shared at start-up (empty for none).
    virtual QCoro::Task<QList<SharedItem>> initial() = 0;
    // Forgets the start-up items, so they are not delivered twice.
    virtual void reset() = 0;

Q_SIGNALS:
    void received(const QList<SharedItem> &items);
};

// Linux's sharing: the files named on the command line ("Open with"), as
// shared files at start-up. Nothing arrives while the application runs.
class CommandLineShares : public ShareReceiver
{
    Q_OBJECT

public:
    explicit CommandLineShares(QStringList arguments);

    QCoro::Task<QList<SharedItem>> initial() override;
    void reset() override { m_items.clear(); }

private:
    QList<SharedItem> m_items;
};

enum class PhotoFrom { camera, gallery };

// The platform facilities the root screen's new orders come through; tests
// replace them.
struct HomeSeams
{
    std::shared_ptr<ShareReceiver> shares;
    // A PDF or picture file chosen in the system's file chooser; none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context)> chooseFile;
    // The plain text of the clipboard ("" for none).
    std::function<QString()> clipboardText;
    // A photo's bytes from the camera or the gallery; none when cancelled.
    std::function<QCoro::Task<std::optional<QByteArray>>(QWidget *context, PhotoFrom from)> takePhoto;
    // A dictated order; none when the page was closed without one.
    std::function<QCoro::Task<std::optional<VoiceOrder>>(QWidget *context)> dictate;

    // The system's own: on Linux the command line's files, the file chooser
    // (also for the gallery) and the clipboard; no camera; dictation on the
    // voice order page, with the system's speech recognition.
    static HomeSeams system(QStringList arguments = {});
};

} // namespace order_intake
