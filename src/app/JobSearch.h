#pragma once

#include "app/RelativeText.h"

#include <QList>
#include <QString>

#include <memory>

namespace ordel {

struct SyncJob;

/// The job-list search: does a name contain the query, ignoring letter case and diacritics as
/// the user's language does (ICU string search with a collator at primary strength).
class NameSearch {
public:
    /// `query` is used as given; an empty query matches every name.
    explicit NameSearch(const QString& query, const QByteArray& locale = formattingLocale());
    ~NameSearch();
    NameSearch(const NameSearch&) = delete;
    NameSearch& operator=(const NameSearch&) = delete;

    bool matches(const QString& name) const;

private:
    struct Icu;
    QString query_;
    std::unique_ptr<Icu> icu_;
};

/// The text with blanks and tabs (not line breaks) trimmed from both ends, as search texts and
/// group names are compared.
QString trimBlanksAndTabs(const QString& search);

/// The jobs whose stored name contains the trimmed search text, in stored order; all jobs
/// when it is empty. Notes, groups, paths and the placeholder of an unnamed job are not searched.
QList<SyncJob> filteredJobs(const QList<SyncJob>& jobs, const QString& search,
                            const QByteArray& locale = formattingLocale());

} // namespace ordel
