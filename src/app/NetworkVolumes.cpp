/*
 * Answers from a cache whether a path is on a network volume, and fills it in the background. A
 * first request queues a query on the pool; its result returns to the object's thread, is stored,
 * and is announced by a signal. Cache and pending set are touched on that thread only, so they
 * need no lock.
 */
#include "app/NetworkVolumes.h"

#include "platform/VolumeQueries.h"

#include <QPointer>
#include <QThreadPool>

namespace ordel {

NetworkVolumes& NetworkVolumes::shared() {
    static NetworkVolumes* instance = new NetworkVolumes;
    return *instance;
}

NetworkVolumes::NetworkVolumes() : pool_(new QThreadPool) {
    // A few threads, so one hung mount leaves the others answerable.
    pool_->setMaxThreadCount(4);
    pool_->setExpiryTimeout(30000);
}

std::optional<bool> NetworkVolumes::isNetworkVolume(const QString& path) {
    if (const auto found = known_.constFind(path); found != known_.constEnd())
        return *found;
    // Repeated requests while a query is running do not start another.
    if (!pending_.contains(path)) {
        pending_.insert(path);
        QPointer<NetworkVolumes> self(this);
        pool_->start([self, path] {
            const bool onNetwork = ordel::isNetworkVolume(path);
            QMetaObject::invokeMethod(self, [self, path, onNetwork] {
                if (self)
                    self->store(path, onNetwork);
            }, Qt::QueuedConnection);
        });
    }
    return std::nullopt;
}

void NetworkVolumes::store(const QString& path, bool onNetwork) {
    pending_.remove(path);
    known_.insert(path, onNetwork);
    emit resolved(path);
}

} // namespace ordel
