/*
 * Plain rules for the job editor, computed from a job value without changing it: the hosts that
 * can have a thread count, whether the Trash note applies, pattern counts, and the creation,
 * swapping and finding of pairs. The host functions look at enabled pairs only, while the Trash
 * rule looks at every pair. Network knowledge comes in as a callback, so nothing here queries a
 * volume itself.
 */
#include "app/JobEditRules.h"

#include <QSet>

#include <algorithm>

namespace ordel {

namespace {

/// Code point by code point after composition, so "é" typed either way sorts once.
bool codePointLess(const QString& a, const QString& b) {
    // Comparing UTF-32 values matters beyond U+FFFF: in UTF-16 the surrogates of U+1F600 (D83D
    // DE00) would sort before U+FF5E, although its code point is higher.
    const QList<uint> left = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

Endpoint newLocalEndpoint() {
    Endpoint endpoint;
    // Each side gets its own identifier, so the two sides of a new pair are distinguishable from
    // the start.
    endpoint.id = QUuid::createUuid();
    endpoint.type = EndpointType::local;
    return endpoint;
}

} // namespace

QStringList concurrencyHosts(const SyncJob& job) {
    QStringList hosts;
    QSet<QString> seen;
    for (const FolderPair& pair : job.pairs) {
        if (!pair.enabled)
            continue;
        for (const Endpoint* side : {&pair.source, &pair.target}) {
            const QString label = side->hostLabel();
            // Duplicates are found by the composed form, but the list keeps the label as first
            // met. Two spellings of "é" therefore give one row, shown in the spelling of the
            // earlier pair.
            const QString key = label.normalized(QString::NormalizationForm_C);
            if (!seen.contains(key)) {
                seen.insert(key);
                hosts.append(label);
            }
        }
    }
    std::sort(hosts.begin(), hosts.end(), codePointLess);
    return hosts;
}

std::optional<Endpoint> sftpEndpointForHost(const SyncJob& job, const QString& hostLabel) {
    for (const FolderPair& pair : job.pairs) {
        if (!pair.enabled)
            continue;
        for (const Endpoint* side : {&pair.source, &pair.target})
            if (side->type == EndpointType::sftp && side->hostLabel() == hostLabel)
                return *side;
    }
    return std::nullopt;
}

qint64 hostThreadCount(const SyncJob& job, const QString& hostLabel) {
    return job.options.hostThreads.value(hostLabel, kDefaultHostThreads);
}

bool isRemoteForTrash(const Endpoint& endpoint, const std::function<std::optional<bool>(const QString&)>& isNetworkPath) {
    switch (endpoint.type) {
    case EndpointType::sftp:
    case EndpointType::rclone:
        return true;
    case EndpointType::local:
    case EndpointType::smb:
        // An answer still unknown counts as local, so the caller has to ask again once the
        // callback can tell.
        return isNetworkPath(endpoint.localPath()).value_or(false);
    }
    return false;
}

bool needsTrashNote(const SyncJob& job, const std::function<std::optional<bool>(const QString&)>& isNetworkPath) {
    if (job.options.deletePolicy != DeletePolicy::trash)
        return false;
    // Disabled pairs are included on purpose of the rule: switching a pair off does not hide the
    // note.
    for (const FolderPair& pair : job.pairs)
        if (isRemoteForTrash(pair.source, isNetworkPath) || isRemoteForTrash(pair.target, isNetworkPath))
            return true;
    return false;
}

int patternCount(const FilterSet& filters) {
    // Counts are taken after the empty texts are gone: includes {"a", ""} and excludes {"b"} give
    // 2.
    const FilterSet cleaned = filters.removingEmptyPatterns();
    return int(cleaned.includes.size() + cleaned.excludes.size() + cleaned.newestOnly.size());
}

int pairFilterCount(const FolderPair& pair) { return pair.pairFilters ? patternCount(*pair.pairFilters) : 0; }

FolderPair makeNewPair() {
    FolderPair pair;
    pair.id = QUuid::createUuid();
    pair.source = newLocalEndpoint();
    pair.target = newLocalEndpoint();
    pair.enabled = true;
    return pair;
}

FolderPair swappedPair(FolderPair pair) {
    // Whole endpoints change places, so each endpoint's id travels with it and only the roles of
    // source and target change.
    std::swap(pair.source, pair.target);
    return pair;
}

std::optional<qsizetype> pairIndex(const SyncJob& job, const QUuid& pairId) {
    // The index holds only until the job's pairs are next added to, removed or reordered; look it
    // up again by id after such an edit.
    for (qsizetype i = 0; i < job.pairs.size(); ++i)
        if (job.pairs.at(i).id == pairId)
            return i;
    return std::nullopt;
}

} // namespace ordel
