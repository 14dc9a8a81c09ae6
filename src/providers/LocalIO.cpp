#include "providers/LocalIO.h"

namespace ordel {

QThreadPool& localIOQueue() {
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool;  // lives for the process, like the queue it stands for
        created->setObjectName(QStringLiteral("com.velmora.ordel.local-io"));
        created->setMaxThreadCount(64);
        return created;
    }();
    return *pool;
}

} // namespace ordel
