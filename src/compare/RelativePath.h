#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace ordel {

// Relative paths: components joined by "/", no leading "/", the empty text for the base folder.
// Two paths are equal when their NFC forms are equal; they sort by their NFC forms, code point
// by code point (byte order of UTF-8). Letter case always matters. A name that is not UTF-8
// carries its bytes as lone surrogates (platform/FileNameCodec) and is never normalised.

/// Whether every character of `text` is plain ASCII (such text is composed already).
bool isAscii(QStringView text);

/// The NFC form of a path (shares the text when it already is NFC).
QString composedPath(const QString& path);

/// Code point order of two texts taken as they are (no normalisation): <0, 0 or >0.
int compareCodePoints(QStringView a, QStringView b) noexcept;

/// Path order: code point order of the NFC forms.
int comparePaths(const QString& a, const QString& b);
inline bool pathLess(const QString& a, const QString& b) { return comparePaths(a, b) < 0; }
/// Canonical equivalence.
bool pathsEqual(const QString& a, const QString& b);

/// The text before the last "/"; empty when there is none.
QString parentPath(const QString& path);
/// The text after the last "/" (the whole path when there is none).
QString lastPathComponent(const QString& path);
/// The proper prefixes ending just before each "/", from the top down (a/b/c: a, a/b).
QStringList ancestorPaths(const QString& path);

/// A set of relative paths under path equality (keys are held in NFC form).
class PathSet {
public:
    PathSet() = default;
    PathSet(std::initializer_list<QString> paths);

    void insert(const QString& path) { set_.insert(composedPath(path)); }
    void remove(const QString& path) { set_.remove(composedPath(path)); }
    bool contains(const QString& path) const { return set_.contains(composedPath(path)); }
    /// Whether one of the path's ancestors is in the set.
    bool containsAncestorOf(const QString& path) const;
    /// Whether the path or one of its ancestors is in the set.
    bool containsPathOrAncestor(const QString& path) const {
        return contains(path) || containsAncestorOf(path);
    }
    void unite(const PathSet& other) { set_.unite(other.set_); }

    qsizetype size() const { return set_.size(); }
    bool isEmpty() const { return set_.isEmpty(); }
    /// The members in NFC form.
    const QSet<QString>& values() const { return set_; }
    auto begin() const { return set_.begin(); }
    auto end() const { return set_.end(); }
    bool operator==(const PathSet&) const = default;

private:
    QSet<QString> set_;
};

/// A map keyed by relative paths under path equality (keys are held in NFC form).
template <typename T>
class PathMap {
public:
    void insert(const QString& path, T value) { map_.insert(composedPath(path), std::move(value)); }
    void remove(const QString& path) { map_.remove(composedPath(path)); }
    bool contains(const QString& path) const { return map_.contains(composedPath(path)); }
    /// The value for the path, or nullptr.
    const T* find(const QString& path) const {
        auto it = map_.constFind(composedPath(path));
        return it == map_.cend() ? nullptr : &it.value();
    }
    T value(const QString& path, const T& fallback = T()) const {
        const T* found = find(path);
        return found ? *found : fallback;
    }

    void reserve(qsizetype count) { map_.reserve(count); }
    qsizetype size() const { return map_.size(); }
    bool isEmpty() const { return map_.isEmpty(); }
    /// The entries with their keys in NFC form.
    const QHash<QString, T>& values() const { return map_; }
    bool operator==(const PathMap&) const = default;

private:
    QHash<QString, T> map_;
};

} // namespace ordel
