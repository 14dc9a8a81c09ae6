#pragma once

#include <QSharedData>
#include <QSharedDataPointer>

#include <algorithm>
#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

namespace ordel {

/// A sequence whose elements lie in blocks of a fixed size that copies of the sequence share:
/// a copy costs one reference per block, and a change copies only the block it touches. So a
/// comparison of a million entries that a window keeps a snapshot of takes one changed row
/// without copying the rest.
///
/// Reading a const sequence never copies. Non-const access, iterating a non-const sequence
/// included, copies each block it reaches while another sequence shares it; a reference
/// taken that way is valid only until the sequence is copied or grows. Non-const access
/// updates the sequence's own bookkeeping, so like any change it is for one thread at a time.
template <typename T>
class BlockVector {
    static constexpr std::size_t kBlockShift = 12;
    static constexpr std::size_t kBlockSize = std::size_t(1) << kBlockShift;
    static constexpr std::size_t kIndexMask = kBlockSize - 1;

    struct Block : QSharedData {
        std::vector<T> items;
    };
    using BlockPointer = QSharedDataPointer<Block>;

    /// Reads through the blocks' element pointers; writes go through the sequence, which
    /// copies a shared block first.
    template <bool isConst>
    class Iterator {
        using Owner = std::conditional_t<isConst, const BlockVector, BlockVector>;

    public:
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<isConst, const T&, T&>;
        using pointer = std::conditional_t<isConst, const T*, T*>;

        Iterator() = default;
        Iterator(Owner* owner, difference_type index) : owner_(owner), index_(index) {}
        operator Iterator<true>() const
            requires(!isConst)
        {
            return {owner_, index_};
        }

        reference operator*() const { return (*owner_)[std::size_t(index_)]; }
        pointer operator->() const { return &**this; }
        reference operator[](difference_type offset) const { return *(*this + offset); }

        Iterator& operator++() { return ++index_, *this; }
        Iterator operator++(int) { return Iterator(owner_, index_++); }
        Iterator& operator--() { return --index_, *this; }
        Iterator operator--(int) { return Iterator(owner_, index_--); }
        Iterator& operator+=(difference_type offset) { return index_ += offset, *this; }
        Iterator& operator-=(difference_type offset) { return index_ -= offset, *this; }
        friend Iterator operator+(Iterator it, difference_type offset) { return it += offset; }
        friend Iterator operator+(difference_type offset, Iterator it) { return it += offset; }
        friend Iterator operator-(Iterator it, difference_type offset) { return it -= offset; }
        friend difference_type operator-(const Iterator& a, const Iterator& b) { return a.index_ - b.index_; }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }
        friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.index_ <=> b.index_; }

    private:
        Owner* owner_ = nullptr;
        difference_type index_ = 0;
    };

public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    BlockVector() = default;
    BlockVector(const BlockVector&) = default;
    BlockVector& operator=(const BlockVector&) = default;
    /// The moved-from sequence is left empty, ready to take new elements.
    BlockVector(BlockVector&& other) noexcept
        : blocks_(std::exchange(other.blocks_, {})), elements_(std::exchange(other.elements_, {})),
          size_(std::exchange(other.size_, 0)), reserved_(std::exchange(other.reserved_, 0)) {}
    BlockVector& operator=(BlockVector&& other) noexcept {
        if (this != &other) {
            blocks_ = std::exchange(other.blocks_, {});
            elements_ = std::exchange(other.elements_, {});
            size_ = std::exchange(other.size_, 0);
            reserved_ = std::exchange(other.reserved_, 0);
        }
        return *this;
    }
    BlockVector(std::initializer_list<T> items) {
        reserve(items.size());
        for (const T& item : items)
            push_back(item);
    }
    explicit BlockVector(std::vector<T> items) {
        reserve(items.size());
        for (T& item : items)
            push_back(std::move(item));
    }

    size_type size() const { return size_; }
    bool empty() const { return size_ == 0; }

    const T& operator[](size_type index) const { return elements_[index >> kBlockShift][index & kIndexMask]; }
    T& operator[](size_type index) { return writableBlock(index >> kBlockShift)[index & kIndexMask]; }
    const T& front() const { return (*this)[0]; }
    T& front() { return (*this)[0]; }
    const T& back() const { return (*this)[size_ - 1]; }
    T& back() { return (*this)[size_ - 1]; }

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, difference_type(size_)}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    iterator begin() { return {this, 0}; }
    iterator end() { return {this, difference_type(size_)}; }

    /// Makes room for `count` elements in all, so appending them moves no element.
    void reserve(size_type count) {
        reserved_ = std::max(reserved_, count);
        blocks_.reserve((count + kBlockSize - 1) >> kBlockShift);
        elements_.reserve(blocks_.capacity());
    }
    void push_back(const T& item) { emplace_back(item); }
    void push_back(T&& item) { emplace_back(std::move(item)); }
    template <typename... Arguments>
    T& emplace_back(Arguments&&... arguments) {
        if ((size_ & kIndexMask) == 0) {
            blocks_.emplace_back(new Block);
            blocks_.back()->items.reserve(std::clamp<size_type>(reserved_ - std::min(reserved_, size_), 1, kBlockSize));
            elements_.push_back(nullptr);
        }
        std::vector<T>& last = blocks_.back()->items;
        T& added = last.emplace_back(std::forward<Arguments>(arguments)...);
        elements_.back() = last.data();
        ++size_;
        return added;
    }
    void clear() {
        blocks_.clear();
        elements_.clear();
        size_ = 0;
        reserved_ = 0;
    }

private:
    /// The block's elements, copied first while another sequence shares the block.
    T* writableBlock(size_type block) {
        T* elements = blocks_[block].data()->items.data();
        elements_[block] = elements;
        return elements;
    }

    std::vector<BlockPointer> blocks_;
    /// The first element of each block, for reads without a look at the block's sharing.
    std::vector<T*> elements_;
    size_type size_ = 0;
    size_type reserved_ = 0;
};

} // namespace ordel
