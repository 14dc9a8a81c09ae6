#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class QThreadPool;

namespace ordel {

/// Whether local folders lie on network volumes, for the drive icons of the job cards.
/// The query can hang on a dead NFS or SMB mount, so it runs on worker threads of its own and
/// the answer is kept per path; the UI thread only reads the cache. Lives on the UI thread.
class NetworkVolumes : public QObject {
    Q_OBJECT
public:
    static NetworkVolumes& shared();

    /// The known answer, or nothing while it is being found out (the first call starts the query;
    /// `resolved` follows).
    std::optional<bool> isNetworkVolume(const QString& path);

signals:
    void resolved(const QString& path);

private:
    NetworkVolumes();
    void store(const QString& path, bool onNetwork);

    QHash<QString, bool> known_;
    QSet<QString> pending_;
    QThreadPool* pool_; // never destroyed: its destructor would wait for a query stuck on a dead mount
};

} // namespace ordel
