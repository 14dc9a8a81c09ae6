/*
 * Filters jobs by name with ICU string search. The constructor opens a collator and a search for
 * one query, and each name is then set as the text of that same search, so a whole list costs one
 * setup. If ICU cannot be opened, matching falls back to Qt's case-insensitive test. Since
 * matching changes the shared search object, one NameSearch must not be used from two threads at
 * once, although matches is const.
 */
#include "app/JobSearch.h"

#include "model/SyncJob.h"

#include <unicode/ucol.h>
#include <unicode/usearch.h>

namespace ordel {

namespace {

// The pointer leads into the string's own buffer, so the string must outlive its use and stay
// unmodified.
const UChar* icuText(const QString& text) {
    return reinterpret_cast<const UChar*>(text.utf16());
}

bool isBlankOrTab(QChar c) {
    // The category covers spaces such as the no-break space; a tab is a control character and
    // needs its own test.
    return c == u' ' || c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

struct NameSearch::Icu {
    UCollator* collator = nullptr;
    UStringSearch* search = nullptr;
    ~Icu() {
        // The search uses the collator without owning it, so it is closed first.
        if (search)
            usearch_close(search);
        if (collator)
            ucol_close(collator);
    }
};

NameSearch::NameSearch(const QString& query, const QByteArray& locale) : query_(query) {
    if (query_.isEmpty())
        return;
    // Held locally until both handles are open. An early return frees what was opened and leaves
    // icu_ null, which selects the fallback.
    auto icu = std::make_unique<Icu>();
    UErrorCode status = U_ZERO_ERROR;
    icu->collator = ucol_open(locale.constData(), &status);
    if (U_FAILURE(status))
        return;
    ucol_setStrength(icu->collator, UCOL_PRIMARY);
    // The search needs some text to open on; each name replaces it.
    static const QString placeholder = QStringLiteral(" ");
    // ICU keeps pointers to both texts instead of copying them, hence the member query_ and the
    // static placeholder.
    icu->search = usearch_openFromCollator(icuText(query_), int32_t(query_.size()), icuText(placeholder), 1,
                                           icu->collator, nullptr, &status);
    if (U_FAILURE(status))
        return;
    icu_ = std::move(icu);
}

// Defined here because destroying the unique_ptr needs the complete Icu type.
NameSearch::~NameSearch() = default;

bool NameSearch::matches(const QString& name) const {
    if (query_.isEmpty())
        return true;
    // Needed before the search, as ICU rejects an empty text with an error.
    if (name.isEmpty())
        return false;
    if (!icu_) // no collator for this locale: fall back to a case-insensitive test
        return name.contains(query_, Qt::CaseInsensitive);
    UErrorCode status = U_ZERO_ERROR;
    usearch_setText(icu_->search, icuText(name), int32_t(name.size()), &status);
    if (U_FAILURE(status))
        return false;
    const int32_t found = usearch_first(icu_->search, &status);
    return U_SUCCESS(status) && found != USEARCH_DONE;
}

QString trimBlanksAndTabs(const QString& search) {
    qsizetype begin = 0;
    qsizetype end = search.size();
    while (begin < end && isBlankOrTab(search.at(begin)))
        ++begin;
    // The bound stops at begin, so a text of blanks alone ends as an empty one.
    while (end > begin && isBlankOrTab(search.at(end - 1)))
        --end;
    return search.sliced(begin, end - begin);
}

QList<SyncJob> filteredJobs(const QList<SyncJob>& jobs, const QString& search, const QByteArray& locale) {
    const QString query = trimBlanksAndTabs(search);
    if (query.isEmpty())
        return jobs;
    const NameSearch matcher(query, locale);
    QList<SyncJob> result;
    for (const SyncJob& job : jobs) {
        if (matcher.matches(job.name))
            result.append(job);
    }
    return result;
}

} // namespace ordel
