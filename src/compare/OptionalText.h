#pragma once

#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QString>

#include <optional>
#include <stdexcept>

namespace ordel {

/// An optional text held in one pointer: absent, or a text shared by every copy (it is never
/// changed in place). Reads like std::optional<QString>; used for the rarely present fields
/// of records kept by the million.
class OptionalText {
public:
    OptionalText() noexcept = default;
    OptionalText(std::nullopt_t) noexcept {}
    OptionalText(const QString& text) : box_(new Box(text)) {}
    OptionalText(const char* text) : OptionalText(QString::fromUtf8(text)) {}
    OptionalText(const std::optional<QString>& text) {
        if (text)
            box_ = new Box(*text);
    }

    bool has_value() const noexcept { return box_; }
    explicit operator bool() const noexcept { return has_value(); }
    const QString& operator*() const noexcept { return box_->text; }
    const QString* operator->() const noexcept { return &box_->text; }
    const QString& value() const {
        if (!box_)
            throw std::bad_optional_access();
        return box_->text;
    }
    QString value_or(const QString& fallback) const { return box_ ? box_->text : fallback; }
    void reset() noexcept { box_.reset(); }
    std::optional<QString> toOptional() const { return box_ ? std::optional(box_->text) : std::nullopt; }

    friend bool operator==(const OptionalText& a, const OptionalText& b) {
        return a.has_value() == b.has_value() && (!a || *a == *b);
    }
    friend bool operator==(const OptionalText& a, const QString& b) { return a && *a == b; }

private:
    struct Box : QSharedData {
        explicit Box(QString value) : text(std::move(value)) {}
        const QString text;
    };
    QExplicitlySharedDataPointer<Box> box_;
};

} // namespace ordel
