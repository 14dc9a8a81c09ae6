#include "compare/RelativePath.h"

#include "platform/FileNameCodec.h"

#include <algorithm>
#include <cstring>

namespace ordel {

bool isAscii(QStringView text) {
    const char16_t* units = text.utf16();
    const qsizetype count = text.size();
    qsizetype i = 0;
    // Four units at a time: none may have a bit above the low seven.
    for (; i + 4 <= count; i += 4) {
        quint64 four;
        std::memcpy(&four, units + i, sizeof four);
        if (four & 0xFF80FF80FF80FF80ULL)
            return false;
    }
    for (; i < count; ++i)
        if (units[i] >= 0x80)
            return false;
    return true;
}

QString composedPath(const QString& path) {
    // Most paths are plain ASCII, which is composed already.
    if (isAscii(path))
        return path;
    if (!holdsRawBytes(path))
        return path.normalized(QString::NormalizationForm_C);
    // A name that is not UTF-8 has no canonical form: composing the text around its raw bytes
    // would change the bytes it stands for.
    QStringList components = path.split(u'/');
    for (QString& component : components)
        if (!holdsRawBytes(component))
            component = component.normalized(QString::NormalizationForm_C);
    return components.join(u'/');
}

int compareCodePoints(QStringView a, QStringView b) noexcept {
    const char16_t* left = a.utf16();
    const char16_t* right = b.utf16();
    const qsizetype common = std::min(a.size(), b.size());
    // Paths of one tree share long prefixes: skip equal runs four units at a time.
    qsizetype i = 0;
    for (; i + 4 <= common; i += 4) {
        quint64 x, y;
        std::memcpy(&x, left + i, sizeof x);
        std::memcpy(&y, right + i, sizeof y);
        if (x != y)
            break;
    }
    while (i < common && left[i] == right[i])
        ++i;
    if (i == common)
        return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    // UTF-16 units order code points except that surrogates (U+10000 and above) must sort
    // after U+E000..U+FFFF: move the surrogate range above it.
    auto rank = [](char16_t unit) -> int {
        if (unit >= 0xE000) return unit - 0x800;
        if (unit >= 0xD800) return unit + 0x2000;
        return unit;
    };
    return rank(left[i]) < rank(right[i]) ? -1 : 1;
}

int comparePaths(const QString& a, const QString& b) {
    return compareCodePoints(composedPath(a), composedPath(b));
}

bool pathsEqual(const QString& a, const QString& b) {
    return a == b || composedPath(a) == composedPath(b);
}

QString parentPath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

QString lastPathComponent(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

QStringList ancestorPaths(const QString& path) {
    QStringList ancestors;
    for (qsizetype slash = path.indexOf(u'/'); slash >= 0; slash = path.indexOf(u'/', slash + 1))
        ancestors.append(path.left(slash));
    return ancestors;
}

PathSet::PathSet(std::initializer_list<QString> paths) {
    for (const QString& path : paths)
        insert(path);
}

bool PathSet::containsAncestorOf(const QString& path) const {
    if (set_.isEmpty())
        return false;
    const QString key = composedPath(path);
    for (qsizetype slash = key.indexOf(u'/'); slash >= 0; slash = key.indexOf(u'/', slash + 1))
        if (set_.contains(key.left(slash)))
            return true;
    return false;
}

} // namespace ordel
